// Small MPEG audio fixtures built in the tests: header words, frames of silence (all
// allocations or side information zero, which every layer decodes to silence), whole
// streams, ID3v1 tags, and temporary files to hold them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<uint8_t>;

struct FrameParams {
    int version = 3;       // header bits 19-20: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 2;         // 1..3 (written as 4 - layer)
    int bitrateIndex = 10;
    int samplingBits = 0;  // 0..2 (3 is reserved)
    int padding = 0;
    int mode = 0;          // 0 stereo, 1 joint, 2 dual, 3 single channel
    int modeExt = 0;
    bool crc = false;
};

inline uint32_t HeaderWord(const FrameParams &f) {
    return 0xFFE00000u | uint32_t(f.version & 3) << 19 | uint32_t((4 - f.layer) & 3) << 17 |
           uint32_t(f.crc ? 0 : 1) << 16 | uint32_t(f.bitrateIndex & 15) << 12 |
           uint32_t(f.samplingBits & 3) << 10 | uint32_t(f.padding & 1) << 9 |
           uint32_t(f.mode & 3) << 6 | uint32_t(f.modeExt & 3) << 4;
}

inline int Lsf(const FrameParams &f) { return f.version == 3 ? 0 : 1; }

inline int Rate(const FrameParams &f) {
    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000},
                                    {11025, 12000, 8000}};
    const int row = f.version == 3 ? 0 : f.version == 2 ? 1 : 2;
    return rates[row][f.samplingBits];
}

inline int Kbps(const FrameParams &f) {
    static const int table[2][3][16] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
    return table[Lsf(f)][f.layer - 1][f.bitrateIndex];
}

// Whole frame length in bytes, header included.
inline int FrameBytes(const FrameParams &f) {
    const int kbps = Kbps(f), rate = Rate(f);
    switch (f.layer) {
    case 1: return (kbps * 12000 / rate + f.padding) * 4;
    case 2: return kbps * 144000 / rate + f.padding;
    default: return kbps * 144000 / (rate << Lsf(f)) + f.padding;
    }
}

inline int SamplesPerFrame(const FrameParams &f) {
    return f.layer == 1 ? 384 : (f.layer == 3 && Lsf(f)) ? 576 : 1152;
}

// A frame of silence. `marker`, when not negative, is written as a 32-bit big-endian
// number right after the header (and CRC word) to recognise the frame in tests that
// do not decode it.
inline Bytes Frame(const FrameParams &f, int64_t marker = -1) {
    Bytes out(size_t(std::max(FrameBytes(f), 8)), 0);
    const uint32_t w = HeaderWord(f);
    for (int i = 0; i < 4; ++i) out[size_t(i)] = uint8_t(w >> (24 - 8 * i));
    if (marker >= 0) {
        const size_t at = f.crc ? 6 : 4;
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(uint32_t(marker) >> (24 - 8 * i));
    }
    return out;
}

// `count` frames; every `padEvery`-th frame (1-based) padded when padEvery > 0.
inline Bytes Stream(FrameParams f, int count, int padEvery = 0, bool markers = false) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        f.padding = (padEvery > 0 && (i + 1) % padEvery == 0) ? 1 : 0;
        const Bytes frame = Frame(f, markers ? i : -1);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// A Layer I stereo frame (no CRC) that is not silent: subband 0 of both channels carries
// 15-bit samples at the largest scale factor, every other subband is off.
inline Bytes LoudLayer1Frame(FrameParams f) {
    f.layer = 1;
    f.mode = 0;
    f.crc = false;
    Bytes out = Frame(f);
    size_t bit = 32;
    auto put = [&](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i, ++bit)
            if ((value >> i) & 1) out[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    };
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < 2; ++ch) put(sb == 0 ? 14 : 0, 4);  // allocation
    put(0, 6);  // scale factor index 0 (the largest), both channels
    put(0, 6);
    for (int s = 0; s < 12; ++s) {
        const uint32_t code = (s % 2) ? 0x7000 : 0x0FFF;  // a square wave
        put(code, 15);
        put(code, 15);
    }
    return out;
}

inline Bytes Id3v1(const std::string &title, const std::string &artist = "",
                   const std::string &album = "", const std::string &year = "",
                   const std::string &comment = "") {
    Bytes tag(128, 0);
    auto put = [&](size_t at, size_t width, const std::string &s) {
        for (size_t i = 0; i < width && i < s.size(); ++i) tag[at + i] = uint8_t(s[i]);
    };
    put(0, 3, "TAG");
    put(3, 30, title);
    put(33, 30, artist);
    put(63, 30, album);
    put(93, 4, year);
    put(97, 30, comment);
    tag[127] = 12;
    return tag;
}

inline void Append(Bytes &to, const Bytes &more) { to.insert(to.end(), more.begin(), more.end()); }

// The front of a RIFF/WAVE file of `bytes` bytes in all: the RIFF and format chunk ids
// and the format tag (1 = PCM, 0x55 = MPEG audio), zeros elsewhere.
inline Bytes RiffWave(size_t bytes, uint16_t format) {
    Bytes b(bytes, 0);
    std::memcpy(b.data(), "RIFF", 4);
    std::memcpy(b.data() + 8, "WAVEfmt ", 8);
    b[20] = uint8_t(format);
    b[21] = uint8_t(format >> 8);
    return b;
}

inline Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto &b : out) b = uint8_t(gen());
    return out;
}

inline void PutBe32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
inline void PutLe32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Bytes like a compressed picture: random, with a frame header of the given stream
// planted every 997 bytes (false headers that no frame follows).
inline Bytes PictureLike(size_t n, uint32_t falseHeader, uint32_t seed) {
    Bytes out = RandomBytes(n, seed);
    for (size_t at = 13; at + 4 <= out.size(); at += 997) PutBe32(out, at, falseHeader);
    return out;
}

// An ID3v2 tag: the 10-byte header ("ID3", version, flags, size as four 7-bit digits),
// `body` (which counts into the size), and for version 4 with the footer flag (0x10) a
// 10-byte footer ("3DI") that does not.
inline Bytes Id3v2(const Bytes &body, int version = 3, uint8_t flags = 0) {
    const uint32_t size = uint32_t(body.size());
    Bytes out = {'I', 'D', '3', uint8_t(version), 0, flags, uint8_t((size >> 21) & 0x7F),
                 uint8_t((size >> 14) & 0x7F), uint8_t((size >> 7) & 0x7F), uint8_t(size & 0x7F)};
    Append(out, body);
    if (version >= 4 && (flags & 0x10)) {
        Bytes footer(out.begin(), out.begin() + 10);
        footer[0] = '3';
        footer[1] = 'D';
        footer[2] = 'I';
        Append(out, footer);
    }
    return out;
}

// An APEv2 tag with one text item: optional 32-byte header, the item, the 32-byte footer.
inline Bytes ApeTag(bool withHeader, const std::string &key = "Title",
                    const std::string &value = "A title in an APE tag") {
    Bytes item(8, 0);
    PutLe32(item, 0, uint32_t(value.size()));
    item.insert(item.end(), key.begin(), key.end());
    item.push_back(0);
    item.insert(item.end(), value.begin(), value.end());
    auto frame = [&](bool isHeader) {
        Bytes f = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        f.resize(32, 0);
        PutLe32(f, 8, 2000);
        PutLe32(f, 12, uint32_t(item.size() + 32));  // items and footer
        PutLe32(f, 16, 1);
        PutLe32(f, 20, (withHeader ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0));
        return f;
    };
    Bytes out;
    if (withHeader) Append(out, frame(true));
    Append(out, item);
    Append(out, frame(false));
    return out;
}

// Bytes of Layer III side information, CRC word included.
inline int SideInfoBytes(const FrameParams &f) {
    const bool mono = f.mode == 3;
    return (Lsf(f) ? (mono ? 9 : 17) : (mono ? 17 : 32)) + (f.crc ? 2 : 0);
}

// What a Xing/Info or VBRI frame written by XingFrame or VbriFrame says.
struct VbrFields {
    uint32_t frames = 0;  // audio frames after this frame
    uint32_t bytes = 0;   // bytes of all frames, this one included
    bool withFrames = true;
    int delay = -1;       // LAME tag fields, written when not negative
    int padding = -1;
};

// A silent Layer III frame that holds a "Xing" (or "Info") header right after its side
// information: flags, frame count, byte count, a 100-entry table and a quality word,
// then optionally a LAME tag with the encoder delay and padding.
inline Bytes XingFrame(const FrameParams &f, const VbrFields &v, const char *id = "Xing") {
    Bytes out = Frame(f);
    size_t at = size_t(4 + SideInfoBytes(f));
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(id[i]);
    PutBe32(out, at + 4, (v.withFrames ? 1u : 0u) | 2u | 4u | 8u);
    at += 8;
    if (v.withFrames) {
        PutBe32(out, at, v.frames);
        at += 4;
    }
    PutBe32(out, at, v.bytes);
    at += 4;
    for (int i = 0; i < 100; ++i) out[at + size_t(i)] = uint8_t(i * 256 / 100);
    at += 100;
    PutBe32(out, at, 50);
    at += 4;
    if (v.delay >= 0 && at + 36 <= out.size()) {
        const char *name = "LAME3.100";
        for (int i = 0; i < 9; ++i) out[at + size_t(i)] = uint8_t(name[i]);
        out[at + 21] = uint8_t(v.delay >> 4);
        out[at + 22] = uint8_t(((v.delay & 15) << 4) | ((v.padding >> 8) & 15));
        out[at + 23] = uint8_t(v.padding);
    }
    return out;
}

// A silent Layer III frame with a "VBRI" header 32 bytes after the frame header.
inline Bytes VbriFrame(const FrameParams &f, const VbrFields &v) {
    Bytes out = Frame(f);
    const size_t at = 36;
    const Bytes head = {'V', 'B', 'R', 'I', 0, 1, 0x02, 0x40, 0, 75};  // version, delay, quality
    std::copy(head.begin(), head.end(), out.begin() + std::ptrdiff_t(at));
    PutBe32(out, at + 10, v.bytes);
    PutBe32(out, at + 14, v.frames);
    out[at + 19] = 0;  // no table entries
    out[at + 21] = 1;  // scale
    out[at + 23] = 2;  // entry size
    return out;
}

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "taramil-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string Path(const std::string &name) const { return (m_path / name).string(); }
    std::string Write(const std::string &name, const Bytes &bytes) const {
        const std::string path = Path(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

private:
    std::filesystem::path m_path;
};

inline Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline uint32_t Le32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
inline uint16_t Le16(const Bytes &b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A WAV file as the engine writes it, checked field by field.
struct WavCheck {
    bool ok = false;
    std::string problem;
    uint32_t rate = 0;
    uint32_t dataBytes = 0;
    Bytes pcm;
};

inline WavCheck CheckWav(const std::string &path, uint32_t expectRate) {
    WavCheck w;
    const Bytes b = ReadFile(path);
    auto fail = [&](const std::string &why) {
        w.problem = why;
        return w;
    };
    if (b.size() < 46) return fail("shorter than its 46-byte header");
    if (std::string(b.begin(), b.begin() + 4) != "RIFF") return fail("no RIFF");
    if (Le32(b, 4) != b.size() - 8) return fail("RIFF size is not file length - 8");
    if (std::string(b.begin() + 8, b.begin() + 12) != "WAVE") return fail("no WAVE");
    if (std::string(b.begin() + 12, b.begin() + 16) != "fmt ") return fail("no fmt chunk");
    if (Le32(b, 16) != 18) return fail("fmt size is not 18");
    if (Le16(b, 20) != 1) return fail("format tag is not PCM");
    if (Le16(b, 22) != 2) return fail("channels is not 2");
    w.rate = Le32(b, 24);
    if (w.rate != expectRate) return fail("rate " + std::to_string(w.rate));
    if (Le32(b, 28) != 4 * expectRate) return fail("bytes per second");
    if (Le16(b, 32) != 4) return fail("block align");
    if (Le16(b, 34) != 16) return fail("bits per sample");
    if (Le16(b, 36) != 0) return fail("extra format size");
    if (std::string(b.begin() + 38, b.begin() + 42) != "data") return fail("no data chunk");
    w.dataBytes = Le32(b, 42);
    if (w.dataBytes != b.size() - 46) return fail("data size is not file length - 46");
    if (w.dataBytes % 4 != 0) return fail("data is not whole sample frames");
    w.pcm.assign(b.begin() + 46, b.end());
    w.ok = true;
    return w;
}

}  // namespace fixture
