// Walks the open stream's index of frame offsets on a thread of its own, so that opening
// a long file (or one with a long stretch without frames) does not wait for it: the
// length is exact and seeks land on counted frames once it is done.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "input/frame_reader.h"

namespace taramil {

class FrameIndexBuilder {
public:
    FrameIndexBuilder() = default;
    FrameIndexBuilder(const FrameIndexBuilder &) = delete;
    FrameIndexBuilder &operator=(const FrameIndexBuilder &) = delete;
    ~FrameIndexBuilder() { Stop(); }

    // Starts the walk of `reader`'s index, once its stream is found, and waits up to
    // `wait` for it to complete. Short audio data is walked right here. `corrected` is
    // called on the walk's thread when the walk learns the true number of a frame a seek
    // landed on by estimate (see FrameReader::TakeFrameNumberCorrection): it must only
    // tell the owner of the frame count, never take the stream. `counted` is called with
    // the number of audio frames once the walk is complete, on whichever thread walked.
    void Start(FrameReader &reader, std::chrono::milliseconds wait, std::function<void()> corrected,
               std::function<void(uint32_t)> counted);
    // Ends a walk under way and waits for its thread (within one block of reading):
    // before the reader it walks is released.
    void Stop();

private:
    FrameReader *m_reader = nullptr;
    std::thread m_thread;
};

}  // namespace taramil
