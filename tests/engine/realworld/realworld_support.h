// Helpers for files as people have them: splitting a stream into its frames, making a
// variable-bitrate stream from a constant one that decodes to the same samples, and
// playing a file through the exports (whole, or with a seek right after the start).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"

namespace realworld {

using fixture::Bytes;
using fixture::FrameParams;

inline uint32_t Be32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The header fields of a frame that starts with header word `w`.
inline FrameParams ParamsOf(uint32_t w) {
    FrameParams f;
    f.version = int((w >> 19) & 3);
    f.layer = 4 - int((w >> 17) & 3);
    f.crc = ((w >> 16) & 1) == 0;
    f.bitrateIndex = int((w >> 12) & 15);
    f.samplingBits = int((w >> 10) & 3);
    f.padding = int((w >> 9) & 1);
    f.mode = int((w >> 6) & 3);
    f.modeExt = int((w >> 4) & 3);
    return f;
}

inline bool LooksLikeHeader(uint32_t w) {
    return (w & 0xFFE00000u) == 0xFFE00000u && ((w >> 19) & 3) != 1 && ((w >> 17) & 3) != 0 &&
           ((w >> 12) & 15) != 0 && ((w >> 12) & 15) != 15 && ((w >> 10) & 3) != 3;
}

// A clean stream file taken apart: an ID3v2 tag in front is passed over, then frame
// after frame as long as headers follow one another; a Xing or Info frame is left out.
inline std::vector<Bytes> SplitFrames(const Bytes &file) {
    size_t at = 0;
    if (file.size() >= 10 && std::memcmp(file.data(), "ID3", 3) == 0)
        at = 10 + (size_t(file[6]) << 21 | size_t(file[7]) << 14 | size_t(file[8]) << 7 | file[9]);
    std::vector<Bytes> frames;
    while (at + 4 <= file.size() && LooksLikeHeader(Be32(file, at))) {
        const FrameParams f = ParamsOf(Be32(file, at));
        const size_t bytes = size_t(fixture::FrameBytes(f));
        if (at + bytes > file.size()) break;  // a frame cut short at the end
        Bytes frame(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + bytes));
        const size_t xing = size_t(4 + fixture::SideInfoBytes(f));
        const bool header = f.layer == 3 && frames.empty() && xing + 4 <= frame.size() &&
                            (std::memcmp(frame.data() + xing, "Xing", 4) == 0 ||
                             std::memcmp(frame.data() + xing, "Info", 4) == 0);
        if (!header) frames.push_back(std::move(frame));
        at += bytes;
    }
    return frames;
}

// Layer III side information of a frame: where its main data begins (bytes back from
// its own main-data area) and how many bits of main data it uses.
struct MainData {
    int begin = 0;
    int bits = 0;
};

inline MainData MainDataOf(const Bytes &frame) {
    const FrameParams f = ParamsOf(Be32(frame, 0));
    size_t bit = size_t(32 + (f.crc ? 16 : 0));
    auto take = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((frame[bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    };
    const int channels = f.mode == 3 ? 1 : 2;
    MainData m;
    if (fixture::Lsf(f)) {
        m.begin = int(take(8));
        take(channels == 1 ? 1 : 2);
        for (int ch = 0; ch < channels; ++ch) {
            m.bits += int(take(12));
            take(63 - 12);
        }
    } else {
        m.begin = int(take(9));
        take(channels == 1 ? 5 : 3);
        take(4 * channels);
        for (int gr = 0; gr < 2; ++gr)
            for (int ch = 0; ch < channels; ++ch) {
                m.bits += int(take(12));
                take(59 - 12);
            }
    }
    return m;
}

// A variable-bitrate version of a Layer III stream that decodes to the same samples:
// frames whose own main data ends inside their own frame get a higher bitrate, the
// extra bytes going right after that main data. Nothing after them moves relative to
// the frames that refer back to it, so every frame finds its main data as before.
inline std::vector<Bytes> MakeVariableBitrate(const std::vector<Bytes> &frames) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Bytes &frame = frames[i];
        const FrameParams f = ParamsOf(Be32(frame, 0));
        const MainData m = MainDataOf(frame);
        const int mainArea = int(frame.size()) - 4 - fixture::SideInfoBytes(f);
        const int end = -m.begin + (m.bits + 7) / 8;  // where its main data ends, in its area
        FrameParams bigger = f;
        bigger.bitrateIndex = std::min(14, f.bitrateIndex + 1 + int(i % 4));
        if (i % 5 == 4 || end < 0 || end > mainArea || bigger.bitrateIndex == f.bitrateIndex ||
            fixture::FrameBytes(bigger) <= int(frame.size())) {
            out.push_back(frame);
            continue;
        }
        Bytes grown = frame;
        const uint32_t w = fixture::HeaderWord(bigger);
        for (int k = 0; k < 4; ++k) grown[size_t(k)] = uint8_t(w >> (24 - 8 * k));
        const size_t at = size_t(4 + fixture::SideInfoBytes(f) + end);
        grown.insert(grown.begin() + std::ptrdiff_t(at),
                     size_t(fixture::FrameBytes(bigger)) - frame.size(), uint8_t(0));
        out.push_back(std::move(grown));
    }
    return out;
}

inline Bytes Join(const std::vector<Bytes> &frames) {
    Bytes out;
    for (const Bytes &f : frames) fixture::Append(out, f);
    return out;
}

// A whole file played through the exports into a WAV file.
struct Played {
    bool ok = false;
    std::string problem;
    int openError = 0;
    int rate = 0;
    int lengthMs = -1;
    int bitrate = -1;
    Bytes pcm;  // 16-bit stereo
};

inline bool WaitForEnd(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!MPEG_GetEndOfStream()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline Played PlayWhole(const std::string &in, const std::string &wav) {
    Played p;
    if (!MPEG_Init()) {
        p.problem = "no engine";
        return p;
    }
    MPEG_SetInputFilename(in.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    MPEG_Open();
    p.openError = MPEG_LastError();
    p.rate = MPEG_GetFrequency();
    p.lengthMs = MPEG_GetLength();
    p.bitrate = MPEG_GetBitrate();
    MPEG_LastError();
    if (MPEG_Play() != 0) {
        p.problem = "play refused";
    } else if (!WaitForEnd(std::chrono::seconds(120))) {
        p.problem = "no end of stream";
    }
    MPEG_Stop();
    MPEG_Close();
    MPEG_Deinit();
    if (!p.problem.empty()) return p;
    const auto out = fixture::CheckWav(wav, uint32_t(p.rate > 0 ? p.rate : 44100));
    if (!out.ok) {
        p.problem = "WAV file: " + out.problem;
        return p;
    }
    p.pcm = out.pcm;
    p.ok = true;
    return p;
}

// Largest difference between two runs of 16-bit samples of equal length.
inline int MaxDifference(const uint8_t *a, const uint8_t *b, size_t bytes) {
    int most = 0;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const int x = int16_t(uint16_t(a[i] | a[i + 1] << 8));
        const int y = int16_t(uint16_t(b[i] | b[i + 1] << 8));
        most = std::max(most, std::abs(x - y));
    }
    return most;
}

// A seek right after the start of a playback. The WAV file then holds the frames
// decoded before the seek, exactly as in the whole playback, then the frames from the
// one the seek chose to the end. The frame it landed on is the one (nearest to `wanted`)
// for which both parts agree with the whole playback: the part before bit for bit, the
// part after once the filterbanks' history from before the seek has passed (the first
// granule's overlap, then 16 time slots of synthesis: 1088 samples, one frame of 1152
// or two of 576), to within the synthesis's rounding.
struct Seeked {
    bool ok = false;
    std::string problem;
    bool moved = false;
    int positionMs = -1;    // reported right after the seek
    int landed = -1;        // frame played first after the seek
    size_t junction = 0;    // byte offset in `pcm` where the frames after the seek begin
    int warmup = 1;         // frames after the seek that still carry the earlier history
    Bytes pcm;
};

inline int WarmupFrames(int samplesPerFrame) { return (576 + 512 + samplesPerFrame - 1) / samplesPerFrame; }

inline Seeked PlayAndSeek(const std::string &in, const std::string &wav, uint32_t ms,
                          const Bytes &whole, int samplesPerFrame, int wanted) {
    Seeked s;
    const size_t frameBytes = size_t(samplesPerFrame) * 4;
    const int frames = int(whole.size() / frameBytes);
    const int warmup = WarmupFrames(samplesPerFrame);
    // A short file decodes into the WAV file in a few milliseconds: on a busy machine the
    // host may not get to its seek before the end, so it tries a few times.
    for (int attempt = 0; attempt < 10; ++attempt) {
        s = Seeked{};
        s.warmup = warmup;
        if (!MPEG_Init()) {
            s.problem = "no engine";
            return s;
        }
        MPEG_SetInputFilename(in.c_str());
        MPEG_SetWAVFilename(wav.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        MPEG_Open();
        const int rate = MPEG_GetFrequency();
        MPEG_LastError();
        if (MPEG_Play() != 0) {
            MPEG_Deinit();
            s.problem = "play refused";
            return s;
        }
        s.moved = MPEG_Seek(ms);
        s.positionMs = MPEG_GetPosition();
        const bool ended = WaitForEnd(std::chrono::seconds(120));
        MPEG_Stop();
        MPEG_Close();
        MPEG_Deinit();
        if (!ended) {
            s.problem = "no end of stream";
            return s;
        }
        const auto out = fixture::CheckWav(wav, uint32_t(rate));
        if (!out.ok) {
            s.problem = "WAV file: " + out.problem;
            return s;
        }
        s.pcm = out.pcm;
        if (s.pcm == whole) continue;  // the playback ended before the seek: once more
        const int got = int(s.pcm.size() / frameBytes);
        for (int d : {0, -1, 1, -2, 2, -3, 3, -4, 4}) {
            const int landed = wanted + d;
            const int before = got - (frames - landed);
            if (landed < 0 || landed >= frames || before < 0 || before > got) continue;
            const size_t head = size_t(before) * frameBytes;
            if (std::memcmp(s.pcm.data(), whole.data(), head) != 0) continue;
            const size_t tail = size_t(std::max(0, frames - landed - warmup)) * frameBytes;
            if (MaxDifference(s.pcm.data() + head + size_t(warmup) * frameBytes,
                              whole.data() + size_t(landed + warmup) * frameBytes, tail) > 2)
                continue;
            s.landed = landed;
            s.junction = head;
            s.ok = s.moved;
            if (!s.moved) s.problem = "the seek was refused";
            return s;
        }
        s.problem = "no frame near the one wanted explains the samples after the seek";
        return s;
    }
    s.problem = "the playback always ended before the seek";
    return s;
}

}  // namespace realworld
