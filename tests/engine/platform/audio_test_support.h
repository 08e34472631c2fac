// Helpers shared by the sound-device tests: choosing SDL's audio driver, reading what the
// disk driver played, and building recognisable PCM.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace taramil::test {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// SDL reads these when the audio subsystem starts, which happens again whenever no
// device is open, so each test picks its own driver before opening anything.
inline void UseDummyDriver() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
inline void UseMissingDriver() { setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1); }

// The disk driver writes everything it plays to `file`, paced in real time.
inline void UseDiskDriver(const std::string &file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY");
}

inline std::string TempPath(const std::string &name) {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = std::string(info->test_suite_name()) + "_" + info->name();
    for (char &c : unique) {
        if (c == '/') c = '_';
    }
    return (std::filesystem::temp_directory_path() /
            ("taramil_" + unique + "_" + std::to_string(getpid()) + "_" + name))
        .string();
}

inline std::vector<uint8_t> ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// 16-bit stereo frames whose samples count up from `first` (left) and down (right), so
// any lost, repeated or reordered frame shows. Never zero, so never mistaken for silence.
inline std::vector<uint8_t> CountingPcm(uint32_t frames, uint32_t first) {
    std::vector<uint8_t> pcm(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint16_t left = static_cast<uint16_t>(((first + i) % 32000) + 1);
        const uint16_t right = static_cast<uint16_t>(0x8000u | left);
        pcm[i * 4 + 0] = static_cast<uint8_t>(left);
        pcm[i * 4 + 1] = static_cast<uint8_t>(left >> 8);
        pcm[i * 4 + 2] = static_cast<uint8_t>(right);
        pcm[i * 4 + 3] = static_cast<uint8_t>(right >> 8);
    }
    return pcm;
}

// What a device played, with its stretches of silence (whole zero frames) taken out.
inline std::vector<uint8_t> WithoutSilence(const std::vector<uint8_t> &played) {
    std::vector<uint8_t> kept;
    kept.reserve(played.size());
    for (size_t i = 0; i + 4 <= played.size(); i += 4) {
        if (played[i] | played[i + 1] | played[i + 2] | played[i + 3]) {
            kept.insert(kept.end(), played.begin() + static_cast<long>(i),
                        played.begin() + static_cast<long>(i) + 4);
        }
    }
    return kept;
}

}  // namespace taramil::test

namespace taramil::test {

// How the audio a device played lines up with the PCM it should have played: in order,
// nothing lost or repeated, with silence (whole zero frames) allowed in between.
struct PlayedMatch {
    bool complete = false;      // every expected frame played, then only silence
    size_t matchedFrames = 0;   // expected frames played in order before a mismatch
    size_t stoppedAt = 0;       // played frame where the matching stopped
    size_t firstSoundAt = 0;    // played frame of the first non-silent expected frame
    int gaps = 0;               // stretches of silence inserted inside the sound
    size_t firstGapAt = 0;      // played frame where the first such stretch began
    // The expected frame each stretch came before: a join of two files that inserts
    // silence shows as a stretch before the second file's first frame, while a device
    // that ran dry on a loaded machine leaves one anywhere.
    std::vector<size_t> gapsBefore;
};

inline uint32_t FrameAt(const std::vector<uint8_t> &pcm, size_t frame) {
    const uint8_t *p = pcm.data() + frame * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Two stereo frames alike within `tolerance` units in each sample.
inline bool SameFrame(uint32_t a, uint32_t b, int tolerance) {
    if (a == b) return true;
    for (int shift : {0, 16}) {
        const int da = int16_t(uint16_t(a >> shift)) - int16_t(uint16_t(b >> shift));
        if (da > tolerance || da < -tolerance) return false;
    }
    return true;
}

// Matches `played` from frame `playedFrom` against `expected` from frame `expectedFrom`.
// A played silent frame that does not match is taken as inserted silence; matching
// greedily is exact here, since only silence may be skipped and only in `played`.
inline PlayedMatch MatchPlayed(const std::vector<uint8_t> &played,
                               const std::vector<uint8_t> &expected, size_t playedFrom = 0,
                               size_t expectedFrom = 0, int tolerance = 0) {
    const size_t playedFrames = played.size() / 4;
    const size_t expectedFrames = expected.size() / 4;
    size_t firstSound = expectedFrames;
    size_t lastSound = expectedFrames;
    for (size_t e = expectedFrom; e < expectedFrames; ++e) {
        if (FrameAt(expected, e) != 0) {
            if (firstSound == expectedFrames) firstSound = e;
            lastSound = e;
        }
    }
    PlayedMatch match;
    size_t p = playedFrom;
    size_t e = expectedFrom;
    bool inGap = false;
    while (p < playedFrames && e < expectedFrames) {
        const uint32_t frame = FrameAt(played, p);
        if (SameFrame(frame, FrameAt(expected, e), tolerance)) {
            if (e == firstSound) match.firstSoundAt = p;
            if (frame != 0) inGap = false;
            ++p;
            ++e;
        } else if (frame == 0) {
            if (e > firstSound && e <= lastSound && !inGap) {
                if (match.gaps++ == 0) match.firstGapAt = p;
                match.gapsBefore.push_back(e);
                inGap = true;
            }
            ++p;
        } else {
            break;
        }
    }
    match.matchedFrames = e - expectedFrom;
    match.stoppedAt = p;
    bool restSilent = true;
    for (size_t q = p; q < playedFrames && restSilent; ++q) restSilent = FrameAt(played, q) == 0;
    match.complete = e == expectedFrames && restSilent;
    return match;
}

}  // namespace taramil::test
