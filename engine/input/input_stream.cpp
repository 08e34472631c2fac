// The input file, its ID3v1 tag, the tags around the audio data, the frame slots, the
// frame reader and the index of frame offsets.
#include "input/input_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "api/engine_state.h"
#include "layer12/layer12_tables.h"

namespace taramil {

namespace {

constexpr uint32_t kRiffHeaderBytes = 72;  // a RIFF/WAVE header in front of MPEG frames
// Junk in front of the first frame (after the tags) is searched this far for a header.
// Only a header that the next frames confirm is taken, so the range can be generous.
constexpr uint32_t kFirstSearchBytes = 1u << 20;
constexpr uint32_t kSearchChunk = 64 * 1024;
constexpr uint32_t kIndexChunk = 256 * 1024;
// The Layer III bit reservoir reaches at most this many bytes back.
constexpr uint32_t kReservoirReach = 511;

uint32_t Be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t Le32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// A 28-bit size written as four 7-bit digits; false when a digit has its top bit set.
bool SyncSafe(const uint8_t *p, uint32_t &value) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return false;
    value = (uint32_t(p[0]) << 21) | (uint32_t(p[1]) << 14) | (uint32_t(p[2]) << 7) | p[3];
    return true;
}

// Bytes of Layer III side information (CRC word included) for header word `w`.
uint32_t SideInfoBytes(uint32_t w) {
    const bool lsf = ((w >> 19) & 3u) != 3;
    const bool mono = ((w >> 6) & 3u) == 3;
    return (lsf ? (mono ? 9u : 17u) : (mono ? 17u : 32u)) + (((w >> 16) & 1u) ? 0u : 2u);
}

}  // namespace

InputStream::InputStream(EngineState *e) : engine(e) {
    tag = m_tagRecord;
    currentFrame = previousFrame = SlotStart(0) + kInitialFrameOffset;
    bytePointer = currentFrame;

    const char *name = engine ? engine->inputFilename : nullptr;
    platform::FileError error = platform::FileError::None;
    // Only regular files: a folder, a device or a pipe holds no frames (and a pipe
    // without a writer must not hold the caller).
    m_file = platform::ReadOnlyFile::Open(name, error);
    if (!m_file) {
        if (engine) engine->SetError(ERR_Stream);
        return;
    }
    fileSize = uint32_t(std::min<uint64_t>(m_file->Size(), std::numeric_limits<uint32_t>::max()));
    isOpen = true;

    // The ID3v1 tag sits in the last 128 bytes; byte 127 (genre) is not read.
    const uint64_t size = m_file->Size();
    const bool tagRead = size >= 128 && m_file->ReadAt(size - 128, m_tagRecord, 127) == 127;
    if (!tagRead) {
        engine->SetError(ERR_Stream);
        std::memset(m_tagRecord, 0, sizeof m_tagRecord);
    }
    hasTag = tagRead && std::memcmp(m_tagRecord, "TAG", 3) == 0;
    LocateEndTags();
    SetPosition(0);
}

InputStream::~InputStream() = default;

bool InputStream::SetPosition(uint64_t offset) {
    if (!m_file) return false;
    m_position = offset;
    m_atEnd = false;
    m_readFailed = false;
    return true;
}

bool InputStream::AtEndOfFile() const { return !m_file || m_atEnd || m_readFailed; }

// Refills the read buffer from `offset`: false on a read error or at the end of the file.
bool InputStream::FillBuffer(uint64_t offset) {
    m_bufferStart = offset;
    m_bufferBytes = 0;
    const int64_t got = m_file->ReadAt(offset, m_buffer.get(), kReadBufferBytes);
    if (got < 0) {
        m_readFailed = true;
        return false;
    }
    m_bufferBytes = uint32_t(got);
    return got > 0;
}

// The reader takes nothing at or past the end of the audio data: the tags there are
// not frames.
int InputStream::ReadByte() {
    if (!m_file) return kReadFailed;
    if (m_position >= audioEnd) {
        m_atEnd = true;
        return kNoByte;
    }
    if (m_position < m_bufferStart || m_position >= m_bufferStart + m_bufferBytes) {
        if (!FillBuffer(m_position)) return m_readFailed ? kReadFailed : kNoByte;
    }
    return m_buffer[m_position++ - m_bufferStart];
}

uint32_t InputStream::ReadBytes(uint8_t *to, uint32_t count) {
    if (!m_file || count == 0) return 0;
    uint32_t allowed = count;
    if (m_position + count > audioEnd) {
        allowed = m_position < audioEnd ? uint32_t(audioEnd - m_position) : 0;
        m_atEnd = true;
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

uint32_t InputStream::ReadAt(uint64_t offset, uint8_t *to, uint32_t count, uint64_t end) const {
    if (!m_file || offset >= end) return 0;
    count = uint32_t(std::min<uint64_t>(count, end - offset));
    const int64_t got = m_file->ReadAt(offset, to, count);
    return got > 0 ? uint32_t(got) : 0;
}

bool InputStream::WordAt(uint64_t offset, uint32_t &word) const {
    uint8_t b[4];
    if (ReadAt(offset, b, 4, audioEnd) != 4) return false;
    word = Be32(b);
    return true;
}

bool InputStream::ReadWord32(uint32_t &word) {
    uint8_t b[4];
    if (ReadBytes(b, 4) != 4) return false;
    word = Be32(b);
    return true;
}

const uint8_t *InputStream::GetTag() {
    if (!hasTag) return nullptr;
    // End title, artist and album inside their 30 bytes and the year after 4 letters;
    // the year's terminator is the comment's first byte.
    for (int at : {32, 62, 92, 97, 126}) m_tagRecord[at] = 0;
    return m_tagRecord;
}

void InputStream::Rewind() {
    SetPosition(firstHeaderWord != 0 ? firstFrameOffset : 0);
    if (engine) engine->frameCounter.store(0);
}

void InputStream::RestartAtFirstFrame() {
    RestartAt(firstHeaderWord != 0 ? firstFrameOffset : 0);
}

void InputStream::RestartAt(uint64_t offset) {
    SetPosition(offset);
    slot = 0;
    currentFrame = previousFrame = SlotStart(0) + kInitialFrameOffset;
    dataLength = prevDataLength = 0;
    bytePointer = currentFrame;
    bitOffset = 0;
}

void InputStream::RestoreReservoir(int n) {
    n = std::clamp(n, 0, 511);
    uint8_t *dest = currentFrame + (ptrdiff_t(sideInfoLength) - n);
    if (n > 0)
        std::memmove(dest, previousFrame + (ptrdiff_t(prevDataLength) - n), size_t(n));
    bytePointer = dest;
    bitOffset = 0;
}

// Tags at the end of the file are not audio: an ID3v1 tag (128 bytes, "TAG"), an APEv2
// tag (a 32-byte "APETAGEX" footer, with or without a header of the same size), before
// or after the ID3v1 tag, and an appended ID3v2 tag (a "3DI" footer). The ID3v1 record
// is taken from where the tag really is when an APEv2 tag follows it.
void InputStream::LocateEndTags() {
    uint64_t end = fileSize;
    bool haveId3v1 = false, haveApe = false, haveId3v2 = false;
    for (int round = 0; round < 3; ++round) {
        uint8_t t[32];
        if (!haveApe && end >= 32 && ReadAt(end - 32, t, 32, end) == 32 &&
            std::memcmp(t, "APETAGEX", 8) == 0) {
            const uint32_t size = Le32(t + 12);  // items and footer, not the header
            const uint64_t whole = uint64_t(size) + ((Le32(t + 20) >> 31) ? 32 : 0);
            if (size < 32 || whole > end) break;
            end -= whole;
            haveApe = true;
            continue;
        }
        if (!haveId3v1 && end >= 128 && ReadAt(end - 128, t, 3, end) == 3 &&
            std::memcmp(t, "TAG", 3) == 0) {
            end -= 128;
            haveId3v1 = true;
            if (end + 128 != fileSize && ReadAt(end, m_tagRecord, 127, fileSize) == 127)
                hasTag = true;  // the ID3v1 tag before an APEv2 tag
            continue;
        }
        uint32_t size = 0;
        if (!haveId3v2 && end >= 20 && ReadAt(end - 10, t, 10, end) == 10 &&
            std::memcmp(t, "3DI", 3) == 0 && SyncSafe(t + 6, size) && uint64_t(size) + 20 <= end) {
            end -= uint64_t(size) + 20;
            haveId3v2 = true;
            continue;
        }
        break;
    }
    audioEnd = end;
}

// A header at `offset` starts the stream only when the frames after it confirm it: the
// next header of the same stream stands where the frame's length says, or the audio
// data ends exactly there. A header found after junk needs two such frames; one at the
// very start of the audio data needs one, and there the data may also end inside its
// frame or after it with less than one more frame (a cut-off tail).
bool InputStream::AcceptAsFirst(uint64_t offset, uint32_t w, bool atDataStart) const {
    const uint32_t key = w & kStreamKeyMask;
    const uint32_t firstBytes = FrameBytesOf(w);
    const int needed = atDataStart ? 1 : 2;
    uint64_t at = offset;
    uint32_t word = w;
    for (int k = 0; k < needed; ++k) {
        const uint64_t next = at + FrameBytesOf(word);
        if (next == audioEnd) return true;
        if (next > audioEnd) return atDataStart || k > 0;
        uint32_t nextWord = 0;
        if (!WordAt(next, nextWord) || (nextWord & kStreamKeyMask) != key ||
            !IsUsableHeader(nextWord)) {
            if (audioEnd - next < 4) return atDataStart || k > 0;
            return atDataStart && k == 0 && audioEnd - next < firstBytes;
        }
        at = next;
        word = nextWord;
    }
    return true;
}

// A resynchronisation candidate: the frame after it starts with a header of the stream,
// or the audio data ends within reach of it.
bool InputStream::IsRateChange(uint32_t key, uint64_t offset, uint32_t w) const {
    // Sync, layer and protection bits: the version and sampling bits may differ.
    constexpr uint32_t kSameStreamBits = kStreamKeyMask & ~0x00180C00u;
    return key != 0 && IsUsableHeader(w) && (w & kStreamKeyMask) != key &&
           ((w ^ key) & kSameStreamBits) == 0 && AcceptAsFirst(offset, w, false);
}

bool InputStream::FollowedByFrame(uint64_t offset, uint32_t w) const {
    const uint64_t next = offset + FrameBytesOf(w);
    uint32_t nextWord = 0;
    if (next + 4 > audioEnd) return true;
    return WordAt(next, nextWord) && Matches(nextWord);
}

// A Layer III frame that holds a Xing or Info header (right after the side information)
// or a VBRI header (32 bytes after the frame header) describes the file, not sound.
void InputStream::ReadVbrHeader(uint64_t offset, uint32_t w) {
    if (((w >> 17) & 3u) != 1) return;  // Layer III only
    uint8_t frame[4 + kFrameSlotSize];
    const uint32_t bytes = ReadAt(offset, frame, FrameBytesOf(w), audioEnd);
    const uint32_t xingAt = 4 + SideInfoBytes(w);
    VbrHeader v;
    if (xingAt + 8 <= bytes && (std::memcmp(frame + xingAt, "Xing", 4) == 0 ||
                                std::memcmp(frame + xingAt, "Info", 4) == 0)) {
        v.kind = frame[xingAt] == 'X' ? VbrHeader::kXing : VbrHeader::kInfo;
        const uint32_t flags = Be32(frame + xingAt + 4);
        uint32_t at = xingAt + 8;
        if (flags & 1) {
            if (at + 4 > bytes) return;
            v.frames = Be32(frame + at);
            at += 4;
        }
        if (flags & 2) {
            if (at + 4 > bytes) return;
            v.bytes = Be32(frame + at);
            at += 4;
        }
        if (flags & 4) at += 100;  // table of contents: 100 byte positions
        if (flags & 8) at += 4;    // quality
        // A LAME tag: the encoder's name, and 21 bytes from its start the encoder delay
        // and padding in samples, 12 bits each.
        if (at + 24 <= bytes && (std::memcmp(frame + at, "LAME", 4) == 0 ||
                                 std::memcmp(frame + at, "Lavc", 4) == 0 ||
                                 std::memcmp(frame + at, "Lavf", 4) == 0)) {
            const uint8_t *d = frame + at + 21;
            v.encoderDelay = int32_t((uint32_t(d[0]) << 4) | (d[1] >> 4));
            v.encoderPadding = int32_t((uint32_t(d[1] & 15) << 8) | d[2]);
        }
    } else if (36 + 18 <= bytes && std::memcmp(frame + 36, "VBRI", 4) == 0) {
        v.kind = VbrHeader::kVbri;
        v.bytes = Be32(frame + 36 + 10);
        v.frames = Be32(frame + 36 + 14);
    } else {
        return;
    }
    vbrHeader = v;
}

// Finds the stream: skips the ID3v2 tags in front (by their declared sizes; a footer
// adds 10 bytes), passes over the 72 bytes of a RIFF/WAVE header, then searches the
// next kFirstSearchBytes for a confirmed header. A Xing, Info or VBRI frame there is
// read and passed over. The reader then stands at the first audio frame; 1 when found.
int InputStream::FindStream() {
    uint64_t pos = 0;
    uint8_t head[kRiffHeaderBytes];
    auto noStream = [&] {
        m_noStream = true;
        m_atEnd = true;
        if (engine) engine->SetError(ERR_Stream);
        return -2;
    };

    for (;;) {
        if (ReadAt(pos, head, 10, audioEnd) < 10 || std::memcmp(head, "ID3", 3) != 0 ||
            head[3] == 0xFF || head[4] == 0xFF)
            break;
        uint32_t size = 0;
        if (!SyncSafe(head + 6, size)) break;  // not a tag after all: searched as junk
        pos += 10 + uint64_t(size) + ((head[3] >= 4 && (head[5] & 0x10)) ? 10 : 0);
        if (pos >= audioEnd) return noStream();
    }
    if (ReadAt(pos, head, kRiffHeaderBytes, audioEnd) >= 4 && std::memcmp(head, "RIFF", 4) == 0) {
        if (ReadAt(pos, head, kRiffHeaderBytes, audioEnd) < kRiffHeaderBytes) return noStream();
        // Uncompressed sound (PCM, float, extensible) is no MPEG stream.
        const uint32_t format = uint32_t(head[20]) | (uint32_t(head[21]) << 8);
        if (std::memcmp(head + 8, "WAVEfmt ", 8) == 0 &&
            (format == 1 || format == 3 || format == 0xFFFE))
            return noStream();
        pos += kRiffHeaderBytes;
    }
    audioStart = pos;

    const uint64_t limit = std::min<uint64_t>(audioEnd, pos + kFirstSearchBytes);
    std::vector<uint8_t> buffer(kSearchChunk + 3);
    uint64_t found = 0;
    bool haveFound = false;
    for (uint64_t at = pos; at < limit && !haveFound;) {
        const uint32_t got = ReadAt(at, buffer.data(), uint32_t(buffer.size()), audioEnd);
        if (got < 4) break;
        for (uint32_t i = 0; i + 4 <= got && at + i < limit; ++i) {
            if (buffer[i] != 0xFF) continue;
            const uint32_t w = Be32(buffer.data() + i);
            if (IsUsableHeader(w) && AcceptAsFirst(at + i, w, at + i == audioStart)) {
                found = at + i;
                haveFound = true;
                break;
            }
        }
        if (got < buffer.size()) break;
        at += got - 3;
    }
    if (!haveFound) return noStream();

    uint32_t w = 0;
    WordAt(found, w);
    m_streamKey = w & kStreamKeyMask;
    m_firstStreamKey = m_streamKey;
    ReadVbrHeader(found, w);
    firstFrameOffset = found;
    if (vbrHeader.kind != VbrHeader::kNone) {
        firstFrameOffset = found + FrameBytesOf(w);
        uint32_t next = 0;
        if (firstFrameOffset + 4 >= audioEnd || !WordAt(firstFrameOffset, next) || !Matches(next))
            return noStream();  // a header frame with no audio after it
    }
    // A count that more frames than the smallest ones of this stream could not fill is
    // not believed; the frames are counted instead.
    const uint32_t smallest = FrameBytesOf(m_streamKey | (1u << 12));
    if (vbrHeader.frames != 0 && smallest != 0 &&
        vbrHeader.frames <= (audioEnd - firstFrameOffset) / smallest + 1) {
        m_frameTotal.store(vbrHeader.frames);
    } else {
        BuildFrameIndex();
    }
    return SetPosition(firstFrameOffset) ? 1 : 0;
}

// Walks the audio data from header to header exactly as the reader does, frame length
// by frame length, resynchronising the same way. Reads large blocks: a one-hour file
// takes a few tens of milliseconds.
void InputStream::BuildFrameIndex() {
    m_frameOffsets.clear();
    m_indexBuilt = true;
    if (m_streamKey == 0) return;
    std::vector<uint8_t> buffer(kIndexChunk);
    uint64_t bufferStart = 0;
    uint32_t bufferBytes = 0;
    auto word = [&](uint64_t at, uint32_t &w) {
        if (at < bufferStart || at + 4 > bufferStart + bufferBytes) {
            bufferStart = at;
            bufferBytes = ReadAt(at, buffer.data(), kIndexChunk, audioEnd);
            if (bufferBytes < 4) return false;
        }
        w = Be32(buffer.data() + (at - bufferStart));
        return true;
    };

    uint64_t pos = firstFrameOffset;
    uint32_t key = m_firstStreamKey;
    // A frame needs its header and at least one byte of data.
    while (pos + 4 < audioEnd) {
        uint32_t w = 0;
        if (!word(pos, w)) break;
        if (MatchesKey(key, w) || IsRateChange(key, pos, w)) {
            key = w & kStreamKeyMask;
            m_frameOffsets.push_back(uint32_t(pos));
            pos += FrameBytesOf(w);
            continue;
        }
        bool regained = false;
        for (uint64_t at = pos + 1; at + 4 <= audioEnd; ++at) {
            if (!word(at, w)) break;
            const uint64_t next = at + FrameBytesOf(w);
            uint32_t nextWord = 0;
            if (MatchesKey(key, w) &&
                (next + 4 > audioEnd || (WordAt(next, nextWord) && MatchesKey(key, nextWord)))) {
                pos = at;
                regained = true;
                break;
            }
        }
        if (!regained) break;
    }
    m_frameTotal.store(uint32_t(m_frameOffsets.size()));
}

int InputStream::ReadFrame(FrameHeader &h) {
    if (!m_file) return 0;
    if (m_noStream) return -2;
    if (m_streamKey == 0) {
        const int found = FindStream();
        if (found != 1) return found;
    }

    uint32_t w = 0;
    if (!ReadWord32(w)) return 0;
    headerWord = w;
    if (w == lastHeaderWord && m_lastParseOk) {
        // The same header word again: every field and the data length still hold.
        h.changed = 0;
        return ReadFrameData(h);
    }
    h.changed = 1;

    if (!Matches(w) && IsRateChange(m_streamKey, m_position - 4, w)) {
        // The sampling rate changes here: the stream goes on at the new rate, and the
        // playback thread reopens the output for it.
        m_streamKey = w & kStreamKeyMask;
    }
    if (!Matches(w)) {
        // Lost synchronisation: shift bytes in until a header of the stream appears,
        // whatever its bitrate, that the next frame confirms (no byte limit; ends at the
        // end of the audio data).
        for (;;) {
            const int b = ReadByte();
            if (b == kNoByte) return -2;
            if (b == kReadFailed) return 0;
            w = (w << 8) | uint32_t(b);
            if (Matches(w) && FollowedByFrame(m_position - 4, w)) break;
        }
        headerWord = w;
    }

    const int parsed = ParseHeader(h, w);
    if (parsed != 1) return parsed;
    return ReadFrameData(h);
}

// Parses header word `w` into `h` and computes the frame's data length. Every frame's
// own header counts: its bitrate, padding, protection and channel mode. 1 when the frame
// can be read, 0 (error 5 recorded) when the header is unusable.
int InputStream::ParseHeader(FrameHeader &h, uint32_t w) {
    if (firstHeaderWord == 0) {
        firstHeaderWord = w;
        firstFrameOffset = m_position - 4;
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
        engine->SetError(ERR_Stream);
        return 0;
    }
    h.samplingIndex = sampling + (h.mpeg25 ? 6 : 3 * h.lsf);
    h.hasCrc = 1 - int32_t((w >> 16) & 1);
    h.padding = int32_t((w >> 9) & 1);
    h.mode = int32_t((w >> 6) & 3);
    h.modeExt = int32_t((w >> 4) & 3);
    h.channelCount = h.mode == 3 ? 1 : 2;
    lastHeaderWord = w;
    m_lastParseOk = false;

    const int32_t kbps =
        (h.layer >= 1 && h.layer <= 3) ? BitrateTable[h.lsf][h.layer - 1][h.bitrateIndex] : 0;
    const int32_t bytes = int32_t(FrameBytesOf(w));
    if (h.bitrateIndex == 0 || h.layer == 4 || kbps == 0 || bytes == 0) {
        // Free format, the reserved bitrate, layer bits 00, or a frame longer than a slot.
        engine->SetError(ERR_Stream);
        return 0;
    }

    switch (h.layer) {
    case 1:
        h.jsBound = h.mode == 1 ? 4 * h.modeExt + 4 : 32;
        break;
    case 2:
        SelectLayer2Table(h);
        h.jsBound = h.mode == 1 ? 4 * h.modeExt + 4 : h.sbLimit;
        break;
    default:
        sideInfoLength = SideInfoBytes(w);
        break;
    }
    frameDataLength = bytes - 4;
    m_lastParseOk = true;
    Publish(h);
    return 1;
}

int InputStream::ReadFrameData(FrameHeader &) {
    prevDataLength = dataLength;
    previousFrame = currentFrame;
    currentFrame = SlotStart(slot);
    slot = 1 - slot;
    dataLength = uint32_t(frameDataLength);
    const uint32_t got = ReadBytes(currentFrame, dataLength);
    if (got == 0 && dataLength != 0) return -2;
    if (got < dataLength) std::memset(currentFrame + got, 0, dataLength - got);
    bitOffset = 0;
    bytePointer = currentFrame;
    return 1;
}

// One word: valid, layer, lsf, sampling, bitrate, mode, padding and the data length.
void InputStream::Publish(const FrameHeader &h) {
    const uint32_t word = 1u | uint32_t(h.layer & 3) << 1 | uint32_t(h.lsf & 1) << 3 |
                          uint32_t(h.samplingIndex & 15) << 4 |
                          uint32_t(h.bitrateIndex & 15) << 8 | uint32_t(h.mode & 3) << 12 |
                          uint32_t(h.padding & 1) << 14 |
                          uint32_t(frameDataLength & 0xFFFF) << 16;
    m_published.store(word, std::memory_order_release);
}

StreamInfo InputStream::Info() const {
    const uint32_t word = m_published.load(std::memory_order_acquire);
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

StreamInfo InputStream::InfoOf(const FrameHeader &h) const {
    StreamInfo info = Info();
    info.layer = h.layer;
    info.lsf = h.lsf;
    info.samplingIndex = h.samplingIndex;
    info.bitrateIndex = h.bitrateIndex;
    info.mode = h.mode;
    info.padding = h.padding;
    info.frameDataLength = frameDataLength;
    return info;
}

// The audio frames of the file, known once the stream is found.
uint32_t InputStream::FrameCount(const StreamInfo &info) const {
    if (!info.valid) return 0;
    return m_frameTotal.load(std::memory_order_relaxed);
}

uint32_t InputStream::LengthMs(const StreamInfo &info) const {
    if (!info.valid || info.samplingIndex > 8) return 0;
    const uint64_t samples = uint64_t(FrameCount(info)) * SamplesPerFrame(info.layer, info.lsf);
    return uint32_t(samples * 1000 / FrequencyTable[info.samplingIndex]);
}

uint32_t InputStream::PositionMs(const StreamInfo &info, uint32_t frameCounter) const {
    if (!info.valid || info.samplingIndex > 8) return 0;
    const uint64_t samples = uint64_t(frameCounter) * SamplesPerFrame(info.layer, info.lsf);
    return uint32_t(samples * 1000 / FrequencyTable[info.samplingIndex]);
}

uint32_t InputStream::Bitrate(const StreamInfo &info) {
    if (!info.valid || info.layer < 1 || info.layer > 3) return 0;
    return uint32_t(BitrateTable[info.lsf][info.layer - 1][info.bitrateIndex]) * 1000;
}

uint32_t InputStream::FrameCount(const FrameHeader &h) const { return FrameCount(InfoOf(h)); }
uint32_t InputStream::LengthMs(const FrameHeader &h) const { return LengthMs(InfoOf(h)); }
uint32_t InputStream::PositionMs(const FrameHeader &h, const EngineState &e) const {
    return PositionMs(InfoOf(h), e.frameCounter.load());
}
uint32_t InputStream::Bitrate(const FrameHeader &h) const { return Bitrate(InfoOf(h)); }

// Layer III: puts the bytes that the bit reservoir of the frame just read refers to in
// front of its main data, as its decoding would, so the frames after it find theirs.
void InputStream::PrimeReservoir(const FrameHeader &h) {
    const uint8_t *side = currentFrame + (h.hasCrc ? 2 : 0);
    const int mainDataBegin = h.lsf ? side[0] : (side[0] << 1) | (side[1] >> 7);
    RestoreReservoir(mainDataBegin);
    bytePointer = currentFrame;
    bitOffset = 0;
}

bool InputStream::SeekMs(FrameHeader &h, uint32_t ms) {
    const StreamInfo info = InfoOf(h);
    if (!info.valid || !engine || m_streamKey == 0) return false;
    const uint64_t frameSamples = SamplesPerFrame(info.layer, info.lsf);
    const uint64_t target = uint64_t(ms) * FrequencyTable[info.samplingIndex] /
                            (frameSamples * 1000);
    if (target == 0) return false;
    if (!m_indexBuilt) BuildFrameIndex();
    const uint64_t count = m_frameOffsets.size();
    if (target >= count) return false;

    // Layer III frames take main data from the frames before them (up to 511 bytes back):
    // the frames whose main data the target's successor may reach are read first and
    // their reservoirs restored, so the frame played next decodes as in a continuous
    // playback.
    uint64_t first = target;
    if (info.layer == 3) {
        const uint32_t sideInfo = info.lsf ? 19 : 34;
        auto mainBytes = [&](uint64_t f) {
            const uint64_t end = f + 1 < count ? m_frameOffsets[f + 1] : audioEnd;
            const uint64_t bytes = end - m_frameOffsets[f];
            return bytes > 4 + sideInfo ? uint32_t(bytes - 4 - sideInfo) : 0u;
        };
        uint32_t reach = mainBytes(first);
        while (first > 0 && reach < kReservoirReach && target - first < 64) reach += mainBytes(--first);
    }

    RestartAt(m_frameOffsets[first]);
    for (uint64_t f = first; f <= target; ++f) {
        int r = 0;
        do {
            r = ReadFrame(h);
        } while (r == 0 && !AtEndOfFile());
        if (r != 1) {
            engine->frameCounter.store(uint32_t(f));
            return false;
        }
        if (h.layer == 3) PrimeReservoir(h);
    }
    engine->frameCounter.store(uint32_t(target + 1));
    return true;
}

}  // namespace taramil
