#include "input/stream_matcher.h"

#include <cstring>
#include <memory>

#include "input/sync_scanner.h"

namespace taramil {

uint32_t StreamMatcher::ReadAt(uint64_t offset, uint8_t *to, uint32_t count) const {
    if (!m_source || offset >= m_audioEnd) return 0;
    count = uint32_t(std::min<uint64_t>(count, m_audioEnd - offset));
    // Bytes of the block the search for the stream holds already: the checks of every
    // candidate header there (the frames after it, a free-format length) cost no read of
    // their own, so a stretch of header words that never confirm passes at memory speed.
    if (m_window.bytes != nullptr && offset >= m_window.offset &&
        offset + count <= m_window.offset + m_window.count) {
        std::memcpy(to, m_window.bytes + (offset - m_window.offset), count);
        return count;
    }
    const int64_t got = m_source->ReadAt(offset, to, count);
    return got > 0 ? uint32_t(got) : 0;
}

uint64_t StreamMatcher::SkipHole(uint64_t offset) const {
    if (!m_source || offset >= m_audioEnd) return offset;
    return std::min(std::max(offset, m_source->NextData(offset)), m_audioEnd);
}

uint64_t StreamMatcher::HoleBytes(uint64_t from, uint64_t to) const {
    uint64_t holes = 0;
    // A file of very many holes is not walked through to the end: the estimate only
    // grows less exact.
    for (int i = 0; i < 256 && from < to && m_source; ++i) {
        const uint64_t hole = std::min(m_source->NextHole(from), to);
        if (hole >= to) break;
        const uint64_t data = std::min(std::max(hole, m_source->NextData(hole)), to);
        if (data <= hole) break;
        holes += data - hole;
        from = data;
    }
    return holes;
}

uint64_t StreamMatcher::AfterData(uint64_t from, uint64_t dataBytes) const {
    uint64_t at = std::min(from, m_audioEnd);
    // As with HoleBytes, a file of very many holes is not walked through to the end.
    for (int i = 0; i < 256 && m_source && at < m_audioEnd; ++i) {
        const uint64_t hole = std::min(std::max(at, m_source->NextHole(at)), m_audioEnd);
        if (dataBytes <= hole - at) return at + dataBytes;
        dataBytes -= hole - at;
        at = SkipHole(hole);
        if (at <= hole) return std::min(hole + dataBytes, m_audioEnd);
    }
    return std::min(at + dataBytes, m_audioEnd);
}

bool StreamMatcher::FindConfirmedHeader(uint32_t key, uint64_t from, uint64_t searchBytes,
                                        uint64_t &at) const {
    constexpr uint32_t kBlock = 64 * 1024 + 3;
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kBlock);
    uint64_t looked = 0;
    for (uint64_t block = SkipHole(from); block + 4 <= m_audioEnd && looked < searchBytes;) {
        const uint32_t got = ReadAt(block, buffer.get(), kBlock);
        if (got < 4) return false;
        const SyncScanner scanner({buffer.get(), got});
        for (size_t i = scanner.Next(0); i != SyncScanner::npos; i = scanner.Next(i + 1)) {
            const uint32_t w = Be32(buffer.get() + i);
            if (MatchesKey(key, w) && AcceptAsFirst(block + i, w, false)) {
                at = block + i;
                return true;
            }
        }
        looked += scanner.ResumeAt();
        block = SkipHole(block + scanner.ResumeAt());
    }
    return false;
}

bool StreamMatcher::WordAt(uint64_t offset, uint32_t &word) const {
    uint8_t b[4];
    if (ReadAt(offset, b, 4) != 4) return false;
    word = Be32(b);
    return true;
}


// A header at `offset` starts the stream only when the frames after it confirm it: the
// next header of the same stream stands where the frame's length says (or right after
// one damaged frame there), or the audio data ends exactly there. A header found after
// junk needs two such frames; one at the very start of the audio data needs one, and
// there the data may also end inside its frame or after it with less than one more
// frame (a cut-off tail).
bool StreamMatcher::AcceptAsFirst(uint64_t offset, uint32_t w, bool atDataStart) const {
    const uint32_t key = w & kStreamKeyMask;
    const uint32_t firstBytes = FrameBytes(w);
    const int needed = atDataStart ? 1 : 2;
    uint64_t at = offset;
    uint32_t word = w;
    for (int k = 0; k < needed; ++k) {
        const uint64_t next = at + FrameBytes(word);
        if (next == m_audioEnd) return true;
        if (next > m_audioEnd) return atDataStart || k > 0;
        uint32_t nextWord = 0;
        const bool haveWord = WordAt(next, nextWord);
        if (haveWord && !MatchesKey(key, nextWord)) {
            Anchors after;
            AddAnchors(key, next, nextWord, word, 1, after);
            if (after.count > 0) {
                at = after.First();
                WordAt(at, word);
                continue;
            }
        }
        if (!haveWord || !MatchesKey(key, nextWord)) {
            if (m_audioEnd - next < 4) return atDataStart || k > 0;
            return atDataStart && k == 0 && m_audioEnd - next < firstBytes;
        }
        at = next;
        word = nextWord;
    }
    return true;
}

uint32_t StreamMatcher::FrameBytes(uint32_t w) const {
    if (m_freeBytes == 0) return FrameBytesOf(w);
    if (((w >> 12) & 15u) != 0 || !IsValidHeader(w) || ((w >> 19) & 3u) == 1) return 0;
    const uint32_t slot = ((w >> 17) & 3u) == 3 ? 4u : 1u;  // Layer I pads by 4 bytes
    return m_freeBytes + ((w >> 9) & 1u) * slot;
}

uint32_t StreamMatcher::MeasureFreeFormat(uint64_t offset, uint32_t w) const {
    if (((w >> 12) & 15u) != 0 || !IsValidHeader(w) || ((w >> 19) & 3u) == 1) return 0;
    const uint32_t key = w & kStreamKeyMask;
    const uint32_t slot = ((w >> 17) & 3u) == 3 ? 4u : 1u;
    const uint32_t padding = ((w >> 9) & 1u) * slot;
    const uint32_t smallest = FrameBytesOf(key | (1u << 12));
    const uint32_t longest = 4 + kFrameSlotSize;  // padded, header included
    if (smallest == 0) return 0;
    uint8_t bytes[4 + kFrameSlotSize + 4];
    const uint32_t got = ReadAt(offset, bytes, longest + 4);
    // A header of the stream in free format too.
    const auto isNext = [&](uint32_t word) {
        return (word & (kStreamKeyMask | 0xF000u)) == key && IsValidHeader(word);
    };
    for (uint32_t d = smallest + padding; d + 4 <= got && d <= longest; ++d) {
        if (bytes[d] != 0xFF || !isNext(Be32(bytes + d))) continue;
        // The frame data may hold the bytes of a header: the length holds only when the
        // frame after the next one stands where it says too (or the data ends first).
        const uint32_t length = d - padding;
        if (length + slot > longest) return 0;
        const uint64_t third = offset + d + length + ((Be32(bytes + d) >> 9) & 1u) * slot;
        uint32_t word = 0;
        if (third + 4 > m_audioEnd || (WordAt(third, word) && isNext(word))) return length;
    }
    return 0;
}

int StreamMatcher::DamagedFrameLengths(uint32_t key, uint32_t damaged, uint32_t previous,
                                     uint32_t out[3], uint32_t words[3]) const {
    int n = 0;
    const auto add = [&](uint32_t word) {
        const uint32_t bytes = FrameBytes(word);
        if (bytes == 0) return;
        for (int i = 0; i < n; ++i)
            if (out[i] == bytes) return;
        words[n] = word;
        out[n++] = bytes;
    };
    const uint32_t repaired = damaged | 0xFFE00000u;
    if (MatchesKey(key, repaired)) add(repaired);
    if (previous != 0 && MatchesKey(key, previous)) {
        add(previous & ~0x200u);
        add(previous | 0x200u);
    }
    return n;
}

void StreamMatcher::AddAnchors(uint32_t key, uint64_t at, uint32_t damaged, uint32_t previous,
                             int run, Anchors &anchors) const {
    AddAnchors(key, at, damaged, previous, run, anchors, DamagedRun{});
}

void StreamMatcher::AddAnchors(uint32_t key, uint64_t at, uint32_t damaged, uint32_t previous,
                             int run, Anchors &anchors, const DamagedRun &chain) const {
    uint32_t lengths[3], words[3];
    const int n = DamagedFrameLengths(key, damaged, previous, lengths, words);
    if (chain.count >= kDamagedRun) return;
    for (int i = 0; i < n && anchors.count < kMaxAnchors; ++i) {
        DamagedRun longer = chain;
        longer.at[longer.count] = at;
        longer.word[longer.count] = words[i];
        longer.bytes[longer.count] = lengths[i];
        ++longer.count;
        const uint64_t next = at + lengths[i];
        uint32_t word = 0;
        if (!WordAt(next, word)) continue;
        if (MatchesKey(key, word)) {
            if (!anchors.Has(next)) {
                anchors.at[anchors.count] = next;
                anchors.run[anchors.count++] = longer;
            }
        } else if (run > 1) {
            AddAnchors(key, next, word, previous, run - 1, anchors, longer);
        }
    }
}

bool StreamMatcher::IsRateChange(uint32_t key, uint64_t offset, uint32_t w) const {
    // Sync, layer and protection bits: the version and sampling bits may differ.
    constexpr uint32_t kSameStreamBits = kStreamKeyMask & ~0x00180C00u;
    return key != 0 && FrameBytes(w) != 0 && (w & kStreamKeyMask) != key &&
           ((w ^ key) & kSameStreamBits) == 0 && AcceptAsFirst(offset, w, false);
}

bool StreamMatcher::Confirmed(uint32_t key, uint64_t offset, uint32_t w) const {
    const uint64_t next = offset + FrameBytes(w);
    uint32_t nextWord = 0;
    if (next + 4 > m_audioEnd) return true;
    if (!WordAt(next, nextWord)) return false;
    if (MatchesKey(key, nextWord)) return true;
    Anchors after;
    AddAnchors(key, next, nextWord, w, 1, after);
    return after.count > 0;
}

}  // namespace taramil
