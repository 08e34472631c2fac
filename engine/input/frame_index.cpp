#include "input/frame_index.h"

#include <algorithm>
#include <memory>

#include "input/sync_scanner.h"

namespace taramil {

namespace {

constexpr uint32_t kIndexChunk = 256 * 1024;

}  // namespace

bool FrameIndex::Claim() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_claimed) return false;
    m_claimed = true;
    return true;
}

bool FrameIndex::Claimed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_claimed;
}

int64_t FrameIndex::LandingError() const {
    // The frames in front of the landing place are all found: their count is the landing
    // frame's number, whether the walk has it too or passed it as junk.
    const auto at = std::lower_bound(m_offsets.begin(), m_offsets.end(), m_landing.offset);
    return int64_t(at - m_offsets.begin()) - int64_t(m_landing.assumed);
}

bool FrameIndex::HandOver(std::vector<uint64_t> &batch, uint64_t scanned) {
    m_offsets.insert(m_offsets.end(), batch.begin(), batch.end());
    batch.clear();
    m_scanned = std::max(m_scanned, scanned);
    m_progress.notify_all();
    if (!m_landing.pending || m_scanned <= m_landing.offset) return false;
    m_correction.store(LandingError(), std::memory_order_release);
    m_landing.pending = false;
    return true;
}

// Walks the audio data from header to header exactly as the reader does, frame length
// by frame length, resynchronising the same way. Reads large blocks and looks for sync
// bytes with memchr: a one-hour file takes a few tens of milliseconds, and a stretch
// without frames is passed at the speed of reading.
bool FrameIndex::Build(const StreamMatcher &matcher, uint64_t first, uint32_t key) {
    const uint64_t audioEnd = matcher.AudioEnd();
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kIndexChunk);
    uint64_t bufferStart = 0;
    uint32_t bufferBytes = 0;
    // Offsets found since the last hand-over. They are handed over at every refill, so a
    // seek can use the part of the index that is built.
    std::vector<uint64_t> batch;
    // The buffer holds the 4 bytes at `at` (refilled from there when it does not). A
    // cancel is looked at before each refill.
    bool cancelled = false;
    auto load = [&](uint64_t at) {
        if (at < bufferStart || at + 4 > bufferStart + bufferBytes) {
            bool learnt = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                learnt = HandOver(batch, at);
            }
            if (learnt && m_corrected) m_corrected();
            if (m_cancel.load(std::memory_order_relaxed)) {
                cancelled = true;
                return false;
            }
            bufferStart = at;
            bufferBytes = matcher.ReadAt(at, buffer.get(), kIndexChunk);
            if (bufferBytes < 4) return false;
        }
        return true;
    };

    uint64_t pos = first;
    uint32_t previous = 0;  // header word of the last frame indexed
    // A frame needs its header and at least one byte of data.
    while (pos + 4 < audioEnd) {
        if (!load(pos)) break;
        const uint32_t w = Be32(buffer.get() + (pos - bufferStart));
        if (matcher.MatchesKey(key, w) || matcher.IsRateChange(key, pos, w)) {
            key = w & kStreamKeyMask;
            batch.push_back(pos);
            previous = w;
            pos += matcher.FrameBytes(w);
            continue;
        }
        // Regain the stream: the next header of it that stands where the damaged frame
        // here ends, or that the frame after it confirms.
        StreamMatcher::Anchors anchors;
        matcher.AddAnchors(key, pos, w, previous, StreamMatcher::kDamagedRun, anchors);
        bool regained = false;
        for (uint64_t at = pos + 1; at + 4 <= audioEnd && !regained;) {
            if (!load(at)) break;
            const SyncScanner scanner({buffer.get(), bufferBytes});
            const size_t found = scanner.Next(size_t(at - bufferStart));
            if (found == SyncScanner::npos) {
                // A hole of a sparse file holds no sync byte either: passed at once.
                at = matcher.SkipHole(bufferStart + scanner.ResumeAt());
                continue;
            }
            at = bufferStart + found;
            const uint32_t candidate = Be32(buffer.get() + found);
            if (matcher.MatchesKey(key, candidate) &&
                (anchors.Has(at) || matcher.Confirmed(key, at, candidate))) {
                pos = at;
                regained = true;
            } else {
                ++at;
            }
        }
        if (!regained) break;
    }
    if (cancelled) return false;
    bool learnt = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        learnt = HandOver(batch, audioEnd);
        m_built.store(true, std::memory_order_release);
        m_progress.notify_all();
    }
    if (learnt && m_corrected) m_corrected();
    return true;
}

bool FrameIndex::WaitBuilt(std::chrono::milliseconds wait) const {
    if (Built()) return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_progress.wait_for(lock, wait, [this] { return Built(); });
}

const std::vector<uint64_t> &FrameIndex::Offsets() const {
    static const std::vector<uint64_t> kNone;
    return Built() ? m_offsets : kNone;
}

FrameIndex::Progress FrameIndex::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Progress p;
    p.frames = m_offsets.size();
    p.lastOffset = m_offsets.empty() ? 0 : m_offsets.back();
    p.scanned = m_scanned;
    return p;
}

uint64_t FrameIndex::OffsetAt(uint64_t frame) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return frame < m_offsets.size() ? m_offsets[frame] : 0;
}

bool FrameIndex::WaitForFrames(uint64_t frames, std::chrono::milliseconds stallWait,
                               std::chrono::milliseconds maxWait) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto reached = [&] { return Built() || m_offsets.size() > frames; };
    const auto deadline = std::chrono::steady_clock::now() + maxWait;
    for (;;) {
        const uint64_t before = m_scanned;
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + stallWait);
        if (m_progress.wait_until(lock, until, reached)) return true;
        if (m_scanned == before || std::chrono::steady_clock::now() >= deadline) return false;
    }
}

std::optional<int64_t> FrameIndex::ExpectLanding(uint64_t offset, uint32_t assumed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_correction.store(0, std::memory_order_relaxed);
    m_landing = {true, offset, assumed};
    if (m_scanned <= offset) return std::nullopt;
    m_landing.pending = false;
    return LandingError();
}

void FrameIndex::ForgetLanding() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_landing.pending = false;
    m_correction.store(0, std::memory_order_relaxed);
}

int64_t FrameIndex::TakeCorrection() { return m_correction.exchange(0, std::memory_order_acq_rel); }

}  // namespace taramil
