// The input file, its ID3v1 tag, the frame slots and the frame reader.
#include "input/input_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "api/engine_state.h"
#include "layer12/layer12_tables.h"

namespace taramil {

namespace {

constexpr uint32_t kSyncMask = 0xFFE00000u;
// Resynchronisation compares everything but the padding bit and the low eight bits
// (mode, mode extension, copyright, original, emphasis).
constexpr uint32_t kMatchMask = 0xFFFFFD00u;
constexpr uint32_t kRiffWord = 0x52494646u;  // "RIFF"
constexpr uint32_t kRiffSkip = 68;           // rest of a 72-byte RIFF/WAVE header
constexpr uint32_t kId3Word = 0x494433u;     // "ID3" in the top three bytes
constexpr uint32_t kFirstSearchBytes = 4096; // searched for the first header

bool HasSync(uint32_t w) { return (w & kSyncMask) == kSyncMask; }

}  // namespace

InputStream::InputStream(EngineState *e) : engine(e) {
    tag = m_tagRecord;
    currentFrame = previousFrame = SlotStart(0) + kInitialFrameOffset;
    bytePointer = currentFrame;

    const char *name = engine ? engine->inputFilename : nullptr;
    if (name == nullptr || (file = std::fopen(name, "rb")) == nullptr) {
        if (engine) engine->SetError(ERR_Stream);
        return;
    }
    struct stat st {};
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory or a device opens for reading but holds no frames.
        std::fclose(file);
        file = nullptr;
        engine->SetError(ERR_Stream);
        return;
    }
    fileSize = uint32_t(std::min<uint64_t>(uint64_t(st.st_size),
                                           std::numeric_limits<uint32_t>::max()));
    isOpen = true;

    // The ID3v1 tag sits in the last 128 bytes; byte 127 (genre) is not read.
    bool tagRead = false;
    if (st.st_size >= 128 && fseeko(file, -128, SEEK_END) == 0)
        tagRead = std::fread(m_tagRecord, 1, 127, file) == 127;
    if (!tagRead) {
        engine->SetError(ERR_Stream);
        std::memset(m_tagRecord, 0, sizeof m_tagRecord);
    }
    hasTag = tagRead && std::memcmp(m_tagRecord, "TAG", 3) == 0;
    SetPosition(0);
}

InputStream::~InputStream() {
    if (isOpen && file) std::fclose(file);
}

bool InputStream::SetPosition(uint64_t offset) {
    if (!file) return false;
    if (fseeko(file, off_t(offset), SEEK_SET) != 0) return false;
    m_position = offset;
    return true;
}

bool InputStream::AtEndOfFile() const {
    return file == nullptr || std::feof(file) || std::ferror(file);
}

int InputStream::ReadByte() {
    if (!file) return kReadFailed;
    const int c = std::getc(file);
    if (c == EOF) return std::ferror(file) ? kReadFailed : kNoByte;
    ++m_position;
    return c;
}

uint32_t InputStream::ReadBytes(uint8_t *to, uint32_t count) {
    if (!file || count == 0) return 0;
    const size_t got = std::fread(to, 1, count, file);
    m_position += got;
    return uint32_t(got);
}

bool InputStream::ReadWord32(uint32_t &word) {
    uint8_t b[4];
    if (ReadBytes(b, 4) != 4) return false;
    word = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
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
    if (file) std::clearerr(file);
    if (engine) engine->frameCounter.store(0);
}

void InputStream::RestartAtFirstFrame() {
    SetPosition(firstHeaderWord != 0 ? firstFrameOffset : 0);
    if (file) std::clearerr(file);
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

// Skips a RIFF/WAVE header or an ID3v2 tag in front of the first frame and reads the
// word after it. 1 when the next word is in `w`.
int InputStream::SkipTagInFront(uint32_t &w, bool riff) {
    if (riff) {
        uint8_t skip[kRiffSkip];
        const uint32_t got = ReadBytes(skip, kRiffSkip);
        if (got == 0) return -2;
        if (got < kRiffSkip) return 0;
    } else {
        // "ID3", version (2 bytes), flags, size as four 7-bit digits.
        uint8_t rest[6];
        const uint32_t got = ReadBytes(rest, 6);
        if (got == 0) return -2;
        if (got < 6) return 0;
        if ((rest[2] | rest[3] | rest[4] | rest[5]) & 0x80) {
            // Not a tag after all: search on from the bytes after it.
            w = (uint32_t(rest[2]) << 24) | (uint32_t(rest[3]) << 16) |
                (uint32_t(rest[4]) << 8) | rest[5];
            return 1;
        }
        uint64_t size = (uint32_t(rest[2]) << 21) | (uint32_t(rest[3]) << 14) |
                        (uint32_t(rest[4]) << 7) | rest[5];
        if (rest[1] & 0x10) size += 10;  // footer
        const uint64_t target = m_position + size;
        if (target >= fileSize) {
            SetPosition(fileSize);
            return -2;
        }
        if (!SetPosition(target)) return 0;
    }
    return ReadWord32(w) ? 1 : 0;
}

// Looks for the first header of the stream in the next 4096 bytes, shifting one byte
// in at a time, so a header at any offset is found (a search in whole-word steps would
// pass over a header that does not start at a multiple of 4 and could take a false
// one inside the audio data instead). 1 when `w` holds a valid header.
int InputStream::SearchFirstHeader(uint32_t &w) {
    for (uint32_t i = 0; i < kFirstSearchBytes; ++i) {
        const int b = ReadByte();
        if (b == kNoByte) return -2;
        if (b == kReadFailed) return 0;
        w = (w << 8) | uint32_t(b);
        if (IsValidHeader(w)) return 1;
    }
    return 0;
}

int InputStream::ReadFrame(FrameHeader &h) {
    uint32_t w = 0;
    if (!ReadWord32(w)) return 0;

    for (;;) {
        headerWord = w;
        if (w == lastHeaderWord && w != 0 && m_lastParseOk) {
            // The same header word again: every field and the data length still hold.
            h.changed = 0;
            return ReadFrameData(h);
        }
        h.changed = 1;

        if (firstHeaderWord == 0 && !IsValidHeader(w)) {
            if (w == kRiffWord || (w >> 8) == kId3Word) {
                const int r = SkipTagInFront(w, w == kRiffWord);
                if (r != 1) return r;
                continue;
            }
            const int r = SearchFirstHeader(w);
            if (r != 1) return r;
            headerWord = w;
        }

        if (!HasSync(w)) {
            // Lost synchronisation: shift bytes in until the word matches the first or
            // the last accepted header (no byte limit; ends at the end of the file).
            bool searchAgain = false;
            for (;;) {
                const int b = ReadByte();
                if (b == kNoByte) return -2;
                if (b == kReadFailed) return 0;
                w = (w << 8) | uint32_t(b);
                if (lastHeaderWord == 0) {
                    searchAgain = true;
                    break;
                }
                if (((w ^ lastHeaderWord) & kMatchMask) == 0 ||
                    ((w ^ firstHeaderWord) & kMatchMask) == 0)
                    break;
            }
            headerWord = w;
            if (searchAgain) continue;
        }

        const int parsed = ParseHeader(h, w);
        if (parsed != 1) return parsed;
        return ReadFrameData(h);
    }
}

// Parses header word `w` into `h` and computes the frame's data length. 1 when the
// frame can be read, 0 (error 5 recorded) when the header is unusable.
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
    if (lastHeaderWord == 0) {
        // The first header describes the stream: layer, bitrate, rate and CRC flag.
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
    }
    if (h.mpeg25) h.bitrateIndex = int32_t((w >> 12) & 15);
    h.padding = int32_t((w >> 9) & 1);
    h.mode = int32_t((w >> 6) & 3);
    h.modeExt = int32_t((w >> 4) & 3);
    h.channelCount = h.mode == 3 ? 1 : 2;
    lastHeaderWord = w;
    m_lastParseOk = false;

    const int32_t rate = int32_t(FrequencyTable[h.samplingIndex]);
    const int32_t kbps =
        (h.layer >= 1 && h.layer <= 3) ? BitrateTable[h.lsf][h.layer - 1][h.bitrateIndex] : 0;
    if (h.bitrateIndex == 0 || h.layer == 4 || kbps == 0) {
        // Free format, the reserved bitrate, or layer bits 00.
        engine->SetError(ERR_Stream);
        return 0;
    }

    int32_t length = 0;
    switch (h.layer) {
    case 1:
        h.jsBound = h.mode == 1 ? 4 * h.modeExt + 4 : 32;
        length = (kbps * 12000 / rate + h.padding) * 4 - 4;
        break;
    case 2:
        SelectLayer2Table(h);
        h.jsBound = h.mode == 1 ? 4 * h.modeExt + 4 : h.sbLimit;
        length = kbps * 144000 / rate + h.padding - 4;
        break;
    default:
        sideInfoLength = (h.lsf ? (h.channelCount == 1 ? 9 : 17)
                                : (h.channelCount == 1 ? 17 : 32)) +
                         (h.hasCrc ? 2 : 0);
        length = kbps * 144000 / (rate << h.lsf) + h.padding - 4;
        break;
    }
    if (length < 0 || length > int32_t(kFrameSlotSize)) {
        engine->SetError(ERR_Stream);
        return 0;
    }
    frameDataLength = length;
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

// An estimate: the file size over the current frame's unpadded length plus one.
uint32_t InputStream::FrameCount(const StreamInfo &info) const {
    if (!info.valid) return 0;
    const uint32_t divisor = uint32_t(info.frameDataLength + 5 - info.padding);
    return fileSize / divisor;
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

bool InputStream::SeekMs(FrameHeader &h, uint32_t ms) {
    const StreamInfo info = InfoOf(h);
    if (!info.valid || !engine) return false;
    const uint64_t frameSamples = SamplesPerFrame(info.layer, info.lsf);
    const uint64_t target = uint64_t(ms) * FrequencyTable[info.samplingIndex] /
                            (frameSamples * 1000);
    if (target == 0 || target >= FrameCount(info)) return false;

    // Walk the frames themselves, so the target is the frame that really starts there
    // whatever the padding, junk or lost frames on the way. Forward from where the
    // reader stands, otherwise from the first frame.
    uint32_t counter = engine->frameCounter.load();
    if (target < counter || (counter == 0 && m_position != firstFrameOffset)) {
        RestartAtFirstFrame();
        counter = 0;
    }
    while (counter <= target) {
        const int r = ReadFrame(h);
        if (r == 1) {
            ++counter;
        } else if (r == -2 || AtEndOfFile()) {
            engine->frameCounter.store(counter);
            return false;
        }
    }
    engine->frameCounter.store(counter);
    return true;
}

}  // namespace taramil
