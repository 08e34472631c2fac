// The sound-device sink driven directly with synthetic blocks on SDL's dummy and disk
// drivers, the test in the owner's place: it waits for room and for the queue to drain
// as the playback thread does, woken by the sink's notification of each finished block.
// Pacing by the queue limit, the load read-out, the block-played callback, a pause that
// holds the queue, and a reset and close that never wait for the queued audio.
#include "output/wave_device_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_test_support.h"

namespace taramil {
namespace {

using namespace std::chrono_literals;
using test::MsSince;

class WaveDeviceSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseDummyDriver();
        settings_.notify = OutputNotify{&WaveDeviceSinkTest::Notified, this};
    }
    void TearDown() override {
        if (sink_) sink_->Close();
        sink_.reset();
        EXPECT_EQ(platform::WaveOutOpenDevices(), 0u);
    }
    void Open() {
        OutputResult error = OutputResult::kNoMemory;
        sink_ = WaveDeviceSink::Open(settings_, error);
        ASSERT_NE(sink_, nullptr);
        ASSERT_EQ(error, OutputResult::kOk);
    }
    static void Notified(void *self) {
        auto *test = static_cast<WaveDeviceSinkTest *>(self);
        {
            std::lock_guard<std::mutex> lock(test->mutex_);
            ++test->notifications_;
        }
        test->changed_.notify_all();
    }
    // Sleeps until `done` holds, woken by the sink's notifications; false after `limit`.
    bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, done);
    }
    bool Drain(std::chrono::milliseconds limit = 5s) {
        return WaitUntil([&] { return sink_->InFlight() == 0; }, limit);
    }
    // Writes block i once the queue has room, as the playback thread does.
    bool PacedWrite(uint32_t i) {
        if (!WaitUntil([&] { return sink_->HasRoom(); })) return false;
        return WriteBlock(i);
    }
    // Block i of the test's audio: blockSize bytes of counting PCM.
    std::vector<uint8_t> Block(uint32_t i) const {
        const uint32_t frames = settings_.blockSize / 4;
        return test::CountingPcm(frames, i * frames);
    }
    bool WriteBlock(uint32_t i) {
        const auto pcm = Block(i);
        return sink_->Write(pcm.data(), static_cast<uint32_t>(pcm.size()));
    }

    OutputSettings settings_;
    std::unique_ptr<WaveDeviceSink> sink_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t notifications_ = 0;
};

TEST_F(WaveDeviceSinkTest, NoDeviceIsOutputError) {
    struct Case {
        const char *what;
        bool noAudio;
        int32_t device;
    };
    const Case cases[] = {{"no audio at all", true, 0},
                          {"device number past the last", false, 3},
                          {"negative device number", false, -1}};
    for (const Case &c : cases) {
        if (c.noAudio) test::UseMissingDriver();
        else test::UseDummyDriver();
        OutputSettings settings;
        settings.device = c.device;
        OutputResult error = OutputResult::kOk;
        EXPECT_EQ(WaveDeviceSink::Open(settings, error), nullptr) << c.what;
        EXPECT_EQ(error, OutputResult::kFailed) << c.what;
    }
    EXPECT_EQ(platform::WaveOutOpenDevices(), 0u);
}

TEST_F(WaveDeviceSinkTest, QueueNeverHoldsMoreThanAudioBuffers) {
    settings_.blockSize = 4096 * 4;  // 4096 frames, about 93 ms
    settings_.blockCount = 2;
    Open();
    std::atomic<bool> done{false};
    uint32_t most = 0;
    std::thread watcher([&] {
        while (!done) {
            most = std::max(most, sink_->InFlight());
            std::this_thread::sleep_for(1ms);
        }
    });
    const auto start = test::Clock::now();
    for (uint32_t i = 0; i < 10; ++i) ASSERT_TRUE(PacedWrite(i));
    const double elapsed = MsSince(start);
    done = true;
    watcher.join();
    EXPECT_EQ(most, 2u);
    // Ten blocks through a queue of two: the writer waited for eight to play, woken by
    // each finished block. SDL takes a block's end into its own buffer (46 ms) before it
    // is heard, and its dummy driver paces in whole ms: up to about 60 ms early in all,
    // so room is left for twice that. A writer that waited for fewer blocks is still far
    // under the bound.
    EXPECT_GE(elapsed, 8 * 93.0 - 120.0);
    EXPECT_GE(notifications_, 8u);
    EXPECT_TRUE(Drain());
    EXPECT_EQ(sink_->InFlight(), 0u);
}

TEST_F(WaveDeviceSinkTest, LoadFollowsTheQueueFill) {
    // At 8000 Hz a default block lasts 512 ms, so the queue holds still while it is read.
    settings_.frequency = 8000;
    struct Case {
        uint32_t buffers, queued, expected;
    };
    const Case cases[] = {
        {12, 0, 0}, {12, 1, 0}, {12, 2, 8}, {12, 6, 41}, {12, 12, 91}, {2, 2, 50},
    };
    for (const Case &c : cases) {
        settings_.blockCount = c.buffers;
        Open();
        for (uint32_t i = 0; i < c.queued; ++i) ASSERT_TRUE(WriteBlock(i));
        EXPECT_EQ(sink_->Load(), c.expected) << c.queued << " of " << c.buffers;
        sink_->Reset();
        EXPECT_EQ(sink_->Load(), 0u);
        EXPECT_EQ(sink_->InFlight(), 0u);
        sink_->Close();
    }
    // A block size so small that the divisor is 0 reads 0.
    settings_.blockSize = 8;
    Open();
    ASSERT_TRUE(WriteBlock(0));
    ASSERT_TRUE(WriteBlock(1));
    EXPECT_EQ(sink_->Load(), 0u);
}

// What the block-played callback saw.
struct Reports {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::thread::id> threads;
    std::vector<std::array<unsigned, 4>> formats;
};
Reports *CurrentReports = nullptr;

void RecordBlock(void *block, int *bits, int *channels, unsigned *frequency, unsigned *size) {
    std::lock_guard<std::mutex> lock(CurrentReports->mutex);
    const auto *bytes = static_cast<const uint8_t *>(block);
    CurrentReports->blocks.emplace_back(bytes, bytes + *size);
    CurrentReports->threads.push_back(std::this_thread::get_id());
    CurrentReports->formats.push_back({static_cast<unsigned>(*bits),
                                       static_cast<unsigned>(*channels), *frequency, *size});
    *bits = 0;  // the engine hands out copies: this must change nothing
}

TEST_F(WaveDeviceSinkTest, CallbackGetsTheLastFinishedBlockOnTheReportingThread) {
    Reports reports;
    CurrentReports = &reports;
    settings_.frequency = 32000;
    settings_.blockSize = 2048 * 4;  // 64 ms blocks
    settings_.blockCount = 2;
    settings_.callback = &RecordBlock;
    Open();
    std::vector<std::vector<uint8_t>> written;
    for (uint32_t i = 0; i < 12; ++i) {
        written.push_back(Block(i));
        ASSERT_TRUE(WaitUntil([&] { return sink_->HasRoom(); }));
        ASSERT_TRUE(sink_->Write(written.back().data(), 8192));
        sink_->ReportPlayed();  // as the playback thread does between its steps
    }
    EXPECT_TRUE(Drain());
    CurrentReports = nullptr;

    // Reported at most once per write, each a block already written, in order.
    ASSERT_GE(reports.blocks.size(), 8u);
    ASSERT_LE(reports.blocks.size(), 12u);
    size_t next = 0;
    for (size_t r = 0; r < reports.blocks.size(); ++r) {
        auto found = std::find(written.begin() + static_cast<long>(next), written.end(),
                               reports.blocks[r]);
        ASSERT_NE(found, written.end()) << "report " << r << " is no written block, or late";
        next = static_cast<size_t>(found - written.begin()) + 1;
        EXPECT_EQ(reports.threads[r], std::this_thread::get_id());
        EXPECT_EQ(reports.formats[r], (std::array<unsigned, 4>{16, 2, 32000, 8192}));
    }
    EXPECT_EQ(settings_.bitsPerSample, 16);
}

TEST_F(WaveDeviceSinkTest, NoCallbackWhileItIsOff) {
    Reports reports;
    CurrentReports = &reports;
    settings_.blockSize = 1024 * 4;
    settings_.blockCount = 1;
    settings_.callback = nullptr;  // the host turned it off
    Open();
    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(PacedWrite(i));
        sink_->ReportPlayed();
    }
    EXPECT_TRUE(Drain());
    CurrentReports = nullptr;
    EXPECT_TRUE(reports.blocks.empty());
}

// A paused device finishes no block, so a writer that waits for room holds still until
// the restart; nothing is lost or repeated.
TEST_F(WaveDeviceSinkTest, PauseHoldsTheQueueUntilRestart) {
    const std::string file = test::TempPath("paused.raw");
    test::UseDiskDriver(file);
    settings_.blockSize = 2048 * 4;  // 46 ms blocks
    settings_.blockCount = 3;
    Open();
    std::atomic<uint32_t> written{0};
    std::atomic<int> failures{0};
    std::thread writer([&] {
        for (uint32_t i = 0; i < 12; ++i) {
            if (!PacedWrite(i)) ++failures;
            ++written;
        }
    });
    while (written < 4) std::this_thread::sleep_for(1ms);
    sink_->Pause();
    std::this_thread::sleep_for(100ms);
    const uint32_t atPause = written;
    const uint32_t queuedAtPause = sink_->InFlight();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(written.load(), atPause) << "the writer went on while paused";
    EXPECT_EQ(sink_->InFlight(), queuedAtPause) << "blocks finished while paused";
    sink_->Restart();
    writer.join();
    EXPECT_TRUE(Drain());
    sink_->Close();
    sink_.reset();
    EXPECT_EQ(failures.load(), 0);

    std::vector<uint8_t> expected;
    for (uint32_t i = 0; i < 12; ++i) {
        const auto pcm = Block(i);
        expected.insert(expected.end(), pcm.begin(), pcm.end());
    }
    EXPECT_EQ(test::WithoutSilence(test::ReadAll(file)), expected);
    std::remove(file.c_str());
}

// MPEG_Stop in the paused state: the device holds two blocks and plays nothing; the
// reset hands them back at once and the close does not wait for a buffer period.
TEST_F(WaveDeviceSinkTest, ResetAndCloseWhilePausedAnswerAtOnce) {
    settings_.blockCount = 2;
    Open();
    ASSERT_TRUE(WriteBlock(0));
    ASSERT_TRUE(WriteBlock(1));
    sink_->Pause();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sink_->InFlight(), 2u);
    const auto start = test::Clock::now();
    sink_->Reset();
    EXPECT_EQ(sink_->InFlight(), 0u);
    sink_->Close();
    EXPECT_LT(MsSince(start), 200.0);  // SDL's close lets its own buffers go
}

// A block that comes back while the sink is paused is counted off too: after a resume
// the queue drains to empty instead of waiting for a block that is gone.
TEST_F(WaveDeviceSinkTest, BlocksBackWhilePausedAreCountedOff) {
    settings_.blockSize = 1024 * 4;  // 23 ms blocks: some finish as the pause arrives
    Open();
    for (int round = 0; round < 20; ++round) {
        for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(WriteBlock(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 2));
        sink_->Pause();
        if (round % 2) sink_->Reset();  // a stop while paused
        sink_->Restart();
        EXPECT_TRUE(Drain());
        EXPECT_EQ(sink_->InFlight(), 0u) << "round " << round;
    }
}

TEST_F(WaveDeviceSinkTest, ResetCutsTheQueuedAudio) {
    settings_.frequency = 8000;  // 512 ms blocks
    Open();
    for (uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(WriteBlock(i));
    const auto start = test::Clock::now();
    sink_->Reset();
    EXPECT_LT(MsSince(start), 50.0);
    EXPECT_EQ(sink_->InFlight(), 0u);
    ASSERT_TRUE(WriteBlock(6));  // the queue fills again from the next block
    EXPECT_EQ(sink_->InFlight(), 1u);
}

// A close discards what is still queued, at once: an owner that wants it heard waits
// for the queue to drain first.
TEST_F(WaveDeviceSinkTest, CloseDiscardsTheQueuedAudioAtOnce) {
    settings_.blockSize = 4410 * 4;  // 100 ms blocks
    Open();
    for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(WriteBlock(i));
    const auto start = test::Clock::now();
    sink_->Close();
    EXPECT_LT(MsSince(start), 200.0);
    EXPECT_EQ(platform::WaveOutOpenDevices(), 0u);
    EXPECT_EQ(sink_->InFlight(), 0u);
}

// A change of sampling frequency replaces the sink: the old device plays out what is
// queued, then a device opened at the new rate plays on. Nothing is lost or cut.
TEST_F(WaveDeviceSinkTest, FrequencyChangePlaysOutThenReopensAtTheNewRate) {
    const std::string before = test::TempPath("44100.raw");
    const std::string after = test::TempPath("48000.raw");
    test::UseDiskDriver(before);
    Open();
    std::vector<uint8_t> first, second;
    for (uint32_t i = 0; i < 6; ++i) {
        const auto pcm = Block(i);
        ASSERT_TRUE(sink_->Write(pcm.data(), 16384));
        first.insert(first.end(), pcm.begin(), pcm.end());
    }
    setenv("SDL_DISKAUDIOFILE", after.c_str(), 1);
    const auto start = test::Clock::now();
    EXPECT_TRUE(Drain());  // as the playback thread does before it closes the device
    sink_->Close();
    const double closeMs = MsSince(start);
    sink_.reset();

    settings_.frequency = 48000;
    Open();
    EXPECT_EQ(platform::WaveOutLastRate(), 48000u);
    for (uint32_t i = 6; i < 9; ++i) {
        const auto pcm = Block(i);
        ASSERT_TRUE(sink_->Write(pcm.data(), 16384));
        second.insert(second.end(), pcm.begin(), pcm.end());
    }
    EXPECT_TRUE(Drain());
    sink_->Close();
    sink_.reset();

    // Six blocks of 92.9 ms were queued; the drain waited for them (less what played
    // while they were written).
    EXPECT_GT(closeMs, 6 * 92.9 - 150.0);
    EXPECT_EQ(test::WithoutSilence(test::ReadAll(before)), first);
    EXPECT_EQ(test::WithoutSilence(test::ReadAll(after)), second);
    std::remove(before.c_str());
    std::remove(after.c_str());
}

TEST_F(WaveDeviceSinkTest, ReleasingAnOpenSinkClosesItsDevice) {
    Open();
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(WriteBlock(i));
    sink_.reset();
    EXPECT_EQ(platform::WaveOutOpenDevices(), 0u);
}

}  // namespace
}  // namespace taramil
