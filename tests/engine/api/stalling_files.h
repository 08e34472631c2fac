// A file system that stalls on demand, for tests: reads or writes of the engine's files
// (through the platform's stall point) are held up while frozen, up to 30 s, as on a
// frozen disk or a hung network mount, and go on as soon as the test thaws them. Reads
// may be frozen in a window of offsets only (the middle of a file, say, so that the
// tags at its ends still read).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/file_access.h"

namespace testsupport {

class StallingFiles {
public:
    enum What { kReads = 1, kWrites = 2 };

    void Install() { taramil::platform::FileStallHookForTests.store(&Hook); }
    void Remove() { taramil::platform::FileStallHookForTests.store(nullptr); }
    void Freeze(int what, uint64_t from = 0, uint64_t to = UINT64_MAX) {
        std::lock_guard<std::mutex> lock(Mutex());
        Frozen() = what;
        Window() = {from, to};
    }
    void ThawAll() {
        {
            std::lock_guard<std::mutex> lock(Mutex());
            Frozen() = 0;
        }
        Thawed().notify_all();
    }
    // Calls held up right now.
    int Stalled() const { return StalledCount().load(); }

private:
    static void Hook(taramil::platform::FileOperation operation, uint64_t offset) {
        const int what = operation == taramil::platform::FileOperation::kRead ? kReads : kWrites;
        std::unique_lock<std::mutex> lock(Mutex());
        if ((Frozen() & what) == 0) return;
        if (what == kReads && (offset < Window().first || offset >= Window().second)) return;
        ++StalledCount();
        Thawed().wait_for(lock, std::chrono::seconds(30), [what] { return (Frozen() & what) == 0; });
        --StalledCount();
    }
    static std::mutex &Mutex() {
        static std::mutex m;
        return m;
    }
    static std::condition_variable &Thawed() {
        static std::condition_variable c;
        return c;
    }
    static int &Frozen() {
        static int f = 0;
        return f;
    }
    static std::pair<uint64_t, uint64_t> &Window() {
        static std::pair<uint64_t, uint64_t> w{0, UINT64_MAX};
        return w;
    }
    static std::atomic<int> &StalledCount() {
        static std::atomic<int> n{0};
        return n;
    }
};

}  // namespace testsupport
