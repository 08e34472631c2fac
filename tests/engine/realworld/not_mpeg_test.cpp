// Files that are not MPEG audio, named .mp3: a JPEG, a PNG, a WAV file, a text file and
// 1 MB of random bytes. None opens a stream (error 5), and playing it anyway writes no
// samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "realworld_support.h"

namespace {

using realworld::Bytes;

void PutBe16(Bytes &b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// A baseline JPEG: SOI, APP0 (JFIF), APP2 (a colour profile), a comment, quantisation
// and Huffman tables, a frame header, a scan of entropy-coded bytes (every 0xFF
// followed by a stuffed 0x00) and EOI. APP2 and COM markers look like frame headers.
Bytes Jpeg() {
    Bytes j = {0xFF, 0xD8};
    auto segment = [&](uint8_t marker, const Bytes &body) {
        j.push_back(0xFF);
        j.push_back(marker);
        PutBe16(j, uint16_t(body.size() + 2));
        fixture::Append(j, body);
    };
    segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    Bytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
    fixture::Append(icc, fixture::RandomBytes(3000, 31));
    segment(0xE2, icc);
    segment(0xFE, {'m', 'a', 'd', 'e', ' ', 'f', 'o', 'r', ' ', 'a', ' ', 't', 'e', 's', 't'});
    Bytes dqt = {0};
    for (int i = 0; i < 64; ++i) dqt.push_back(uint8_t(1 + i % 50));
    segment(0xDB, dqt);
    segment(0xC0, {8, 0, 64, 0, 64, 3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
    Bytes dht = {0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    segment(0xC4, dht);
    segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});
    for (uint8_t b : fixture::RandomBytes(40000, 32)) {
        j.push_back(b);
        if (b == 0xFF) j.push_back(0);
    }
    j.push_back(0xFF);
    j.push_back(0xD9);
    return j;
}

uint32_t Crc32(const Bytes &b, size_t from, size_t to) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < to; ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A PNG: signature, IHDR, one IDAT of compressed-looking bytes, IEND, each with its CRC.
Bytes Png() {
    Bytes p = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char *type, const Bytes &data) {
        const uint32_t n = uint32_t(data.size());
        p.insert(p.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        const size_t start = p.size();
        p.insert(p.end(), type, type + 4);
        fixture::Append(p, data);
        const uint32_t crc = Crc32(p, start, p.size());
        p.insert(p.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    };
    chunk("IHDR", {0, 0, 1, 0, 0, 0, 1, 0, 8, 6, 0, 0, 0});
    Bytes idat = {0x78, 0x9C};
    fixture::Append(idat, fixture::RandomBytes(60000, 33));
    chunk("IDAT", idat);
    chunk("IEND", {});
    return p;
}

// One second of a 440 Hz tone, 16-bit stereo PCM at 44.1 kHz.
Bytes Wav() {
    const uint32_t frames = 44100, dataBytes = frames * 4;
    Bytes w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
               16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
               'd', 'a', 't', 'a', 0, 0, 0, 0};
    fixture::PutLe32(w, 4, 36 + dataBytes);
    fixture::PutLe32(w, 40, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * i / 44100.0)));
        for (int ch = 0; ch < 2; ++ch) {
            w.push_back(uint8_t(uint16_t(v)));
            w.push_back(uint8_t(uint16_t(v) >> 8));
        }
    }
    return w;
}

Bytes Text() {
    Bytes t;
    const char *line = "Track 01 - notes for the mix, version 3; levels -6 dB, fade at 3:45.\n";
    while (t.size() < 20000) t.insert(t.end(), line, line + std::strlen(line));
    return t;
}

TEST(RealWorldNotMpeg, PicturesSoundTextAndNoiseDoNotOpen) {
    fixture::TempDir dir;
    const std::string wav = dir.Path("out.wav");
    const struct {
        const char *name;
        Bytes bytes;
    } files[] = {
        {"picture.jpg.mp3", Jpeg()},
        {"picture.png.mp3", Png()},
        {"sound.wav.mp3", Wav()},
        {"notes.txt.mp3", Text()},
        {"noise.mp3", fixture::RandomBytes(1 << 20, 34)},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.Write(f.name, f.bytes);
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(path.c_str());
        MPEG_SetWAVFilename(wav.c_str());
        MPEG_SetOutputMode(OP_WaveFile);
        EXPECT_EQ(MPEG_Open(), 0);
        EXPECT_EQ(MPEG_LastError(), ERR_Stream);
        EXPECT_EQ(MPEG_GetLength(), -1);
        EXPECT_EQ(MPEG_LastError(), ERR_Stream);
        EXPECT_EQ(MPEG_GetBitrate(), -1);
        MPEG_LastError();
        ASSERT_EQ(MPEG_Play(), 0);
        EXPECT_TRUE(realworld::WaitForEnd(std::chrono::seconds(30)));
        EXPECT_EQ(MPEG_GetPosition(), -1);  // no frame was ever read
        EXPECT_EQ(MPEG_Stop(), 0);
        EXPECT_EQ(MPEG_Close(), 0);
        MPEG_Deinit();
        const auto out = fixture::CheckWav(wav, 44100);
        ASSERT_TRUE(out.ok) << out.problem;
        EXPECT_EQ(out.dataBytes, 0u);
    }
}

}  // namespace
