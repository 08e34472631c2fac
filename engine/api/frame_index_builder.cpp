#include "api/frame_index_builder.h"

#include "api/engine_state.h"
#include "api/playback.h"

namespace taramil {

namespace {

// Audio data ending within this many bytes of the file's start is walked in well under a
// millisecond: less than starting a thread for it costs.
constexpr uint64_t kInlineIndexBytes = 256 * 1024;

}  // namespace

FrameIndexBuilder IndexBuilder;

void FrameIndexBuilder::Start(FrameReader &reader, std::chrono::milliseconds wait) {
    Stop();
    if (reader.ClaimIndex()) {
        // A seek that landed by estimate counted its frames from the estimate's number:
        // once the index tells the true one, the engine's frame counter is put right,
        // under the stream lock so that no seek or frame moves it meanwhile. The lock is
        // only tried, so that a stop never waits for it while the playback thread holds it.
        m_stopping.store(false);
        reader.SetFrameNumberCorrected([this, &reader] {
            while (!Playback.streamLock.try_lock()) {
                if (m_stopping.load()) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::lock_guard<std::mutex> lock(Playback.streamLock, std::adopt_lock);
            if (EngineState *e = Engine) e->frameCounter.fetch_add(uint32_t(reader.TakeFrameNumberCorrection()));
        });
        bool threaded = false;
        if (reader.AudioEnd() > kInlineIndexBytes) {
            try {
                m_thread = std::thread([&reader] { reader.WalkIndex(); });
                m_reader = &reader;
                threaded = true;
            } catch (...) {
                // No thread to be had: the index is walked here.
            }
        }
        if (!threaded) reader.WalkIndex();
    }
    reader.IndexFrames(wait);
}

void FrameIndexBuilder::Stop() {
    m_stopping.store(true);
    if (m_reader) m_reader->CancelIndex();
    if (m_thread.joinable()) m_thread.join();
    m_reader = nullptr;
}

}  // namespace taramil
