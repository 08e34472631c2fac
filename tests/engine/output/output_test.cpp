// The WAV file sink, the sink dispatch by output mode, and the staging block's hand-over
// for block sizes that are not a multiple of one time slot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <numeric>
#include <span>

#include "output/output_buffer.h"
#include "output/pcm_stage.h"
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
        OutputSettings settings;
        settings.wavFilename = path.c_str();
        settings.frequency = rate;
        OutputResult error = OutputResult::kNoMemory;
        auto sink = WavFileSink::Open(settings, error);
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(error, OutputResult::kOk);
        Bytes all;
        // Blocks larger and smaller than the writer's own buffer, and an odd tail.
        for (size_t n : {16384u, 100000u, 128u, 4096u * 20, 1000u}) {
            const Bytes block = Pattern(n, uint8_t(all.size()));
            EXPECT_EQ(sink->Write(block.data(), uint32_t(n)), int(n));
            fixture::Append(all, block);
        }
        EXPECT_TRUE(sink->Close());
        EXPECT_EQ(sink->TakeError(), OutputResult::kOk);
        const auto wav = fixture::CheckWav(path, rate);
        ASSERT_TRUE(wav.ok) << wav.problem;
        EXPECT_EQ(wav.dataBytes, all.size());
        EXPECT_EQ(wav.pcm, all);
    }
}

TEST(WavFileSink, AnEmptyPlaybackAndAnUnclosedSinkLeaveValidFiles) {
    fixture::TempDir dir;
    const std::string path = dir.Path("out.wav");
    OutputSettings settings;
    settings.wavFilename = path.c_str();
    OutputResult error = OutputResult::kOk;
    {
        auto sink = WavFileSink::Open(settings, error);
        ASSERT_NE(sink, nullptr);
    }
    auto wav = fixture::CheckWav(path, 44100);
    ASSERT_TRUE(wav.ok) << wav.problem;
    EXPECT_EQ(wav.dataBytes, 0u);
    EXPECT_EQ(fixture::ReadFile(path).size(), kWavHeaderBytes);

    {
        auto sink = WavFileSink::Open(settings, error);  // replaces the file
        const Bytes block = Pattern(16384, 1);
        sink->Write(block.data(), 16384);
    }  // released without Close, as when playback is torn down
    wav = fixture::CheckWav(path, 44100);
    ASSERT_TRUE(wav.ok) << wav.problem;
    EXPECT_EQ(wav.dataBytes, 16384u);
}

TEST(WavFileSink, FilesThatCannotBeCreatedReportAnOutputError) {
    // A missing folder, a full device, a folder's own name, and no name at all.
    for (const char *path : {"/nonexistent/taramil/out.wav", "/dev/full", "/tmp", ""}) {
        SCOPED_TRACE(path);
        OutputSettings settings;
        settings.wavFilename = *path ? path : nullptr;
        OutputResult error = OutputResult::kOk;
        EXPECT_EQ(WavFileSink::Open(settings, error), nullptr);
        EXPECT_EQ(error, OutputResult::kFailed);
    }
}

TEST(WavFileSink, AFailedWriteDropsTheBlockAndKeepsAValidFile) {
    fixture::TempDir dir;
    const std::string path = dir.Path("out.wav");
    OutputSettings settings;
    settings.wavFilename = path.c_str();
    OutputResult error = OutputResult::kOk;
    auto sink = WavFileSink::Open(settings, error);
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
    EXPECT_EQ(sink->TakeError(), OutputResult::kFailed);
    EXPECT_EQ(sink->TakeError(), OutputResult::kOk);  // taken once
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
    OutputSettings settings;
    settings.wavFilename = path.c_str();
    OutputResult error = OutputResult::kOk;
    const Bytes block = Pattern(4096, 9);
    for (int mode : {int(OP_None), int(OP_Callback), int(OP_DSound), int(OP_Midas), 77}) {
        SCOPED_TRACE(mode);
        settings.mode = mode;
        auto sink = OutputBuffer::Open(settings, error);
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(sink->mode, mode);
        EXPECT_FALSE(sink->WriteBlock(block.data(), 4096));  // accepted and discarded
        EXPECT_EQ(sink->Load(), 0u);
        sink->Pause();
        sink->Restart();
        sink->Reset();
        EXPECT_TRUE(sink->HasRoom());
        EXPECT_TRUE(sink->Drained());
        sink->Close();
        EXPECT_EQ(sink->TakeError(), OutputResult::kOk);
    }
    settings.mode = OP_WaveFile;
    auto sink = OutputBuffer::Open(settings, error);
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(sink->WriteBlock(block.data(), 4096));
    EXPECT_EQ(sink->Load(), 0u);
    sink->Close();
    const auto wav = fixture::CheckWav(path, 44100);
    ASSERT_TRUE(wav.ok) << wav.problem;
    EXPECT_EQ(wav.pcm, block);

    settings.wavFilename = "/nonexistent/taramil/out.wav";
    EXPECT_EQ(OutputBuffer::Open(settings, error), nullptr);
    EXPECT_EQ(error, OutputResult::kFailed);
}

// The frames' PCM is staged in whole 128-byte slots. With any block size the slots stay
// inside the block (AddressSanitizer watches the edge), each hand-over is the first
// multiple of 128 at or past the size, and every byte reaches the file in order, however
// the PCM comes (frames of 12 or 36 slots, or odd pieces).
TEST(PcmStage, BlockSizesThatAreNotAMultipleOfOneSlot) {
    fixture::TempDir dir;
    const std::string path = dir.Path("out.wav");
    constexpr uint32_t kSlot = PcmStage::kSlotBytes;
    for (uint32_t piece : {12 * kSlot, 36 * kSlot, 5 * kSlot, kSlot}) {
        for (uint32_t size : {1u, 100u, 127u, 128u, 129u, 1000u, 16384u, 16385u}) {
            SCOPED_TRACE(testing::Message() << "block " << size << ", pieces of " << piece);
            OutputSettings settings;
            settings.wavFilename = path.c_str();
            settings.mode = OP_WaveFile;
            settings.blockSize = size;
            PcmStage stage;
            ASSERT_TRUE(stage.Allocate(size));
            EXPECT_EQ(stage.BlockSize(), size);
            OutputResult error = OutputResult::kOk;
            auto sink = OutputBuffer::Open(settings, error);
            ASSERT_NE(sink, nullptr);
            const uint32_t perBlock = (size + kSlot - 1) / kSlot;
            const int slots = 360;
            Bytes pcm(size_t(slots) * kSlot);
            for (int i = 0; i < slots; ++i)
                std::fill(pcm.begin() + i * kSlot, pcm.begin() + (i + 1) * kSlot, uint8_t(i));
            uint32_t handedOn = 0;
            for (uint32_t at = 0; at < pcm.size(); at += piece) {
                std::span<const uint8_t> rest(pcm.data() + at, piece);
                while (!rest.empty()) {
                    rest = rest.subspan(stage.Append(rest));
                    if (stage.Full()) {
                        EXPECT_EQ(stage.Fill(), perBlock * kSlot);
                        EXPECT_TRUE(sink->WriteBlock(stage.Data(), stage.Fill()));
                        handedOn += stage.Fill();
                        stage.Discard();
                    }
                }
                EXPECT_EQ(stage.Fill(), (at + piece - handedOn));
            }
            // The last, partly filled block.
            if (stage.Fill() > 0) {
                EXPECT_TRUE(sink->WriteBlock(stage.Data(), stage.Fill()));
            }
            sink->Close();
            const auto wav = fixture::CheckWav(path, 44100);
            ASSERT_TRUE(wav.ok) << wav.problem;
            ASSERT_EQ(wav.dataBytes, slots * kSlot);
            for (int i = 0; i < slots; ++i) ASSERT_EQ(wav.pcm[size_t(i) * kSlot + 5], uint8_t(i));
        }
    }
}

TEST(PcmStage, NothingIsTakenWithoutABlockOrIntoAFullOne) {
    PcmStage stage;
    const Bytes pcm(4 * PcmStage::kSlotBytes, 7);
    EXPECT_EQ(stage.Append(pcm), 0u);  // not allocated
    ASSERT_TRUE(stage.Allocate(256));
    EXPECT_EQ(stage.Append(pcm), 256u);
    EXPECT_TRUE(stage.Full());
    EXPECT_EQ(stage.Append(pcm), 0u);
    stage.Discard();
    EXPECT_EQ(stage.Fill(), 0u);
    stage.Release();
    EXPECT_FALSE(stage.Allocated());
}

}  // namespace
