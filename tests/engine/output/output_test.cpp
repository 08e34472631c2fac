// The WAV file sink, the sink dispatch by output mode, and the staging block's hand-over
// for block sizes that are not a multiple of one time slot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <numeric>

#include "api/engine_state.h"
#include "input/frame_header.h"
#include "layer3/frame_decoder.h"
#include "output/output_buffer.h"
#include "output/wav_file_sink.h"
#include "../input/mpeg_fixture.h"

using namespace taramil;
using fixture::Bytes;

namespace {

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
    return b;
}

TEST(WavFileSink, WritesTheHeaderTheSamplesAndTheSizes) {
    fixture::TempDir dir;
    for (uint32_t rate : {44100u, 48000u, 22050u, 8000u}) {
        SCOPED_TRACE(rate);
        const std::string path = dir.Path("out.wav");
        EngineState engine;
        engine.wavFilename = path.c_str();
        engine.frequency = rate;
        auto sink = WavFileSink::Open(&engine);
        ASSERT_NE(sink, nullptr);
        Bytes all;
        // Blocks larger and smaller than the writer's own buffer, and an odd tail.
        for (size_t n : {16384u, 100000u, 128u, 4096u * 20, 1000u}) {
            const Bytes block = Pattern(n, uint8_t(all.size()));
            EXPECT_EQ(sink->Write(block.data(), uint32_t(n)), int(n));
            fixture::Append(all, block);
        }
        EXPECT_TRUE(sink->Close());
        EXPECT_EQ(engine.lastError.load(), ERR_None);
        const auto wav = fixture::CheckWav(path, rate);
        ASSERT_TRUE(wav.ok) << wav.problem;
        EXPECT_EQ(wav.dataBytes, all.size());
        EXPECT_EQ(wav.pcm, all);
    }
}

TEST(WavFileSink, AnEmptyPlaybackAndAnUnclosedSinkLeaveValidFiles) {
    fixture::TempDir dir;
    const std::string path = dir.Path("out.wav");
    EngineState engine;
    engine.wavFilename = path.c_str();
    {
        auto sink = WavFileSink::Open(&engine);
        ASSERT_NE(sink, nullptr);
    }
    auto wav = fixture::CheckWav(path, 44100);
    ASSERT_TRUE(wav.ok) << wav.problem;
    EXPECT_EQ(wav.dataBytes, 0u);
    EXPECT_EQ(fixture::ReadFile(path).size(), kWavHeaderBytes);

    {
        auto sink = WavFileSink::Open(&engine);  // replaces the file
        const Bytes block = Pattern(16384, 1);
        sink->Write(block.data(), 16384);
    }  // released without Close, as when playback is torn down
    wav = fixture::CheckWav(path, 44100);
    ASSERT_TRUE(wav.ok) << wav.problem;
    EXPECT_EQ(wav.dataBytes, 16384u);
}

TEST(WavFileSink, FilesThatCannotBeCreatedReportAnOutputError) {
    for (const char *path : {"/nonexistent/taramil/out.wav", "/dev/full"}) {
        SCOPED_TRACE(path);
        EngineState engine;
        engine.wavFilename = path;
        EXPECT_EQ(WavFileSink::Open(&engine), nullptr);
        EXPECT_EQ(engine.lastError.load(), ERR_Output);
    }
    EngineState engine;  // no name at all
    EXPECT_EQ(WavFileSink::Open(&engine), nullptr);
    EXPECT_EQ(engine.lastError.load(), ERR_Output);
}

TEST(WavFileSink, AFailedWriteDropsTheBlockAndKeepsAValidFile) {
    fixture::TempDir dir;
    const std::string path = dir.Path("out.wav");
    EngineState engine;
    engine.wavFilename = path.c_str();
    auto sink = WavFileSink::Open(&engine);
    ASSERT_NE(sink, nullptr);

    // The file may grow to 46 + 100002 bytes: writes past that fail (EFBIG).
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = kWavHeaderBytes + 100002;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const Bytes block = Pattern(16384, 3);
    int failures = 0;
    for (int i = 0; i < 12; ++i)
        if (sink->Write(block.data(), uint32_t(block.size())) < 0) ++failures;
    EXPECT_GT(failures, 0);
    EXPECT_EQ(engine.lastError.exchange(ERR_None), ERR_Output);
    sink->Close();

    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    const auto wav = fixture::CheckWav(path, 44100);
    ASSERT_TRUE(wav.ok) << wav.problem;
    EXPECT_EQ(wav.dataBytes, 100000u);  // whole sample frames only
}

TEST(OutputBuffer, DispatchesByMode) {
    fixture::TempDir dir;
    const std::string path = dir.Path("out.wav");
    EngineState engine;
    engine.wavFilename = path.c_str();
    const Bytes block = Pattern(4096, 9);
    for (int mode : {int(OP_None), int(OP_Callback), int(OP_DSound), int(OP_Midas), 77}) {
        SCOPED_TRACE(mode);
        engine.outputMode = mode;
        auto sink = OutputBuffer::Open(&engine);
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(sink->mode, mode);
        EXPECT_EQ(sink->Write(block.data(), 4096), -1);  // accepted and discarded
        EXPECT_EQ(sink->Load(), 0u);
        sink->Pause();
        sink->Restart();
        sink->Reset();
        sink->Drain();
        sink->Close();
        EXPECT_EQ(engine.lastError.load(), ERR_None);
    }
    engine.outputMode = OP_WaveFile;
    auto sink = OutputBuffer::Open(&engine);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->Write(block.data(), 4096), 4096);
    EXPECT_EQ(sink->Load(), 0u);
    sink->Close();
    const auto wav = fixture::CheckWav(path, 44100);
    ASSERT_TRUE(wav.ok) << wav.problem;
    EXPECT_EQ(wav.pcm, block);

    engine.wavFilename = "/nonexistent/taramil/out.wav";
    EXPECT_EQ(OutputBuffer::Open(&engine), nullptr);
    EXPECT_EQ(engine.lastError.load(), ERR_Output);
}

// Every decoder writes a whole 128-byte slot at PcmBlock + PcmFill and then calls
// AfterSlot. With any block size the slots stay inside the block (AddressSanitizer
// watches the edge), each hand-over is the first multiple of 128 at or past the size,
// and every byte reaches the file in order.
TEST(StagingBlock, BlockSizesThatAreNotAMultipleOfOneSlot) {
    fixture::TempDir dir;
    const std::string path = dir.Path("out.wav");
    for (uint32_t size : {1u, 100u, 127u, 128u, 129u, 1000u, 16384u, 16385u}) {
        SCOPED_TRACE(size);
        EngineState engine;
        engine.wavFilename = path.c_str();
        engine.outputMode = OP_WaveFile;
        engine.audioBuffersize = size;
        ASSERT_TRUE(AllocatePcmBlock(size));
        EXPECT_EQ(PcmBlockSize, size);
        auto sink = OutputBuffer::Open(&engine);
        ASSERT_NE(sink, nullptr);
        FrameDecoder decoder(&engine, sink.get(), nullptr);
        FrameHeader h;
        h.outputStep = int32_t(kSlotBytes);
        const uint32_t perBlock = (size + kSlotBytes - 1) / kSlotBytes;
        const int slots = 300;
        for (int i = 0; i < slots; ++i) {
            std::fill(decoder.SlotOutput(), decoder.SlotOutput() + kSlotBytes, uint8_t(i));
            decoder.AfterSlot(h);
            EXPECT_EQ(PcmFill, (uint32_t(i + 1) % perBlock) * kSlotBytes);
        }
        decoder.FlushBlock();  // the last, partly filled block
        EXPECT_EQ(PcmFill, 0u);
        sink->Close();
        ReleasePcmBlock();
        const auto wav = fixture::CheckWav(path, 44100);
        ASSERT_TRUE(wav.ok) << wav.problem;
        ASSERT_EQ(wav.dataBytes, slots * kSlotBytes);
        for (int i = 0; i < slots; ++i) ASSERT_EQ(wav.pcm[size_t(i) * kSlotBytes + 5], uint8_t(i));
    }
}

TEST(StagingBlock, FlushWithoutASinkDropsTheBlock) {
    EngineState engine;
    ASSERT_TRUE(AllocatePcmBlock(1024));
    FrameDecoder decoder(&engine, nullptr, nullptr);
    FrameHeader h;
    for (int i = 0; i < 20; ++i) decoder.AfterSlot(h);
    decoder.FlushBlock();
    EXPECT_EQ(PcmFill, 0u);
    ReleasePcmBlock();
    EXPECT_EQ(PcmBlock, nullptr);
}

}  // namespace
