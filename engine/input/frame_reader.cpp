#include "input/frame_reader.h"

#include <algorithm>
#include <cstring>

#include "input/sync_scanner.h"

namespace taramil {

namespace {

// Junk in front of the first frame (after the tags) is searched this far for a header.
// Only a header that the next frames confirm is taken, so the range can be generous.
constexpr uint32_t kFirstSearchBytes = 1u << 20;
constexpr uint32_t kSearchChunk = 64 * 1024;
// How long a seek waits for an index that is still being built and gets no further, in
// ms, and how long at most it waits for the index to reach its target (the index of a
// long file reaches most targets within that); past it the seek lands by estimate.
constexpr int kSeekIndexWaitMs = 20;
constexpr int kSeekIndexMaxWaitMs = 150;
// A seek by estimate looks this far (bytes of data) from the estimated place for a frame
// to land on; past it, the place is in a long stretch without frames.
constexpr uint64_t kEstimateSearchBytes = 4u << 20;
// The average frame length is measured once the index has found this many frames.
constexpr uint64_t kMeasuredFrames = 16;
// How often the source's size is looked at while frames are read, in ms (a frame plays
// for 8 to 72 ms).
constexpr int kSizeLookMs = 20;

}  // namespace

FrameReader::FrameReader(const ByteSource *source, const TagLayout &layout)
    : m_source(source),
      m_audioStart(layout.audioStart),
      m_audioEnd(layout.audioEnd),
      m_noAudio(layout.noAudio),
      m_matcher(source, layout.audioEnd) {
    // Only ever read into before it is looked at: no need to clear it first.
    if (m_source) m_buffer = std::make_unique_for_overwrite<uint8_t[]>(kReadBufferBytes);
    m_sourceEnd = m_source ? m_source->Size() : 0;
    SetPosition(0);
}

// Whoever walks the index on a thread of its own ends that walk before the reader goes.
FrameReader::~FrameReader() { m_index.Cancel(); }

bool FrameReader::SetPosition(uint64_t offset) {
    if (!m_source) return false;
    m_position = offset;
    m_atEnd = false;
    m_readFailed = false;
    m_cutShort = false;
    // A search that gave way to a seek does not go on from the new place: the place is a
    // frame's start.
    m_resyncPending = false;
    m_anchors.count = 0;
    return true;
}

bool FrameReader::AtEndOfFile() const { return !m_source || m_atEnd || m_readFailed || m_cutShort; }

// Refills the read buffer from `offset`: false on a read error or at the end of the data.
bool FrameReader::FillBuffer(uint64_t offset) {
    m_bufferStart = offset;
    m_bufferBytes = 0;
    const int64_t got = m_source->ReadAt(offset, m_buffer.get(), kReadBufferBytes);
    if (got < 0) {
        m_readFailed = true;
        return false;
    }
    m_bufferBytes = uint32_t(got);
    // Nothing where the audio data still goes on: the file was cut short meanwhile. Every
    // later read would find nothing there too.
    if (got == 0 && offset < m_audioEnd) m_cutShort = true;
    return got > 0;
}

// The reader takes nothing at or past the end of the audio data: the tags there are
// not frames.
uint32_t FrameReader::ReadBytes(uint8_t *to, uint32_t count) {
    if (!m_source || count == 0) return 0;
    uint32_t allowed = count;
    const uint64_t end = std::min(m_audioEnd, m_sourceEnd);
    if (m_position + count > end) {
        allowed = m_position < end ? uint32_t(end - m_position) : 0;
        m_atEnd = true;
        if (end < m_audioEnd) m_cutShort = true;
    }
    uint32_t done = 0;
    while (done < allowed) {
        if (m_position < m_bufferStart || m_position >= m_bufferStart + m_bufferBytes) {
            if (!FillBuffer(m_position)) break;
        }
        const uint32_t offset = uint32_t(m_position - m_bufferStart);
        const uint32_t take = std::min(allowed - done, m_bufferBytes - offset);
        std::memcpy(to + done, m_buffer.get() + offset, take);
        done += take;
        m_position += take;
    }
    return done;
}

bool FrameReader::ReadWord32(uint32_t &word) {
    uint8_t b[4];
    if (ReadBytes(b, 4) != 4) return false;
    word = Be32(b);
    return true;
}

// Back at the first frame the stream is again the one it starts as: after a change of
// sampling rate, the frames in front of the change would otherwise be taken for junk.
void FrameReader::Rewind() {
    m_index.ForgetLanding();
    m_streamKey = m_firstStreamKey;
    SetPosition(m_firstHeaderWord != 0 ? m_firstFrameOffset : 0);
}

void FrameReader::RestartAtFirstFrame(BitReader &bits) {
    m_index.ForgetLanding();
    m_streamKey = m_firstStreamKey;
    RestartAt(m_firstHeaderWord != 0 ? m_firstFrameOffset : 0, bits);
}

void FrameReader::RestartAt(uint64_t offset, BitReader &bits) {
    SetPosition(offset);
    bits.Reset();
}

void FrameReader::CountResynchronisation() {
    ++m_resyncs;
    if (m_position - 4 > m_lostAt) m_passedOver += m_position - 4 - m_lostAt;
}

void FrameReader::PassDamagedFrames(const DamagedRun &run, BitReader &bits) {
    for (int i = 0; i < run.count; ++i) {
        const uint32_t w = run.word[i];
        if (((w >> 17) & 3u) != 1) return;  // Layer III only
        const uint32_t length = run.bytes[i] - 4;
        uint8_t *data = bits.BeginFrame(length);
        bits.sideInfoLength = SideInfoBytes(w);
        const uint32_t got = ReadAt(run.at[i] + 4, data, length);
        if (got < length) std::memset(data + got, 0, length - got);
        bits.StartOfFrame();
        const uint8_t *side = bits.currentFrame + (((w >> 16) & 1u) ? 0 : 2);
        const bool lsf = ((w >> 19) & 3u) != 3;
        bits.RestoreReservoir(lsf ? side[0] : (side[0] << 1) | (side[1] >> 7));
        bits.StartOfFrame();
    }
}

// A Layer III frame that holds a Xing, Info or VBRI header describes the file, not sound.
void FrameReader::ReadVbrHeader(uint64_t offset, uint32_t w) {
    uint8_t frame[4 + kFrameSlotSize];
    const uint32_t bytes = ReadAt(offset, frame, FrameBytes(w));
    const VbrHeader v = ParseVbrHeader({frame, bytes}, w);
    if (v.kind != VbrHeader::kNone) m_vbr = v;
}

// Finds the stream: searches the first kFirstSearchBytes of the audio data for a
// confirmed header. A Xing, Info or VBRI frame there is read and passed over. The
// reader then stands at the first audio frame.
ReadResult FrameReader::FindStream() {
    auto noStream = [&] {
        m_noStream = true;
        m_atEnd = true;
        return ReadResult::kNoStream;
    };
    if (m_noAudio) return noStream();

    const uint64_t pos = m_audioStart;
    const uint64_t limit = std::min<uint64_t>(m_audioEnd, pos + kFirstSearchBytes);
    constexpr uint32_t kSearchBuffer = kSearchChunk + 3;
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kSearchBuffer);
    uint64_t found = 0;
    bool haveFound = false;
    for (uint64_t at = pos; at < limit && !haveFound;) {
        m_matcher.ClearWindow();
        const uint32_t got = ReadAt(at, buffer.get(), kSearchBuffer);
        if (got < 4) break;
        m_matcher.SetWindow(buffer.get(), at, got);
        // Headers may start up to `limit`; the bytes past it only confirm them.
        const SyncScanner scanner({buffer.get(), size_t(std::min<uint64_t>(got, limit - at + 3))});
        for (size_t i = scanner.Next(0); i != SyncScanner::npos; i = scanner.Next(i + 1)) {
            const uint64_t offset = at + i;
            const uint32_t w = Be32(buffer.get() + i);
            // A free-format header: its length is the distance to the next one.
            m_matcher.SetFreeFormatBytes(((w >> 12) & 15u) == 0 ? m_matcher.MeasureFreeFormat(offset, w) : 0);
            if (FrameBytes(w) != 0 && m_matcher.AcceptAsFirst(offset, w, offset == m_audioStart)) {
                found = offset;
                haveFound = true;
                break;
            }
        }
        if (got < kSearchBuffer) break;
        at += got - 3;
    }
    m_matcher.ClearWindow();
    if (!haveFound) {
        m_matcher.SetFreeFormatBytes(0);
        return noStream();
    }

    uint32_t w = 0;
    WordAt(found, w);
    m_streamKey = w & kStreamKeyMask;
    m_firstStreamKey = m_streamKey;
    ReadVbrHeader(found, w);
    m_firstFrameOffset = found;
    if (m_vbr.kind != VbrHeader::kNone) {
        m_firstFrameOffset = found + FrameBytes(w);
        uint32_t next = 0;
        if (m_firstFrameOffset + 4 >= m_audioEnd || !WordAt(m_firstFrameOffset, next))
            return noStream();  // a header frame with no audio after it
        if (!Matches(next)) {
            // The first frame of sound is damaged: the stream goes on after it.
            Anchors after;
            m_matcher.AddAnchors(m_streamKey, m_firstFrameOffset, next, w, StreamMatcher::kDamagedRun, after);
            if (after.count == 0) return noStream();
            m_firstFrameOffset = after.First();
        }
    }
    // A count that more frames than the smallest ones of this stream could not fill is
    // not believed; the frames are counted instead.
    const uint32_t smallest = FrameBytesOf(m_streamKey | (1u << 12));
    if (m_vbr.frames != 0 && smallest != 0 &&
        m_vbr.frames <= (m_audioEnd - m_firstFrameOffset) / smallest + 1)
        m_headerFrameTotal.store(m_vbr.frames, std::memory_order_release);
    return SetPosition(m_firstFrameOffset) ? ReadResult::kFrame : ReadResult::kNoFrame;
}

// The walk of the index: on the calling thread, unless someone else claimed it.
bool FrameReader::BuildIndex() { return ClaimIndex() ? WalkIndex() : m_index.Built(); }

bool FrameReader::ClaimIndex() {
    if (m_firstStreamKey == 0) return false;  // no stream (yet): nothing to index
    return m_index.Claim();
}

bool FrameReader::IndexFrames(std::chrono::milliseconds wait) {
    if (FrameIndexBuilt()) return true;
    if (m_streamKey == 0) return false;  // no stream (yet): nothing to index
    if (!m_index.Claimed()) return BuildIndex();
    return m_index.WaitBuilt(wait);
}

ReadResult FrameReader::ReadFrame(FrameHeader &h, BitReader &bits) {
    if (!m_source) return ReadResult::kNoFrame;
    if (m_noStream) return ReadResult::kEnd;
    // A file cut short while it plays ends at its new end, not after the bytes buffered
    // from before the cut (up to 64 KB: seconds of sound). Its size is looked at again
    // before a frame once kSizeLookMs have passed: every frame while it plays in real
    // time, and without a system call for every frame of a decode at full speed.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_sizeLookedAt >= std::chrono::milliseconds(kSizeLookMs)) {
        m_sizeLookedAt = now;
        m_sourceEnd = m_source->CurrentSize();
    }
    if (m_streamKey == 0) {
        const ReadResult found = FindStream();
        if (found != ReadResult::kFrame) return found;
    }

    uint32_t w = 0;
    if (m_resyncPending) {
        // An interrupted search goes on where it stopped.
        const ReadResult found = Resynchronise(w);
        if (found != ReadResult::kFrame) return found;
        CountResynchronisation();
        h.changed = 1;
        if (const int a = m_anchors.Find(m_position - 4); a >= 0) PassDamagedFrames(m_anchors.run[a], bits);
        const ReadResult parsed = ParseHeader(h, w);
        if (parsed != ReadResult::kFrame) return parsed;
        return ReadFrameData(bits);
    }
    if (!ReadWord32(w)) return ReadResult::kNoFrame;
    if (w == m_lastHeaderWord && m_lastParseOk) {
        // The same header word again: every field and the data length still hold.
        h.changed = 0;
        return ReadFrameData(bits);
    }
    h.changed = 1;

    if (!Matches(w) && m_matcher.IsRateChange(m_streamKey, m_position - 4, w)) {
        // The sampling rate changes here: the stream goes on at the new rate, and the
        // player of the frames reopens its output for it.
        m_streamKey = w & kStreamKeyMask;
    }
    if (!Matches(w)) {
        // Lost synchronisation: from the byte after this word's first on.
        m_anchors = Anchors{};
        m_matcher.AddAnchors(m_streamKey, m_position - 4, w, m_lastParseOk ? m_lastHeaderWord : 0,
                             StreamMatcher::kDamagedRun, m_anchors);
        m_lostAt = m_position - 4;
        m_position -= 3;
        const ReadResult found = Resynchronise(w);
        if (found != ReadResult::kFrame) return found;
        CountResynchronisation();
        if (const int a = m_anchors.Find(m_position - 4); a >= 0) PassDamagedFrames(m_anchors.run[a], bits);
    }

    const ReadResult parsed = ParseHeader(h, w);
    if (parsed != ReadResult::kFrame) return parsed;
    return ReadFrameData(bits);
}

// Looks for the next header of the stream, whatever its bitrate, that the frame after it
// confirms: sync candidates are found by the scanner in the read buffer. No byte limit: the
// search ends at the end of the audio data, or gives way to the interruption between
// buffers of 64 KB (and goes on from there at the next read).
ReadResult FrameReader::Resynchronise(uint32_t &w) {
    m_resyncPending = false;
    // Every call gets through at least one buffer before it gives way, so a reader that
    // reads on while the interruption holds still gets to the end.
    bool scanned = false;
    for (;;) {
        if (m_position + 4 > m_audioEnd) {
            m_position = std::max(m_position, m_audioEnd);
            m_atEnd = true;
            return ReadResult::kEnd;
        }
        if (m_position < m_bufferStart || m_position + 4 > m_bufferStart + m_bufferBytes) {
            if (scanned && Interrupted()) {
                m_resyncPending = true;
                return ReadResult::kInterrupted;
            }
            if (!FillBuffer(m_position)) return m_readFailed ? ReadResult::kNoFrame : ReadResult::kEnd;
            scanned = true;
            if (m_bufferBytes < 4) {
                m_position = m_bufferStart + m_bufferBytes;
                continue;
            }
        }
        const uint64_t searchEnd = std::min<uint64_t>(m_bufferStart + m_bufferBytes - 3, m_audioEnd - 3);
        const SyncScanner scanner({m_buffer.get(), size_t(searchEnd + 3 - m_bufferStart)});
        const size_t found = scanner.Next(size_t(m_position - m_bufferStart));
        if (found == SyncScanner::npos) {
            m_position = m_matcher.SkipHole(std::max(m_position, searchEnd));
            if (searchEnd + 3 >= m_audioEnd || m_position + 4 > m_audioEnd) {
                m_position = m_audioEnd;
                m_atEnd = true;
                return ReadResult::kEnd;
            }
            continue;
        }
        m_position = m_bufferStart + found;
        const uint32_t candidate = Be32(m_buffer.get() + found);
        if (Matches(candidate) &&
            (m_anchors.Has(m_position) || m_matcher.Confirmed(m_streamKey, m_position, candidate))) {
            w = candidate;
            m_position += 4;
            return ReadResult::kFrame;
        }
        ++m_position;
    }
}

// Parses header word `w` into `h` and computes the frame's data length. Every frame's
// own header counts: its bitrate, padding, protection and channel mode.
ReadResult FrameReader::ParseHeader(FrameHeader &h, uint32_t w) {
    if (m_firstHeaderWord == 0) {
        m_firstHeaderWord = w;
        m_firstFrameOffset = m_position - 4;
    }
    if ((w >> 20) & 1) {
        h.mpeg25 = 0;
        h.lsf = 1 - int32_t((w >> 19) & 1);
    } else {
        h.lsf = 1;
        h.mpeg25 = 1;
    }
    h.layer = 4 - int32_t((w >> 17) & 3);
    h.bitrateIndex = int32_t((w >> 12) & 15);
    const int32_t sampling = int32_t((w >> 10) & 3);
    if (sampling == 3) {
        m_lastParseOk = false;
        return ReadResult::kBadHeader;
    }
    h.samplingIndex = sampling + (h.mpeg25 ? 6 : 3 * h.lsf);
    h.hasCrc = 1 - int32_t((w >> 16) & 1);
    h.padding = int32_t((w >> 9) & 1);
    h.mode = int32_t((w >> 6) & 3);
    h.modeExt = int32_t((w >> 4) & 3);
    h.channelCount = h.mode == 3 ? 1 : 2;
    m_lastHeaderWord = w;
    m_lastParseOk = false;

    const int32_t bytes = int32_t(FrameBytes(w));
    if (h.layer == 4 || bytes == 0) {
        // Layer bits 00, the reserved bitrate, free format outside a free-format stream,
        // or a frame longer than a slot.
        return ReadResult::kBadHeader;
    }

    h.jsBound = h.mode == 1 ? 4 * h.modeExt + 4 : 32;
    if (h.layer == 3) m_sideInfoLength = SideInfoBytes(w);
    m_frameDataLength = bytes - 4;
    m_lastParseOk = true;
    Publish(h);
    return ReadResult::kFrame;
}

ReadResult FrameReader::ReadFrameData(BitReader &bits) {
    const uint32_t length = uint32_t(m_frameDataLength);
    uint8_t *data = bits.BeginFrame(length);
    bits.sideInfoLength = m_sideInfoLength;
    const uint32_t got = ReadBytes(data, length);
    if (got == 0 && length != 0) return ReadResult::kEnd;
    if (got < length) std::memset(data + got, 0, length - got);
    bits.StartOfFrame();
    return ReadResult::kFrame;
}

// One word: valid, layer, lsf, sampling, bitrate, mode, padding and the data length.
void FrameReader::Publish(const FrameHeader &h) {
    const uint32_t word = 1u | uint32_t(h.layer & 3) << 1 | uint32_t(h.lsf & 1) << 3 |
                          uint32_t(h.samplingIndex & 15) << 4 |
                          uint32_t(h.bitrateIndex & 15) << 8 | uint32_t(h.mode & 3) << 12 |
                          uint32_t(h.padding & 1) << 14 |
                          uint32_t(m_frameDataLength & 0xFFFF) << 16;
    m_published.store(word, std::memory_order_release);
}

StreamInfo FrameReader::InfoOf(uint32_t word) {
    StreamInfo info;
    info.valid = word & 1;
    info.layer = int32_t((word >> 1) & 3);
    info.lsf = int32_t((word >> 3) & 1);
    info.samplingIndex = int32_t((word >> 4) & 15);
    info.bitrateIndex = int32_t((word >> 8) & 15);
    info.mode = int32_t((word >> 12) & 3);
    info.padding = int32_t((word >> 14) & 1);
    info.frameDataLength = int32_t(word >> 16);
    return info;
}

// The audio frames of the file: counted, or from a header frame, or until then an
// estimate: the frames the index has found, and for the audio data it has not looked
// through yet (its holes left out), that data at the average frame length.
uint32_t FrameReader::FrameCount(const StreamInfo &info) const {
    if (!info.valid) return 0;
    if (m_index.Built()) return uint32_t(m_index.Offsets().size());
    if (const uint32_t total = m_headerFrameTotal.load(std::memory_order_acquire)) return total;
    if (m_audioEnd <= m_firstFrameOffset) return 0;
    const FrameIndex::Progress walked = m_index.Snapshot();
    const double frameBytes = AverageFrameBytes(info, walked);
    if (frameBytes <= 0) return 0;
    // The part the index has looked through is counted: a long stretch without frames
    // there (damage, a gap of zeros) is not taken for audio.
    uint64_t from = m_firstFrameOffset;
    uint64_t counted = 0;
    if (walked.scanned > from) {
        from = std::min(walked.scanned, m_audioEnd);
        counted = walked.frames;
    }
    // The holes of a sparse file hold no frames.
    const uint64_t rest = m_audioEnd - from - m_matcher.HoleBytes(from, m_audioEnd);
    return uint32_t(std::min<double>(double(counted) + double(rest) / frameBytes + 0.5,
                                     double(UINT32_MAX)));
}

double FrameReader::AverageFrameBytes(const StreamInfo &info, const FrameIndex::Progress &walked) const {
    if (walked.frames >= kMeasuredFrames) {
        const uint64_t first = m_index.OffsetAt(0);
        const uint64_t span = walked.lastOffset - first - m_matcher.HoleBytes(first, walked.lastOffset);
        return double(span) / double(walked.frames - 1);
    }
    const uint32_t bitrate = Bitrate(info);
    if (bitrate == 0 || info.samplingIndex > 8) return 0;
    return double(bitrate) * SamplesPerFrame(info.layer, info.lsf) / 8.0 / FrequencyTable[info.samplingIndex];
}

uint32_t FrameReader::LengthMs(const StreamInfo &info) const {
    if (!info.valid || info.samplingIndex > 8) return 0;
    const uint64_t samples = uint64_t(FrameCount(info)) * SamplesPerFrame(info.layer, info.lsf);
    return uint32_t(samples * 1000 / FrequencyTable[info.samplingIndex]);
}

uint32_t FrameReader::PositionMs(const StreamInfo &info, uint32_t frameCounter) {
    if (!info.valid || info.samplingIndex > 8) return 0;
    const uint64_t samples = uint64_t(frameCounter) * SamplesPerFrame(info.layer, info.lsf);
    return uint32_t(samples * 1000 / FrequencyTable[info.samplingIndex]);
}

uint32_t FrameReader::Bitrate(const StreamInfo &info) {
    if (!info.valid || info.layer < 1 || info.layer > 3) return 0;
    if (info.bitrateIndex != 0)
        return uint32_t(BitrateTable[info.lsf][info.layer - 1][info.bitrateIndex]) * 1000;
    // Free format: the bitrate of the frame's length without its padding.
    if (info.samplingIndex > 8 || info.frameDataLength <= 0) return 0;
    const uint64_t bytes = uint64_t(info.frameDataLength) + 4 - uint64_t(info.padding) * (info.layer == 1 ? 4 : 1);
    return uint32_t(bytes * 8 * FrequencyTable[info.samplingIndex] / SamplesPerFrame(info.layer, info.lsf));
}

// Layer III: puts the bytes that the bit reservoir of the frame just read refers to in
// front of its main data, as its decoding would, so the frames after it find theirs.
void FrameReader::PrimeReservoir(const FrameHeader &h, BitReader &bits) {
    const uint8_t *side = bits.currentFrame + (h.hasCrc ? 2 : 0);
    const int mainDataBegin = h.lsf ? side[0] : (side[0] << 1) | (side[1] >> 7);
    bits.RestoreReservoir(mainDataBegin);
    bits.StartOfFrame();
}

bool FrameReader::SeekMs(FrameHeader &h, BitReader &bits, uint32_t ms, uint32_t &frameCounter) {
    m_seekRefusal = SeekRefusal::kOutOfRange;
    if (!Info().valid || m_streamKey == 0) return false;
    const uint64_t frameSamples = SamplesPerFrame(h.layer, h.lsf);
    return SeekFrame(h, bits, uint64_t(ms) * FrequencyTable[h.samplingIndex] / (frameSamples * 1000), frameCounter);
}

bool FrameReader::SeekFrame(FrameHeader &h, BitReader &bits, uint64_t target, uint32_t &frameCounter) {
    m_seekRefusal = SeekRefusal::kOutOfRange;
    const StreamInfo info = Info();
    if (!info.valid || m_streamKey == 0) return false;
    if (target == 0) return false;
    // The index up to the frame after the target: a seek past the part of the index built
    // so far waits a moment while the counting goes on, then lands by estimate.
    uint64_t first = target;
    uint64_t firstOffset = 0;
    {
        // Nobody walks the index on a thread of its own: it is walked here.
        if (!m_index.Claimed()) BuildIndex();
        // The wait goes on while the index gets further (a long file being counted, a
        // long stretch without frames being looked through), up to kSeekIndexMaxWaitMs,
        // and ends when it has not moved for kSeekIndexWaitMs (a source that stalls).
        m_index.WaitForFrames(target + 1, std::chrono::milliseconds(kSeekIndexWaitMs),
                              std::chrono::milliseconds(kSeekIndexMaxWaitMs));
        const bool built = FrameIndexBuilt();
        const uint64_t count = m_index.Snapshot().frames;
        const bool haveNext = target + 1 < count;
        if (!haveNext && !built) return SeekByEstimate(h, bits, info, target, frameCounter);
        if (target >= count) return false;

        // Layer III frames take main data from the frames before them (up to 511 bytes
        // back): the frames whose main data the target's successor may reach are read
        // first and their reservoirs restored, so the frame played next decodes as in a
        // continuous playback.
        if (h.layer == 3) {
            const uint32_t sideInfo = h.lsf ? 19 : 34;
            auto mainBytes = [&](uint64_t f) {
                const uint64_t end = f + 1 < count ? m_index.OffsetAt(f + 1) : m_audioEnd;
                const uint64_t bytes = end - m_index.OffsetAt(f);
                return bytes > 4 + sideInfo ? uint32_t(bytes - 4 - sideInfo) : 0u;
            };
            uint32_t reach = mainBytes(first);
            while (first > 0 && reach < uint32_t(kReservoirReach) && target - first < 64)
                reach += mainBytes(--first);
        }
        firstOffset = m_index.OffsetAt(first);
    }

    m_index.ForgetLanding();
    RestartAt(firstOffset, bits);
    // The index holds frames of the stream only: the one there tells the stream's
    // sampling rate at that point, which may not be the rate of the frame read last.
    uint32_t w = 0;
    if (WordAt(firstOffset, w) && FrameBytes(w) != 0) m_streamKey = w & kStreamKeyMask;
    for (uint64_t f = first; f <= target; ++f) {
        ReadResult r = ReadResult::kNoFrame;
        do {
            r = ReadFrame(h, bits);
        } while (r != ReadResult::kFrame && !IsEnd(r) && !AtEndOfFile());
        if (r != ReadResult::kFrame) {
            frameCounter = uint32_t(f);
            m_seekRefusal = SeekRefusal::kReadFailed;
            return false;
        }
        if (h.layer == 3) PrimeReservoir(h, bits);
    }
    frameCounter = uint32_t(target + 1);
    m_seekRefusal = SeekRefusal::kNone;
    return true;
}

// Lands where the target frame should be by the average frame length measured so far,
// counting from the last frame the index has found (holes left out), on the first frame
// there that the frames after it confirm. Its number is taken to be the estimate's; the
// index tells the true one when it gets there (see FrameIndex::ExpectLanding).
bool FrameReader::SeekByEstimate(FrameHeader &h, BitReader &bits, const StreamInfo &info,
                                 uint64_t target, uint32_t &frameCounter) {
    m_seekRefusal = SeekRefusal::kIndexPending;
    const FrameIndex::Progress walked = m_index.Snapshot();
    const double frameBytes = AverageFrameBytes(info, walked);
    if (frameBytes < 1) return false;
    const uint64_t known = walked.frames ? walked.frames - 1 : 0;  // the frame at `from`
    const uint64_t from = walked.frames ? walked.lastOffset : m_firstFrameOffset;
    // Layer III: landing early by the frames whose main data the frame after the target
    // may reach, which are read first and their reservoirs restored.
    uint64_t early = 0;
    if (h.layer == 3) {
        const double mainBytes = std::max(1.0, frameBytes - 4.0 - (h.lsf ? 19.0 : 34.0));
        early = std::min<uint64_t>(64, uint64_t(double(kReservoirReach) / mainBytes) + 1);
    }
    early = std::min(early, target - known);
    const uint64_t landingNumber = target - early;
    uint64_t guess = m_matcher.AfterData(from, uint64_t(double(landingNumber - known) * frameBytes));
    if (guess + 4 > m_audioEnd || guess < from) {
        // Past the end by this estimate: a target the length estimate has in it lands on
        // the last frames.
        if (target >= FrameCount(info)) {
            m_seekRefusal = SeekRefusal::kOutOfRange;
            return false;
        }
        guess = std::max(from, m_audioEnd - std::min<uint64_t>(m_audioEnd - from, uint64_t(4 * frameBytes)));
    }
    uint64_t landing = 0;
    if (!m_matcher.FindConfirmedHeader(m_streamKey, guess, kEstimateSearchBytes, landing)) {
        // No frame near there: a long stretch without frames (or the end), which the index
        // will get through.
        return false;
    }
    RestartAt(landing, bits);
    for (uint64_t f = landingNumber; f <= target; ++f) {
        ReadResult r = ReadResult::kNoFrame;
        do {
            r = ReadFrame(h, bits);
        } while (r != ReadResult::kFrame && !IsEnd(r) && !AtEndOfFile());
        if (r != ReadResult::kFrame) {
            m_index.ForgetLanding();
            frameCounter = uint32_t(f);
            m_seekRefusal = SeekRefusal::kReadFailed;
            return false;
        }
        if (h.layer == 3) PrimeReservoir(h, bits);
    }
    frameCounter = uint32_t(target + 1);
    // The index got there meanwhile: the number is known already.
    if (const std::optional<int64_t> error = m_index.ExpectLanding(landing, uint32_t(landingNumber)))
        frameCounter = uint32_t(int64_t(frameCounter) + *error);
    m_seekRefusal = SeekRefusal::kNone;
    return true;
}

}  // namespace taramil
