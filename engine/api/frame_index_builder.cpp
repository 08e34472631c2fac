#include "api/frame_index_builder.h"

namespace taramil {

namespace {

// Audio data ending within this many bytes of the file's start is walked in well under a
// millisecond: less than starting a thread for it costs.
constexpr uint64_t kInlineIndexBytes = 256 * 1024;

}  // namespace

void FrameIndexBuilder::Start(FrameReader &reader, std::chrono::milliseconds wait,
                              std::function<void()> corrected,
                              std::function<void(uint32_t)> counted) {
    Stop();
    if (reader.ClaimIndex()) {
        reader.SetFrameNumberCorrected(std::move(corrected));
        auto walk = [&reader, counted = std::move(counted)] {
            if (reader.WalkIndex() && counted) counted(reader.FrameCount(reader.Info()));
        };
        bool threaded = false;
        if (reader.AudioEnd() > kInlineIndexBytes) {
            try {
                m_thread = std::thread(walk);
                m_reader = &reader;
                threaded = true;
            } catch (...) {
                // No thread to be had: the index is walked here.
            }
        }
        if (!threaded) walk();
    }
    reader.IndexFrames(wait);
}

void FrameIndexBuilder::Stop() {
    if (m_reader) m_reader->CancelIndex();
    if (m_thread.joinable()) m_thread.join();
    m_reader = nullptr;
}

}  // namespace taramil
