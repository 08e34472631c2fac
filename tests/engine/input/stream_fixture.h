// A test fixture that opens bytes built by the test as an input stream (from memory, or
// from a file where the file itself matters) and reads its frames back by the markers
// the frame builders write after each header.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "input/frame_header.h"
#include "input/frame_reader.h"
#include "input/input_stream.h"
#include "mpeg_fixture.h"

namespace fixture {

class StreamTest : public ::testing::Test {
protected:
    // Opens `bytes` as a stream over memory; the bytes live as long as the test.
    std::unique_ptr<taramil::InputStream> Open(const Bytes &bytes) {
        const Bytes &kept = m_kept.emplace_back(bytes);
        h = taramil::FrameHeader{};
        frameCounter = 0;
        streamErrors = 0;
        return taramil::InputStream::FromMemory(kept);
    }
    // Opens `bytes` written to a file.
    std::unique_ptr<taramil::InputStream> OpenAsFile(const Bytes &bytes) {
        m_path = m_dir.Write("in.mp3", bytes);
        h = taramil::FrameHeader{};
        frameCounter = 0;
        streamErrors = 0;
        taramil::platform::FileError error;
        return taramil::InputStream::OpenFile(m_path.c_str(), error);
    }
    // The 32-bit marker `offset` bytes into the current frame's data.
    static uint32_t Marker(const taramil::InputStream &s, int offset = 0) {
        const uint8_t *p = s.bits.currentFrame + offset;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // Reads every frame; the markers of the frames read.
    std::vector<uint32_t> ReadAll(taramil::InputStream &s) {
        std::vector<uint32_t> markers;
        for (int guard = 0; guard < 100000; ++guard) {
            const taramil::ReadResult r = s.ReadFrame(h);
            if (taramil::IsStreamError(r)) ++streamErrors;
            if (r == taramil::ReadResult::kFrame) markers.push_back(Marker(s));
            else if (taramil::IsEnd(r) || s.reader.AtEndOfFile()) break;
        }
        return markers;
    }
    // Reads one frame: true when one was read. Stream errors are counted.
    bool Read(taramil::InputStream &s, taramil::FrameHeader &header) {
        const taramil::ReadResult r = s.ReadFrame(header);
        if (taramil::IsStreamError(r)) ++streamErrors;
        return r == taramil::ReadResult::kFrame;
    }
    // The frames of the stream as the engine counts them (the index, unless a header
    // frame's count is believed).
    static uint32_t FrameCount(taramil::InputStream &s) {
        if (!s.reader.FrameCountKnown()) Index(s);
        return s.reader.FrameCount(s.reader.Info());
    }
    static void Index(taramil::InputStream &s) { s.reader.IndexFrames(std::chrono::minutes(1)); }
    static uint32_t LengthMs(const taramil::InputStream &s) {
        return s.reader.LengthMs(s.reader.Info());
    }
    uint32_t PositionMs(const taramil::InputStream &s) const {
        return taramil::FrameReader::PositionMs(s.reader.Info(), frameCounter);
    }
    bool Seek(taramil::InputStream &s, uint32_t ms) { return s.SeekMs(h, ms, frameCounter); }

    taramil::FrameHeader h;
    uint32_t frameCounter = 0;  // frames read from the start, as the engine keeps it
    int streamErrors = 0;       // reads that reported a stream error since the open
    TempDir m_dir;
    std::string m_path;

private:
    std::list<Bytes> m_kept;
};

}  // namespace fixture
