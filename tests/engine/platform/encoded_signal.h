// Test material for what a listener hears: a signal cut into parts and encoded by lame
// at test time, the samples of a WAV file, the encoder's delay and padding from a LAME
// tag, and a recorder that keeps every byte SDL's disk driver plays into a FIFO.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_test_support.h"
#include "taramil2.h"

namespace taramil::test {

inline bool HaveLame() { return std::system("command -v lame >/dev/null 2>&1") == 0; }

// A stereo signal that never has both channels at zero: two tones and a slow sweep, so a
// lost, repeated or shifted sample shows at any join.
inline std::vector<int16_t> Signal(uint32_t rate, uint32_t frames, uint32_t from) {
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(from + i) / rate;
        pcm[2 * i] = int16_t(std::lround(9000 * std::sin(2 * M_PI * 440 * t + 0.3) +
                                         3000 * std::sin(2 * M_PI * (100 + 400 * t) * t)));
        pcm[2 * i + 1] = int16_t(std::lround(9000 * std::sin(2 * M_PI * 660 * t + 1.1) + 1500));
    }
    return pcm;
}

inline void WriteWav(const std::string &path, uint32_t rate, const std::vector<int16_t> &pcm) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    const uint32_t bytes = uint32_t(pcm.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char *>(pcm.data()), std::streamsize(bytes));
}

// The data chunk of a RIFF WAVE file.
inline std::vector<uint8_t> WavData(const std::string &path) {
    const std::vector<uint8_t> file = ReadAll(path);
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size = 0;
        std::memcpy(&size, &file[at + 4], 4);
        if (std::memcmp(&file[at], "data", 4) == 0) {
            const size_t end = std::min(file.size(), at + 8 + size_t(size));
            return {file.begin() + long(at + 8), file.begin() + long(end)};
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// The encoder's delay and padding from the LAME tag behind a Xing or Info header.
struct LameFigures {
    int delay = -1;
    int padding = -1;
};
inline LameFigures ReadLameTag(const std::string &mp3) {
    const std::vector<uint8_t> bytes = ReadAll(mp3);
    LameFigures figures;
    for (size_t at = 0; at + 160 < bytes.size() && at < 4096; ++at) {
        if (std::memcmp(&bytes[at], "Xing", 4) != 0 && std::memcmp(&bytes[at], "Info", 4) != 0)
            continue;
        const uint32_t flags = uint32_t(bytes[at + 7]);
        size_t lame = at + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) +
                      (flags & 8 ? 4 : 0);
        if (lame + 24 > bytes.size()) break;
        // Version text (9), revision and method, low-pass, ReplayGain (8), flags, ABR rate,
        // then the two 12-bit counts.
        const uint8_t *p = &bytes[lame + 21];
        figures.delay = p[0] << 4 | p[1] >> 4;
        figures.padding = (p[1] & 0x0F) << 8 | p[2];
        break;
    }
    return figures;
}

// Every sample the engine decodes of `mp3`, played through the exports into the WAV file
// `wav` (with an engine the caller has made).
inline std::vector<uint8_t> EveryDecodedSample(const std::string &mp3, const std::string &wav) {
    MPEG_SetInputFilename(mp3.c_str());
    MPEG_SetWAVFilename(wav.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    EXPECT_EQ(MPEG_Open(), 0) << mp3;
    EXPECT_EQ(MPEG_Play(), 0) << mp3;
    const auto start = Clock::now();
    while (!MPEG_GetEndOfStream() && MsSince(start) < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    MPEG_Stop();
    MPEG_Close();
    return WavData(wav);
}

// The 16-bit stereo samples a listener hears of a decode with `lame`'s figures: the
// encoder's delay (plus the 529 samples of the synthesis' own delay) in front and its
// padding (less those 529) at the end left out. Empty when the figures leave nothing.
inline std::vector<uint8_t> WithoutDelayAndPadding(const std::vector<uint8_t> &decoded,
                                                   const LameFigures &lame) {
    const size_t front = size_t(std::max(0, lame.delay) + 529) * 4;
    const size_t back = size_t(std::max(0, lame.padding - 529)) * 4;
    if (decoded.size() <= front + back) return {};
    return {decoded.begin() + long(front), decoded.end() - long(back)};
}

// Keeps every byte the disk driver writes into a FIFO, across any number of device opens
// (a plain file would start anew with each open).
class FifoRecorder {
public:
    explicit FifoRecorder(const std::string &path) : m_path(path) {
        ::unlink(path.c_str());
        if (::mkfifo(path.c_str(), 0600) != 0) return;
        // Read and write: the FIFO never reads as ended between two writers.
        m_fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (m_fd >= 0) m_thread = std::thread([this] { Run(); });
    }
    ~FifoRecorder() {
        Finish();
        ::unlink(m_path.c_str());
    }
    bool Ok() const { return m_fd >= 0; }
    // Bytes recorded so far (on any thread).
    size_t Size() const { return m_size.load(); }
    // What was recorded; stops the reader after draining what is in the FIFO.
    const std::vector<uint8_t> &Finish() {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
        }
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        return m_bytes;
    }

private:
    void Run() {
        uint8_t buffer[65536];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready > 0) {
                const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
                if (n > 0) {
                    m_bytes.insert(m_bytes.end(), buffer, buffer + n);
                    m_size.store(m_bytes.size());
                }
                continue;
            }
            if (m_stop) return;
        }
    }
    std::string m_path;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::vector<uint8_t> m_bytes;
    std::atomic<size_t> m_size{0};
};


}  // namespace taramil::test
