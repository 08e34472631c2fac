// The engine-wide lock of the exports. Hosts may call the exports from any number of
// threads: each call takes this lock, so calls run one after the other. Two kinds of
// calls are special:
// - calls from the playback thread itself (the host's block-played callback runs there)
//   do not take it, so a callback may call exports while a host thread holds the lock;
//   the calls that would wait for the playback thread to end refuse to run there;
// - a call that waits for the playback thread to end lets go of the lock while it waits,
//   and the exports of other threads wait until it has taken it back and finished.
#pragma once

#include <mutex>

namespace taramil {

class ExportLock {
public:
    ExportLock();
    ~ExportLock();
    ExportLock(const ExportLock &) = delete;
    ExportLock &operator=(const ExportLock &) = delete;

    // Runs `wait` (a wait for the playback thread) without the lock; exports of other
    // threads are held back until it is over.
    template <class Wait>
    void ReleasedWhile(Wait &&wait) {
        BeginRelease();
        wait();
        EndRelease();
    }

    // The calling thread is the playback thread (the block-played callback's thread).
    static bool OnPlaybackThread();
    // Marks the calling thread as the playback thread, for the life of the thread.
    static void MarkPlaybackThread();

private:
    void BeginRelease();
    void EndRelease();

    std::unique_lock<std::mutex> m_lock;
};

}  // namespace taramil
