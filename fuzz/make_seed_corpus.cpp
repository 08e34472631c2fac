// make_seed_corpus: cuts the seed corpus of the fuzz targets out of the conformance
// streams. Every seed is a few frames of one stream, cut at the frame offsets the
// engine's own index finds, alone or with what files carry around their frames: ID3v2,
// ID3v1, APEv2 and RIFF headers, junk, damage, a cut-off end, a Xing, Info or VBRI frame,
// a change of sampling frequency. The tags and header frames are made here; only the
// frames come from the streams. Nothing of it is kept in the project.
//
//   make_seed_corpus [--only TARGET] VECTORS_DIR OUT_DIR
//
// writes OUT_DIR/frame_reader, OUT_DIR/layer3, OUT_DIR/layer12 and OUT_DIR/exports in the
// input layouts of the targets (see decoder_fuzz_driver.h and export_calls.h). Exit 77
// when VECTORS_DIR holds no streams (the caller skips), 2 on a usage or write error.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder_fuzz_driver.h"
#include "export_calls.h"
#include "input/input_stream.h"

namespace {

namespace fs = std::filesystem;
using namespace taramil;
using Bytes = std::vector<uint8_t>;

constexpr int kSkip = 77;

Bytes ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutBe32(Bytes &out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void PutLe32(Bytes &out, uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
}

void PutLe16(Bytes &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutText(Bytes &out, const char *text) { out.insert(out.end(), text, text + std::strlen(text)); }

// `text` in a field of `width` bytes, zero-filled.
void PutField(Bytes &out, const char *text, size_t width) {
    const size_t n = std::min(width, std::strlen(text));
    out.insert(out.end(), text, text + n);
    out.insert(out.end(), width - n, 0);
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ------------------------------------------------------------------ tags made here

void PutSyncSafe(Bytes &out, uint32_t v) {
    for (int s = 21; s >= 0; s -= 7) out.push_back(uint8_t((v >> s) & 0x7F));
}

// An ID3v2.3 tag with a title frame, or an ID3v2.4 tag with a footer.
Bytes Id3v2(bool withFooter) {
    Bytes frame;
    PutText(frame, "TIT2");
    PutBe32(frame, 11);
    frame.insert(frame.end(), {0, 0, 0});
    PutText(frame, "Seed title");
    Bytes tag;
    PutText(tag, "ID3");
    tag.insert(tag.end(), {uint8_t(withFooter ? 4 : 3), 0, uint8_t(withFooter ? 0x10 : 0)});
    PutSyncSafe(tag, uint32_t(frame.size()));
    tag = tag + frame;
    if (withFooter) {
        PutText(tag, "3DI");
        tag.insert(tag.end(), {4, 0, 0x10});
        PutSyncSafe(tag, uint32_t(frame.size()));
    }
    return tag;
}

// An ID3v1 tag; `full` fills every field to its last byte (no terminator of its own).
Bytes Id3v1(bool full) {
    Bytes tag;
    PutText(tag, "TAG");
    const std::string fill(30, 'x');
    PutField(tag, full ? fill.c_str() : "Seed title", 30);
    PutField(tag, full ? fill.c_str() : "Seed artist", 30);
    PutField(tag, full ? fill.c_str() : "Seed album", 30);
    PutField(tag, "2024", 4);
    PutField(tag, full ? fill.c_str() : "comment", 30);
    tag.push_back(full ? 0xFF : 12);
    return tag;
}

// An APEv2 tag with a header, one item and the footer.
Bytes Ape() {
    Bytes item;
    PutLe32(item, 4);
    PutLe32(item, 0);
    PutText(item, "Title");
    item.push_back(0);
    PutText(item, "Seed");
    auto part = [&](bool header) {
        Bytes p;
        PutText(p, "APETAGEX");
        PutLe32(p, 2000);
        PutLe32(p, uint32_t(item.size() + 32));
        PutLe32(p, 1);
        PutLe32(p, 0x80000000u | (header ? 0x20000000u : 0));
        p.insert(p.end(), 8, 0);
        return p;
    };
    return part(true) + item + part(false);
}

// The 72-byte RIFF/WAVE header of MPEG audio in a WAV file (format 0x55), or of
// uncompressed PCM (format 1: no MPEG stream at all).
Bytes Riff(uint32_t dataBytes, uint16_t format) {
    Bytes h;
    PutText(h, "RIFF");
    PutLe32(h, 64 + dataBytes);
    PutText(h, "WAVEfmt ");
    PutLe32(h, 32);
    PutLe16(h, format);
    PutLe16(h, 2);
    PutLe32(h, 44100);
    PutLe32(h, 16000);
    PutLe16(h, 1);
    PutLe16(h, 0);
    PutLe16(h, 14);
    h.insert(h.end(), 14, 0);
    PutText(h, "data");
    PutLe32(h, dataBytes);
    return h;
}

// Bytes that are not frames: sync bytes, header words of `word`'s stream that no frame
// confirms, and noise.
Bytes Junk(uint32_t word, size_t size) {
    Bytes junk;
    uint32_t x = 0x12345678u;
    while (junk.size() < size) {
        x = x * 1664525u + 1013904223u;
        const uint32_t kind = x >> 28;
        if (kind == 0) PutBe32(junk, word);
        else if (kind == 1) junk.push_back(0xFF);
        else junk.push_back(uint8_t(x >> 20));
    }
    junk.resize(size);
    return junk;
}

// ------------------------------------------------------------------ streams

struct Stream {
    std::string name;
    Bytes bytes;
    std::vector<uint64_t> offsets;  // audio frames
    uint64_t audioEnd = 0;
    Bytes headerFrame;              // a Xing, Info or VBRI frame in front, if any
    int layer = 0;
    int samplingIndex = 0;

    size_t Frames() const { return offsets.size(); }
    uint32_t Word(size_t k) const { return Be32(&bytes[offsets[k]]); }
    Bytes Frame(size_t k) const {
        const uint64_t end = k + 1 < offsets.size() ? offsets[k + 1] : audioEnd;
        return Bytes(bytes.begin() + offsets[k], bytes.begin() + long(end));
    }
    // Frames [first, first + count), as many as there are.
    Bytes Cut(size_t first, size_t count) const {
        Bytes out;
        for (size_t k = first; k < std::min(first + count, Frames()); ++k) out = out + Frame(k);
        return out;
    }
};

bool Load(const fs::path &path, Stream &s) {
    s.name = path.stem().string();
    s.bytes = ReadAll(path);
    auto in = InputStream::FromMemory(s.bytes);
    if (!in) return false;
    FrameHeader h;
    ReadResult r;
    while ((r = in->ReadFrame(h)) != ReadResult::kFrame)
        if (IsEnd(r) || in->reader.AtEndOfFile()) return false;
    s.layer = h.layer;
    s.samplingIndex = h.samplingIndex;
    if (!in->reader.IndexFrames(std::chrono::seconds(30))) return false;
    s.offsets = in->reader.FrameOffsets();
    s.audioEnd = in->reader.AudioEnd();
    const uint64_t first = in->reader.FirstFrameOffset();
    if (in->reader.Vbr().kind != VbrHeader::kNone) {
        for (uint64_t p = first; p-- > in->reader.AudioStart() && first - p <= 2400;) {
            if (p + 4 <= s.bytes.size() && p + FrameBytesOf(Be32(&s.bytes[p])) == first) {
                s.headerFrame.assign(s.bytes.begin() + long(p), s.bytes.begin() + long(first));
                break;
            }
        }
    }
    return s.Frames() >= 1;
}

// A Layer III frame with header word `word` that carries a Xing or Info header (with
// frame count, byte count, table of contents, quality and a LAME tag) or a VBRI header,
// describing `frames` frames of `bytes` bytes.
Bytes HeaderFrame(uint32_t word, const char *kind, uint32_t frames, uint32_t bytes) {
    Bytes f;
    PutBe32(f, word);
    f.resize(FrameBytesOf(word), 0);
    const bool lsf = ((word >> 19) & 1u) == 0;
    const bool mono = ((word >> 6) & 3u) == 3;
    const size_t side = (lsf ? (mono ? 9 : 17) : (mono ? 17 : 32)) + (((word >> 16) & 1u) ? 0 : 2);
    Bytes h;
    if (std::strcmp(kind, "VBRI") == 0) {
        PutText(h, "VBRI");
        h.insert(h.end(), {0, 1, 0x04, 0x40, 0, 75});
        PutBe32(h, bytes);
        PutBe32(h, frames);
        h.insert(h.end(), {0, 4, 0, 1, 0, 2, 0, 1});
        for (int k = 0; k < 4; ++k) h.insert(h.end(), {0, uint8_t(10 + k)});
        f.resize(std::max(f.size(), 36 + h.size()));
        std::copy(h.begin(), h.end(), f.begin() + 36);
        return f;
    }
    PutText(h, kind);
    PutBe32(h, 0x0F);
    PutBe32(h, frames);
    PutBe32(h, bytes);
    for (int k = 0; k < 100; ++k) h.push_back(uint8_t(k * 255 / 100));
    PutBe32(h, 57);
    PutText(h, "LAME3.100");
    h.insert(h.end(), 12, 0);
    h.insert(h.end(), {0x24, 0x01, 0x20});  // delay 576, padding 288
    if (4 + side + h.size() > f.size()) h.resize(f.size() - 4 - side);
    std::copy(h.begin(), h.end(), f.begin() + long(4 + side));
    return f;
}

// The frame data of frames [first, first + count) fitted to `word`'s frame length, for
// the framed input layout: each frame's bytes after its header, cut or zero-filled.
Bytes FramedBodies(const Stream &s, uint32_t word, size_t first, size_t count) {
    const size_t length = FrameBytesOf(word) - 4;
    Bytes out;
    for (size_t k = first; k < std::min(first + count, s.Frames()); ++k) {
        Bytes body = s.Frame(k);
        body.erase(body.begin(), body.begin() + 4);
        body.resize(length, 0);
        out = out + body;
    }
    return out;
}

// ------------------------------------------------------------------ output

class Corpus {
public:
    Corpus(fs::path out, std::string only) : m_out(std::move(out)), m_only(std::move(only)) {}

    bool Wants(const char *target) const { return m_only.empty() || m_only == target; }

    void Add(const char *target, const std::string &name, const Bytes &bytes) {
        if (!Wants(target) || bytes.empty()) return;
        const fs::path folder = m_out / target;
        fs::create_directories(folder);
        std::ofstream f(folder / name, std::ios::binary);
        f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
            m_failed = true;
        }
        ++m_count;
    }
    size_t Count() const { return m_count; }
    bool Failed() const { return m_failed; }

private:
    fs::path m_out;
    std::string m_only;
    size_t m_count = 0;
    bool m_failed = false;
};

// The seeds of the frame reader target (and of the decoding library's, which takes the
// same files): files as players meet them.
void FrameReaderSeeds(Corpus &c, const Stream &s, const char *t = "frame_reader") {
    const size_t mid = s.Frames() / 2;
    c.Add(t, s.name + "-plain", s.Cut(0, 4));
    c.Add(t, s.name + "-middle", s.Cut(mid, 4));
    c.Add(t, s.name + "-id3", Id3v2(false) + s.Cut(0, 3) + Id3v1(false));
    c.Add(t, s.name + "-id3-footer-full", Id3v2(true) + s.Cut(0, 3) + Id3v1(true) + Id3v2(true));
    c.Add(t, s.name + "-ape", s.Cut(0, 3) + Id3v1(false) + Ape());
    c.Add(t, s.name + "-ape-first", s.Cut(0, 3) + Ape() + Id3v1(false));
    const Bytes three = s.Cut(0, 3);
    c.Add(t, s.name + "-riff", Riff(uint32_t(three.size()), 0x55) + three);
    c.Add(t, s.name + "-junk", Junk(s.Word(0), 300) + s.Cut(0, 3));
    Bytes cut = s.Cut(0, 4);
    cut.resize(cut.size() - s.Frame(std::min<size_t>(3, s.Frames() - 1)).size() / 2);
    c.Add(t, s.name + "-cut-off", cut);
    // Damage: a header that lost its sync, and a frame whose data is partly gone.
    if (s.Frames() >= 6) {
        Bytes damaged = s.Cut(0, 6);
        const size_t second = s.Frame(0).size() + s.Frame(1).size();
        damaged[second] = 0x7F;
        const size_t third = second + s.Frame(2).size();
        damaged.erase(damaged.begin() + long(third) + 4, damaged.begin() + long(third) + 20);
        c.Add(t, s.name + "-damaged", damaged);
    }
    if (!s.headerFrame.empty())
        c.Add(t, s.name + "-header-frame", s.headerFrame + s.Cut(0, 3) + Id3v1(false));
    if (s.layer == 3) {
        const Bytes four = s.Cut(0, 4);
        const uint32_t w = s.Word(0);
        c.Add(t, s.name + "-xing", HeaderFrame(w, "Xing", 4, uint32_t(four.size())) + four);
        c.Add(t, s.name + "-info", HeaderFrame(w, "Info", 4, uint32_t(four.size())) + four);
        c.Add(t, s.name + "-vbri", HeaderFrame(w, "VBRI", 4, uint32_t(four.size())) + four);
        c.Add(t, s.name + "-xing-overcount", HeaderFrame(w, "Xing", 1000000, 1) + four);
        c.Add(t, s.name + "-xing-alone", HeaderFrame(w, "Xing", 0, 0));
    }
}

// The seeds of a decoder target: the stream as it stands (from its start and from its
// middle, where the bit reservoir points into frames that are not there), and framed.
void DecoderSeeds(Corpus &c, const char *t, const Stream &s) {
    const size_t mid = s.Frames() / 2;
    c.Add(t, s.name + "-start", Bytes{0} + s.Cut(0, 4));
    c.Add(t, s.name + "-middle", Bytes{0} + s.Cut(mid, 4));
    c.Add(t, s.name + "-loud-eq", Bytes{uint8_t(fuzz::kOptionEqualizer | 6)} + s.Cut(0, 3));
    const uint32_t w = s.Word(mid);
    Bytes framed{fuzz::kOptionFramed, uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
    c.Add(t, s.name + "-framed", framed + FramedBodies(s, w, mid, 4));
}

// A call sequence of the exports target in front of a file.
Bytes Calls(std::initializer_list<std::pair<fuzz::ExportCall, uint8_t>> calls, const Bytes &file) {
    Bytes out{uint8_t(calls.size())};
    for (const auto &[call, arg] : calls) out.insert(out.end(), {uint8_t(call), arg});
    return out + file;
}

void ExportSeeds(Corpus &c, const Stream &s) {
    using enum fuzz::ExportCall;
    const char *t = "exports";
    const Bytes file = Id3v2(false) + s.Cut(0, 8) + Id3v1(false);
    const uint8_t wav = fuzz::kArgOutputWaveFile, theFile = fuzz::kArgTheFile;
    c.Add(t, s.name + "-play-to-end",
          Calls({{kSetOutputMode, wav}, {kSetWavFilename, theFile}, {kOpen, 0}, {kGetters, 0},
                 {kPlay, 0}, {kWaitForEnd, 0}, {kGetters, 1}, {kStop, 0}, {kClose, 0}},
                file));
    c.Add(t, s.name + "-pause-seek",
          Calls({{kSetOutputMode, wav}, {kSetWavFilename, theFile}, {kOpen, 0}, {kPlay, 0},
                 {kPause, 0}, {kSeek, 3}, {kGetters, 2}, {kResume, 0}, {kSeek, 10}, {kSleep, 1},
                 {kStop, 0}, {kPlay, 0}, {kClose, 0}},
                file));
    c.Add(t, s.name + "-settings",
          Calls({{kSetAudioBuffersize, 5}, {kSetScaleFactor, 5}, {kSetEqualizer, 1},
                 {kSetEqualizerValue, 4}, {kSetCallback, 3}, {kOpen, 0}, {kPlay, 0},
                 {kWaitForEnd, 0}, {kGetters, 3}, {kClose, 0}, {kDeinit, 0}, {kGetters, 4},
                 {kInit, 0}, {kOpen, 0}, {kPlay, 0}, {kDeinit, 0}},
                file));
    c.Add(t, s.name + "-modes",
          Calls({{kSetInputMode, 4}, {kGetters, 5}, {kOpen, 0}, {kSetInputMode, 1},
                 {kSetInputFilename, 1}, {kOpen, 0}, {kGetters, 6}, {kClose, 0},
                 {kSetInputFilename, theFile}, {kOpen, 0}, {kPlay, 0}, {kStop, 0}, {kClose, 0}},
                file));
}

}  // namespace

int main(int argc, char **argv) {
    std::string only;
    int a = 1;
    if (a + 1 < argc && std::strcmp(argv[a], "--only") == 0) {
        only = argv[a + 1];
        a += 2;
    }
    if (argc - a != 2) {
        std::fprintf(stderr, "usage: %s [--only TARGET] VECTORS_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    const fs::path vectors(argv[a]);
    std::vector<fs::path> paths;
    std::error_code error;
    for (const fs::path &folder : {vectors, vectors / "extra"}) {
        if (!fs::is_directory(folder, error)) continue;
        for (const fs::directory_entry &e : fs::directory_iterator(folder, error))
            if (e.path().extension() == ".bit" || e.path().extension() == ".mp3") paths.push_back(e.path());
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty()) {
        std::printf("no streams in %s: no seeds\n", vectors.c_str());
        return kSkip;
    }

    std::vector<Stream> streams;
    for (const fs::path &p : paths) {
        Stream s;
        if (Load(p, s)) streams.push_back(std::move(s));
        else std::fprintf(stderr, "%s: no frames to cut\n", p.c_str());
    }

    Corpus corpus(argv[a + 1], only);
    for (const Stream &s : streams) {
        FrameReaderSeeds(corpus, s);
        FrameReaderSeeds(corpus, s, "decoder_api");
        FrameReaderSeeds(corpus, s, "tag_reader");
        DecoderSeeds(corpus, s.layer == 3 ? "layer3" : "layer12", s);
    }
    // Files of different sampling frequencies joined: the stream goes on at the new rate.
    for (size_t i = 0; i + 1 < streams.size(); ++i) {
        const Stream &x = streams[i];
        for (size_t j = i + 1; j < streams.size(); ++j) {
            const Stream &y = streams[j];
            if (x.layer != y.layer || x.samplingIndex == y.samplingIndex) continue;
            const Bytes joined = x.Cut(0, 3) + y.Cut(0, 3);
            corpus.Add("frame_reader", x.name + "-then-" + y.name, joined);
            corpus.Add(x.layer == 3 ? "layer3" : "layer12", x.name + "-then-" + y.name,
                       Bytes{0} + joined);
            break;
        }
    }
    // The exports target: one stream of each layer and version.
    for (const Stream &s : streams) {
        static const char *const kChosen[] = {"l1-fl4", "l2-fl13", "l3-si", "M2L3_compl24",
                                              "m25_8k_mono", "vbr_v2_id3v2"};
        if (std::find_if(std::begin(kChosen), std::end(kChosen),
                         [&](const char *n) { return s.name == n; }) != std::end(kChosen))
            ExportSeeds(corpus, s);
    }
    if (corpus.Failed()) return 2;
    std::printf("%zu seeds from %zu streams in %s\n", corpus.Count(), streams.size(), argv[a + 1]);
    return 0;
}
