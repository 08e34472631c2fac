// The wave output device over the Windows wave-out functions, against the contract of
// platform/wave_out.h. Run under Wine by the Linux test suite (no GoogleTest on this
// side): with no device only the refusals are checked; with one (Wine on a PulseAudio
// null sink) blocks are played, paused, reset and closed.
//
//   wave_out_winmm_check.exe     exit status 0 when every check holds
#include "platform/wave_out.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace taramil::platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int Failures = 0;

#define CHECK(cond)                                                                   \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #cond);               \
            ++Failures;                                                               \
        }                                                                             \
    } while (0)

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The notifications of one device, with the thread each came on. The lock is the kind a
// caller holds around WaveOutWrite (the engine's sink does), so a backend that waited
// for its notifications inside WaveOutWrite would deadlock here.
struct Returns {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<WaveBlock *> blocks;
    std::vector<std::thread::id> threads;

    static void Done(void *context, WaveBlock *block) {
        auto *self = static_cast<Returns *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->blocks.push_back(block);
        self->threads.push_back(std::this_thread::get_id());
        self->changed.notify_all();
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.size();
    }
    bool WaitFor(size_t count, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return blocks.size() >= count; });
    }
    WaveResult Write(WaveOut *device, WaveBlock *block) {
        std::lock_guard<std::mutex> lock(mutex);
        return WaveOutWrite(device, block);
    }
};

// Blocks of 16-bit stereo silence, `frames` sample frames each, alive for the device.
struct Blocks {
    std::vector<std::vector<uint8_t>> pcm;
    std::vector<WaveBlock> headers;
    Blocks(size_t count, uint32_t frames) : headers(count) {
        for (size_t i = 0; i < count; ++i) {
            pcm.emplace_back(size_t(frames) * 4, uint8_t(0));
            headers[i].data = pcm[i].data();
            headers[i].length = static_cast<uint32_t>(pcm[i].size());
            headers[i].user = reinterpret_cast<void *>(i);
        }
    }
};

constexpr WaveFormat kCd{44100, 2, 16};

// One open device per case; every block is back and the device closed at the end.
struct Device {
    WaveOut *device = nullptr;
    Returns returns;
    Device() { CHECK(WaveOutOpen(&device, 0, kCd, &Returns::Done, &returns) == WaveResult::Ok); }
    ~Device() {
        if (!device) return;
        CHECK(WaveOutReset(device) == WaveResult::Ok);
        CHECK(WaveOutClose(device) == WaveResult::Ok);
    }
};

void BlocksComeBackInOrderOnAnotherThreadOncePlayed() {
    Device d;
    Blocks blocks(3, 2205);  // 50 ms each
    WaveBlock empty;         // no bytes: back with the block ahead of it
    const auto start = Clock::now();
    for (auto &header : blocks.headers) CHECK(d.returns.Write(d.device, &header) == WaveResult::Ok);
    CHECK(d.returns.Write(d.device, &empty) == WaveResult::Ok);
    CHECK(d.returns.WaitFor(4, 3s));
    // Played, not just taken: three blocks of 50 ms take most of 150 ms.
    CHECK(MsSince(start) >= 100.0);
    std::lock_guard<std::mutex> lock(d.returns.mutex);
    CHECK(d.returns.blocks.size() == 4u);
    for (size_t i = 0; i < 3 && i < d.returns.blocks.size(); ++i)
        CHECK(d.returns.blocks[i] == &blocks.headers[i]);
    if (d.returns.blocks.size() == 4u) CHECK(d.returns.blocks[3] == &empty);
    for (auto id : d.returns.threads) CHECK(id != std::this_thread::get_id());
}

void ResetHandsBackEveryQueuedBlockBeforeReturning() {
    Device d;
    Blocks blocks(6, 44100);  // a second each: none finishes during the case
    for (auto &header : blocks.headers) CHECK(d.returns.Write(d.device, &header) == WaveResult::Ok);
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    CHECK(WaveOutReset(d.device) == WaveResult::Ok);
    CHECK(MsSince(start) < 500.0);
    CHECK(d.returns.Count() == 6u);
    {
        std::lock_guard<std::mutex> lock(d.returns.mutex);
        for (size_t i = 0; i < 6 && i < d.returns.blocks.size(); ++i)
            CHECK(d.returns.blocks[i] == &blocks.headers[i]);
    }
    // The device goes on: a block queued after the reset plays.
    Blocks more(1, 441);
    CHECK(d.returns.Write(d.device, &more.headers[0]) == WaveResult::Ok);
    CHECK(d.returns.WaitFor(7, 2s));
}

void CloseIsRefusedWhileBlocksAreQueued() {
    Device d;
    Blocks blocks(1, 44100);
    CHECK(d.returns.Write(d.device, &blocks.headers[0]) == WaveResult::Ok);
    CHECK(WaveOutClose(d.device) == WaveResult::StillPlaying);
    CHECK(WaveOutOpenDevices() == 1u);
    CHECK(d.returns.Count() == 0u);
    CHECK(WaveOutReset(d.device) == WaveResult::Ok);
    CHECK(WaveOutClose(d.device) == WaveResult::Ok);
    d.device = nullptr;
    CHECK(WaveOutOpenDevices() == 0u);
}

void PauseHoldsTheQueueAndRestartPlaysOn() {
    Device d;
    Blocks blocks(2, 2205);
    CHECK(WaveOutPause(d.device) == WaveResult::Ok);
    for (auto &header : blocks.headers) CHECK(d.returns.Write(d.device, &header) == WaveResult::Ok);
    CHECK(!d.returns.WaitFor(1, 300ms));
    CHECK(WaveOutRestart(d.device) == WaveResult::Ok);
    CHECK(d.returns.WaitFor(2, 2s));
}

// The system's play position: nothing before the first block, never more than was
// queued, some of it once the blocks are back, and 0 again after a reset.
void PlayedBytesFollowTheQueue() {
    Device d;
    CHECK(WaveOutPlayedBytes(d.device) == 0u);
    Blocks blocks(3, 2205);  // 50 ms each
    const uint64_t queued = 3u * 2205 * 4;
    for (auto &header : blocks.headers) CHECK(d.returns.Write(d.device, &header) == WaveResult::Ok);
    for (int i = 0; i < 300 && d.returns.Count() < 3; ++i) {
        CHECK(WaveOutPlayedBytes(d.device) <= queued);
        std::this_thread::sleep_for(10ms);
    }
    CHECK(d.returns.WaitFor(3, 2s));
    const uint64_t played = WaveOutPlayedBytes(d.device);
    CHECK(played > 0 && played <= queued);
    CHECK(WaveOutReset(d.device) == WaveResult::Ok);
    CHECK(WaveOutPlayedBytes(d.device) == 0u);
}

void ResetOfAPausedDeviceKeepsItPaused() {
    Device d;
    Blocks blocks(2, 2205);
    CHECK(WaveOutPause(d.device) == WaveResult::Ok);
    CHECK(d.returns.Write(d.device, &blocks.headers[0]) == WaveResult::Ok);
    CHECK(WaveOutReset(d.device) == WaveResult::Ok);
    CHECK(d.returns.Count() == 1u);
    CHECK(d.returns.Write(d.device, &blocks.headers[1]) == WaveResult::Ok);
    CHECK(!d.returns.WaitFor(2, 300ms));
    CHECK(WaveOutRestart(d.device) == WaveResult::Ok);
    CHECK(d.returns.WaitFor(2, 2s));
}

// A writer and a resetter racing the device: every block comes back exactly once.
void EveryBlockComesBackOnceUnderConcurrentResets() {
    Device d;
    constexpr size_t kBlocks = 200;
    Blocks blocks(kBlocks, 64);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (auto &header : blocks.headers) {
            CHECK(d.returns.Write(d.device, &header) == WaveResult::Ok);
            std::this_thread::sleep_for(1ms);
        }
        writing = false;
    });
    while (writing) {
        CHECK(WaveOutReset(d.device) == WaveResult::Ok);
        std::this_thread::sleep_for(7ms);
    }
    writer.join();
    CHECK(WaveOutReset(d.device) == WaveResult::Ok);
    std::lock_guard<std::mutex> lock(d.returns.mutex);
    CHECK(d.returns.blocks.size() == kBlocks);
    std::vector<int> seen(kBlocks, 0);
    for (WaveBlock *block : d.returns.blocks) ++seen[reinterpret_cast<size_t>(block->user)];
    for (size_t i = 0; i < kBlocks; ++i) CHECK(seen[i] == 1);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // A deadlock ends the run instead of holding the test suite until its time-out.
    std::thread([] {
        std::this_thread::sleep_for(60s);
        std::printf("FAIL: still running after 60 s\n");
        std::_Exit(3);
    }).detach();

    const uint32_t devices = WaveOutDeviceCount();
    std::printf("wave output devices: %u\n", devices);
    WaveOut *device = nullptr;
    Returns returns;
    // Formats no wave-out device takes, and a device number past the last one.
    CHECK(WaveOutOpen(&device, 0, WaveFormat{44100, 2, 24}, &Returns::Done, &returns) ==
          WaveResult::BadFormat);
    CHECK(WaveOutOpen(&device, 0, WaveFormat{0, 2, 16}, &Returns::Done, &returns) ==
          WaveResult::BadFormat);
    CHECK(WaveOutOpen(&device, devices, kCd, &Returns::Done, &returns) == WaveResult::NoDevice);
    CHECK(device == nullptr);

    if (devices == 0) {
        std::printf("SKIP: no wave output device: nothing played\n");
    } else {
        const struct {
            const char *name;
            void (*run)();
        } kCases[] = {
            {"blocks come back in order on another thread once played",
             BlocksComeBackInOrderOnAnotherThreadOncePlayed},
            {"reset hands back every queued block before returning",
             ResetHandsBackEveryQueuedBlockBeforeReturning},
            {"close is refused while blocks are queued", CloseIsRefusedWhileBlocksAreQueued},
            {"pause holds the queue and restart plays on", PauseHoldsTheQueueAndRestartPlaysOn},
            {"reset of a paused device keeps it paused", ResetOfAPausedDeviceKeepsItPaused},
            {"played bytes follow the queue", PlayedBytesFollowTheQueue},
            {"every block comes back once under concurrent resets",
             EveryBlockComesBackOnceUnderConcurrentResets},
        };
        for (const auto &c : kCases) {
            const int before = Failures;
            const auto start = Clock::now();
            c.run();
            std::printf("%-56s %s (%.0f ms)\n", c.name, Failures == before ? "ok" : "FAILED",
                        MsSince(start));
        }
        CHECK(WaveOutOpenDevices() == 0u);
    }
    std::printf("%s: %d failure(s)\n", Failures ? "FAILED" : "PASSED", Failures);
    return Failures ? 1 : 0;
}
