// The index of frame offsets: the file offset of every audio frame the reader delivers,
// gathered from the headers alone, for the exact length and for seeking. It is walked
// once, by whoever claims it: the engine on a thread of its own (so a long file, or one
// with a long stretch without frames, does not hold its opener), or a reader without
// such a thread on its own thread when it first needs it. The part walked so far can be
// used while the walk goes on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "input/stream_matcher.h"

namespace taramil {

class FrameIndex {
public:
    // True for the first caller only, who must then run Build.
    bool Claim();
    bool Claimed() const;
    // Walks the audio data from the first frame at `first` (stream key `key`) to its end
    // exactly as the reader does, handing the offsets over piece by piece; false when
    // cancelled on the way.
    bool Build(const StreamMatcher &matcher, uint64_t first, uint32_t key);
    // Makes a running Build end at its next block (within 256 KB of reading).
    void Cancel() { m_cancel.store(true, std::memory_order_relaxed); }

    bool Built() const { return m_built.load(std::memory_order_acquire); }
    // Waits up to `wait` for the walk to complete; true when it has.
    bool WaitBuilt(std::chrono::milliseconds wait) const;
    // The complete index (empty before it is complete).
    const std::vector<uint64_t> &Offsets() const;

    // How far the walk has got: the frames found, the offset of the last of them, and the
    // file offset up to which it has looked (every frame before it is found; 0 before it
    // starts).
    struct Progress {
        uint64_t frames = 0;
        uint64_t lastOffset = 0;
        uint64_t scanned = 0;
    };
    Progress Snapshot() const;
    // The offset of frame `frame`, which must be under Snapshot().frames.
    uint64_t OffsetAt(uint64_t frame) const;
    // Waits until more than `frames` frames are found or the walk is complete, while it
    // gets further: up to `maxWait`, and no more than `stallWait` once it stops moving.
    // True when they are there.
    bool WaitForFrames(uint64_t frames, std::chrono::milliseconds stallWait,
                       std::chrono::milliseconds maxWait) const;

    // A seek landed by estimate on the frame at `offset`, taken for frame number
    // `assumed` (0 the first): once the walk gets there, the true number is learnt and
    // the difference kept for TakeCorrection, and the walk calls `corrected` (set
    // before the walk starts; on the walk's thread, holding no lock of the index). A
    // later landing replaces it. When the walk has passed `offset` already, the
    // difference is given back at once instead.
    std::optional<int64_t> ExpectLanding(uint64_t offset, uint32_t assumed);
    void SetCorrected(std::function<void()> corrected) { m_corrected = std::move(corrected); }
    // Nothing kept of a landing: the position was set anew.
    void ForgetLanding();
    // The frames by which the counting since the last landing was off (true number less
    // the assumed one), once; 0 when nothing is learnt (or was already taken).
    int64_t TakeCorrection();

private:
    // Under m_mutex: appends the batch, moves the scanned mark and learns a landing's
    // frame number once the walk has passed it (true then).
    bool HandOver(std::vector<uint64_t> &batch, uint64_t scanned);
    // Under m_mutex: the landing frame's true number less the assumed one.
    int64_t LandingError() const;

    std::vector<uint64_t> m_offsets;  // grown under m_mutex; never written once built
    uint64_t m_scanned = 0;           // under m_mutex
    bool m_claimed = false;           // under m_mutex
    struct Landing {
        bool pending = false;
        uint64_t offset = 0;
        uint32_t assumed = 0;
    } m_landing;                      // under m_mutex
    std::atomic<int64_t> m_correction{0};
    std::function<void()> m_corrected;
    std::atomic<bool> m_built{false};
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_progress;  // more of the index, or all of it
};

}  // namespace taramil
