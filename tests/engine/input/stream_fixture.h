// A test fixture that opens bytes built by the test as the engine's input file and reads
// its frames back by the markers the frame builders write after each header.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/engine_state.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "mpeg_fixture.h"

namespace fixture {

class StreamTest : public ::testing::Test {
protected:
    // Opens `bytes` as the engine's input file.
    std::unique_ptr<taramil::InputStream> Open(const Bytes &bytes) {
        m_path = m_dir.Write("in.mp3", bytes);
        engine.inputFilename = m_path.c_str();
        engine.lastError = ERR_None;
        h = taramil::FrameHeader{};
        return std::make_unique<taramil::InputStream>(&engine);
    }
    // The 32-bit marker `offset` bytes into the current frame's data.
    static uint32_t Marker(const taramil::InputStream &s, int offset = 0) {
        const uint8_t *p = s.currentFrame + offset;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // Reads every frame; the markers of the frames read.
    std::vector<uint32_t> ReadAll(taramil::InputStream &s) {
        std::vector<uint32_t> markers;
        for (int guard = 0; guard < 100000; ++guard) {
            const int r = s.ReadFrame(h);
            if (r == 1) markers.push_back(Marker(s));
            else if (r == -2 || s.AtEndOfFile()) break;
        }
        return markers;
    }

    taramil::EngineState engine;
    taramil::FrameHeader h;
    TempDir m_dir;
    std::string m_path;
};

}  // namespace fixture
