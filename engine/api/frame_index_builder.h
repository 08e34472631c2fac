// Walks the open stream's index of frame offsets on a thread of its own, so that opening
// a long file (or one with a long stretch without frames) does not wait for it: the
// length is exact and seeks land on counted frames once it is done.
//
// The walk shares the ownership of the stream it reads. Stopping it never waits for a
// read without a bound: a walk held up in a read (a file on a hung network mount) is
// cut loose, ends on its own when the read returns and releases the stream then; its
// callbacks are never called after the stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "input/input_stream.h"

namespace taramil {

class FrameIndexBuilder {
public:
    FrameIndexBuilder() = default;
    FrameIndexBuilder(const FrameIndexBuilder &) = delete;
    FrameIndexBuilder &operator=(const FrameIndexBuilder &) = delete;
    ~FrameIndexBuilder() { Stop(); }

    // Starts the walk of `stream`'s index, once its stream is found, and waits up to
    // `wait` for it to complete. Short audio data is walked right here. `corrected` is
    // called on the walk's thread when the walk learns the true number of a frame a seek
    // landed on by estimate (see FrameReader::TakeFrameNumberCorrection): it must only
    // tell the owner of the frame count, never take the stream. `counted` is called with
    // the number of audio frames once the walk is complete, on whichever thread walked.
    void Start(const std::shared_ptr<InputStream> &stream, std::chrono::milliseconds wait,
               std::function<void()> corrected, std::function<void(uint32_t)> counted);
    // Ends a walk under way: its callbacks are let go, and its thread is joined when it
    // ends within kWalkEndWaitMs (one block of reading), else left to end on its own.
    void Stop();

private:
    // What the walk's thread and its owner share.
    struct Walk {
        std::mutex mutex;  // guards everything below; held while a callback runs
        std::condition_variable ended;
        bool cancelled = false;
        bool done = false;
        std::function<void()> corrected;
        std::function<void(uint32_t)> counted;
    };

    std::shared_ptr<Walk> m_walk;
    std::shared_ptr<InputStream> m_stream;
    std::thread m_thread;
};

}  // namespace taramil
