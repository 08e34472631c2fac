// The WAV file sink, the sink dispatch by output mode, and the staging block's hand-over
// for block sizes that are not a multiple of one time slot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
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

// Little-endian fields of a file's bytes read at `offset` (the head of a file read
// without reading its gigabytes).
struct FileHead {
    explicit FileHead(const std::string &path, uint64_t offset = 0, size_t n = 96) {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) return;
        std::fseek(f, long(offset), SEEK_SET);
        bytes.resize(n);
        bytes.resize(std::fread(bytes.data(), 1, n, f));
        std::fclose(f);
    }
    uint32_t U32(size_t at) const { return uint32_t(U64(at)); }
    uint64_t U64(size_t at) const {
        uint64_t v = 0;
        for (size_t i = 0; i < 8 && at + i < bytes.size(); ++i) v |= uint64_t(bytes[at + i]) << (8 * i);
        return v;
    }
    std::string Id(size_t at) const {
        return at + 4 <= bytes.size() ? std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4) : "";
    }
    Bytes bytes;
};

uint64_t FileSize(const std::string &path) { return std::filesystem::file_size(path); }

// Lets the process's files grow to `bytes` at most (writes past it fail with EFBIG, as on
// a full disk) for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = rlim_t(bytes);
        ok = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_signal);
    }
    bool ok = false;

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
};

constexpr uint64_t k4GiB = uint64_t{1} << 32;

// The plain layout's 32-bit sizes end at 4 GiB of file: a file that gets there keeps the
// whole sample frames that fit, refuses the rest with an output failure, and its sizes
// are those of what it holds. The gigabytes before are a hole of silence, not written.
TEST(WavFileSink, APlainFileStopsAtItsLimitWithTrueSizes) {
    fixture::TempDir dir;
    const std::string path = dir.Path("long.wav");
    OutputSettings settings;
    settings.wavFilename = path.c_str();
    settings.expectedBytes = 600u << 20;  // a stream estimated well under the limit
    OutputResult error = OutputResult::kOk;
    auto sink = WavFileSink::Open(settings, error);
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(sink->HeaderBytes(), kWavHeaderBytes);
    const uint64_t limit = 0xFFFFFFFFull - 38 - (0xFFFFFFFFull - 38) % 4;  // whole frames
    ASSERT_TRUE(sink->AppendSilence(limit - 100000));
    const Bytes block = Pattern(16384, 5);
    int failures = 0;
    for (int i = 0; i < 8; ++i)
        if (sink->Write(block.data(), uint32_t(block.size())) < 0) ++failures;
    EXPECT_EQ(failures, 2);  // the 7th block in part, the 8th not at all
    EXPECT_EQ(sink->TakeError(), OutputResult::kFailed);
    EXPECT_FALSE(sink->AppendSilence(4));
    EXPECT_TRUE(sink->Close());

    EXPECT_EQ(FileSize(path), kWavHeaderBytes + limit);
    const FileHead head(path);
    EXPECT_EQ(head.Id(0), "RIFF");
    EXPECT_EQ(head.U32(4), uint32_t(FileSize(path) - 8));
    EXPECT_EQ(head.Id(38), "data");
    EXPECT_EQ(head.U32(42), uint32_t(limit));
    // The last bytes are the 7th block's whole frames that fit.
    const FileHead tail(path, FileSize(path) - 4, 4);
    const size_t lastAt = (100000 - 6 * 16384) - 4;
    EXPECT_TRUE(std::equal(tail.bytes.begin(), tail.bytes.end(), block.begin() + long(lastAt)));
}

// A stream expected to pass 1 GiB gets room for 64-bit sizes: within 4 GiB the file stays
// RIFF (with a JUNK chunk any reader skips), past it the close makes it RF64 with the
// "ds64" chunk, as sox and ffmpeg read it.
TEST(WavFileSink, ALargeFileBecomesRf64PastFourGiB) {
    struct Case {
        const char *what;
        uint64_t silence;  // PCM bytes put in front without writing them
        bool rf64;
    };
    const Case cases[] = {
        {"small", 0, false},
        {"just within 4 GiB", 0xFFFFFFFFull - 74 - 3 * 65536 - 3, false},
        {"past 4 GiB", k4GiB + 12, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fixture::TempDir dir;
        const std::string path = dir.Path("large.wav");
        OutputSettings settings;
        settings.wavFilename = path.c_str();
        settings.expectedBytes = uint64_t(7) << 30;
        OutputResult error = OutputResult::kOk;
        auto sink = WavFileSink::Open(settings, error);
        ASSERT_NE(sink, nullptr);
        ASSERT_EQ(sink->HeaderBytes(), kWavLargeHeaderBytes);
        const uint64_t silence = c.silence - c.silence % 4;
        ASSERT_TRUE(sink->AppendSilence(silence));
        const Bytes block = Pattern(65536, 9);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(sink->Write(block.data(), 65536), 65536);
        EXPECT_TRUE(sink->Close());
        EXPECT_EQ(sink->TakeError(), OutputResult::kOk);

        const uint64_t data = silence + 3 * 65536;
        ASSERT_EQ(FileSize(path), kWavLargeHeaderBytes + data);
        const FileHead head(path);
        EXPECT_EQ(head.Id(8), "WAVE");
        EXPECT_EQ(head.Id(48), "fmt ");
        EXPECT_EQ(head.U32(52), 18u);
        EXPECT_EQ(head.U32(60), 44100u);
        EXPECT_EQ(head.Id(74), "data");
        EXPECT_EQ(head.U32(16), 28u);
        if (c.rf64) {
            EXPECT_EQ(head.Id(0), "RF64");
            EXPECT_EQ(head.U32(4), 0xFFFFFFFFu);
            EXPECT_EQ(head.Id(12), "ds64");
            EXPECT_EQ(head.U64(20), FileSize(path) - 8);  // RIFF size
            EXPECT_EQ(head.U64(28), data);                // data size
            EXPECT_EQ(head.U64(36), data / 4);            // sample frames
            EXPECT_EQ(head.U32(44), 0u);                  // no table
            EXPECT_EQ(head.U32(78), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(head.Id(0), "RIFF");
            EXPECT_EQ(head.U32(4), uint32_t(FileSize(path) - 8));
            EXPECT_EQ(head.Id(12), "JUNK");
            EXPECT_EQ(head.U32(78), uint32_t(data));
        }
        const FileHead tail(path, FileSize(path) - 65536, 65536);
        EXPECT_EQ(tail.bytes, block);
        if (c.silence == 0) {
            EXPECT_EQ(fixture::ReadFile(path).size(), kWavLargeHeaderBytes + 3 * 65536u);
        }
    }
}

// A full disk after 4 GiB: the write fails, and the file keeps every whole sample frame
// that reached it, with RF64 sizes that say so (nothing cut back to a wrapped count).
TEST(WavFileSink, AFullDiskPastFourGiBKeepsWhatWasWritten) {
    fixture::TempDir dir;
    const std::string path = dir.Path("full.wav");
    OutputSettings settings;
    settings.wavFilename = path.c_str();
    settings.expectedBytes = uint64_t(5) << 30;
    OutputResult error = OutputResult::kOk;
    auto sink = WavFileSink::Open(settings, error);
    ASSERT_NE(sink, nullptr);
    const uint64_t silence = k4GiB + 4096;
    ASSERT_TRUE(sink->AppendSilence(silence));
    {
        const FileSizeLimit disk(kWavLargeHeaderBytes + silence + 100002);
        ASSERT_TRUE(disk.ok);
        const Bytes block = Pattern(16384, 3);
        int failures = 0;
        for (int i = 0; i < 12; ++i)
            if (sink->Write(block.data(), uint32_t(block.size())) < 0) ++failures;
        sink->Close();  // the sizes take no room of their own
        EXPECT_GT(failures, 0);
        EXPECT_EQ(sink->TakeError(), OutputResult::kFailed);
    }
    const uint64_t data = silence + 100000;  // whole sample frames only
    EXPECT_EQ(FileSize(path), kWavLargeHeaderBytes + data);
    const FileHead head(path);
    EXPECT_EQ(head.Id(0), "RF64");
    EXPECT_EQ(head.Id(12), "ds64");
    EXPECT_EQ(head.U64(20), FileSize(path) - 8);
    EXPECT_EQ(head.U64(28), data);
}

// A file that cannot take its header (a full disk at the open) is not left behind, nor is
// the file of a playback that never started.
TEST(WavFileSink, NoFileIsLeftBehindByAnOpenThatFailedOrADiscard) {
    fixture::TempDir dir;
    const std::string path = dir.Path("never.wav");
    OutputSettings settings;
    settings.wavFilename = path.c_str();
    OutputResult error = OutputResult::kOk;
    {
        const FileSizeLimit disk(10);
        ASSERT_TRUE(disk.ok);
        EXPECT_EQ(WavFileSink::Open(settings, error), nullptr);
        EXPECT_EQ(error, OutputResult::kFailed);
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    settings.mode = OP_WaveFile;
    auto sink = OutputBuffer::Open(settings, error);
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(std::filesystem::exists(path));
    sink->Discard();
    EXPECT_FALSE(std::filesystem::exists(path));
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
