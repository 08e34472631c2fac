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
