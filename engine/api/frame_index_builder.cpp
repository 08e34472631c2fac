#include "api/frame_index_builder.h"

namespace taramil {

namespace {

// Audio data ending within this many bytes of the file's start is walked in well under a
// millisecond: less than starting a thread for it costs.
constexpr uint64_t kInlineIndexBytes = 256 * 1024;

// How long a stop waits for a walk under way to end, in ms. A walk looks at its cancel
// mark between reads of 256 KB (a few ms from a disk); one whose read is held up longer
// (a hung network mount) is left to end on its own.
constexpr int kWalkEndWaitMs = 100;

}  // namespace

void FrameIndexBuilder::Start(const std::shared_ptr<InputStream> &stream,
                              std::chrono::milliseconds wait, std::function<void()> corrected,
                              std::function<void(uint32_t)> counted) {
    Stop();
    FrameReader &reader = stream->reader;
    if (reader.ClaimIndex()) {
        auto walk = std::make_shared<Walk>();
        walk->corrected = std::move(corrected);
        walk->counted = std::move(counted);
        // The reader keeps this for the stream's life; after a stop it calls nothing.
        reader.SetFrameNumberCorrected([walk] {
            std::lock_guard<std::mutex> lock(walk->mutex);
            if (!walk->cancelled && walk->corrected) walk->corrected();
        });
        // The stream is the walk's own too, so it outlives a walk left to end on its own.
        auto run = [walk, stream] {
            const bool complete = stream->reader.WalkIndex();
            {
                std::lock_guard<std::mutex> lock(walk->mutex);
                if (complete && !walk->cancelled && walk->counted)
                    walk->counted(stream->reader.FrameCount(stream->reader.Info()));
                walk->done = true;
            }
            walk->ended.notify_all();
        };
        bool threaded = false;
        if (reader.AudioEnd() > kInlineIndexBytes) {
            try {
                m_thread = std::thread(run);
                threaded = true;
            } catch (...) {
                // No thread to be had: the index is walked here.
            }
        }
        if (threaded) {
            m_walk = std::move(walk);
            m_stream = stream;
        } else {
            run();
        }
    }
    reader.IndexFrames(wait);
}

void FrameIndexBuilder::Stop() {
    if (!m_walk) return;
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(m_walk->mutex);
        m_walk->cancelled = true;
        m_walk->corrected = nullptr;
        m_walk->counted = nullptr;
        m_stream->reader.CancelIndex();
        done = m_walk->ended.wait_for(lock, std::chrono::milliseconds(kWalkEndWaitMs),
                                      [this] { return m_walk->done; });
    }
    if (done) {
        m_thread.join();  // past its last lock: returns at once
    } else {
        m_thread.detach();
    }
    m_walk.reset();
    m_stream.reset();
}

}  // namespace taramil
