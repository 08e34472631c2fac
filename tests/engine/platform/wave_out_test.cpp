// The wave output device over SDL's dummy and disk drivers: blocks come back in order on
// the audio thread once played, reset hands everything back at once, a queued device
// refuses to close, and a pause holds the queue.
#include "platform/wave_out.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_test_support.h"

namespace taramil::platform {
namespace {

using namespace std::chrono_literals;
using test::MsSince;

// Collects the notifications of one device.
struct Returns {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<WaveBlock *> blocks;
    std::vector<std::thread::id> threads;

    static void Done(void *context, WaveBlock *block) {
        auto *self = static_cast<Returns *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->blocks.push_back(block);
        self->threads.push_back(std::this_thread::get_id());
        self->changed.notify_all();
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.size();
    }
    bool WaitFor(size_t count, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return blocks.size() >= count; });
    }
};

// Blocks of PCM with their bytes, kept alive for the device.
struct Blocks {
    std::vector<std::vector<uint8_t>> pcm;
    std::vector<WaveBlock> headers;
    Blocks(size_t count, uint32_t frames) : headers(count) {
        for (size_t i = 0; i < count; ++i) {
            pcm.push_back(test::CountingPcm(frames, static_cast<uint32_t>(i * frames)));
            headers[i].data = pcm[i].data();
            headers[i].length = static_cast<uint32_t>(pcm[i].size());
            headers[i].user = reinterpret_cast<void *>(i);
        }
    }
};

constexpr WaveFormat kCd{44100, 2, 16};

class WaveOutTest : public ::testing::Test {
protected:
    void SetUp() override { test::UseDummyDriver(); }
    void TearDown() override {
        if (device_) {
            WaveOutReset(device_);
            EXPECT_EQ(WaveOutClose(device_), WaveResult::Ok);
        }
        EXPECT_EQ(WaveOutOpenDevices(), 0u);
    }
    void Open(const WaveFormat &format = kCd) {
        ASSERT_EQ(WaveOutOpen(&device_, 0, format, &Returns::Done, &returns_), WaveResult::Ok);
        ASSERT_NE(device_, nullptr);
    }
    WaveOut *device_ = nullptr;
    Returns returns_;
};

TEST_F(WaveOutTest, DummyDriverHasOneDevice) { EXPECT_EQ(WaveOutDeviceCount(), 1u); }

TEST_F(WaveOutTest, NoAudioMeansNoDevice) {
    test::UseMissingDriver();
    EXPECT_EQ(WaveOutDeviceCount(), 0u);
    WaveOut *device = reinterpret_cast<WaveOut *>(1);
    EXPECT_EQ(WaveOutOpen(&device, 0, kCd, &Returns::Done, &returns_), WaveResult::NoDevice);
    EXPECT_EQ(device, nullptr);
}

TEST_F(WaveOutTest, OpenRefusesWhatCannotBePlayed) {
    struct Case {
        uint32_t number;
        WaveFormat format;
        WaveResult expected;
    };
    const Case cases[] = {
        {1, kCd, WaveResult::NoDevice},
        {0, {44100, 2, 24}, WaveResult::BadFormat},
        {0, {44100, 0, 16}, WaveResult::BadFormat},
        {0, {44100, 9, 16}, WaveResult::BadFormat},
        {0, {0, 2, 16}, WaveResult::BadFormat},
    };
    for (const Case &c : cases) {
        WaveOut *device = nullptr;
        EXPECT_EQ(WaveOutOpen(&device, c.number, c.format, &Returns::Done, &returns_), c.expected)
            << "device " << c.number << " rate " << c.format.samplesPerSecond << " channels "
            << c.format.channels << " bits " << c.format.bitsPerSample;
        EXPECT_EQ(device, nullptr);
    }
    EXPECT_EQ(WaveOutOpenDevices(), 0u);
}

TEST_F(WaveOutTest, BlocksComeBackInOrderOnTheAudioThreadOncePlayed) {
    Open();
    Blocks blocks(4, 4410);  // 100 ms each
    const auto start = test::Clock::now();
    for (auto &header : blocks.headers) ASSERT_EQ(WaveOutWrite(device_, &header), WaveResult::Ok);
    ASSERT_TRUE(returns_.WaitFor(4, 5s));
    const double elapsed = MsSince(start);
    // Paced like a real device: SDL takes a block's end into its own buffer (46 ms)
    // before it is heard, and its dummy driver paces in whole ms, so the last block comes
    // back up to about 60 ms early; unpaced, all four would be back at once.
    EXPECT_GE(elapsed, 300.0);
    EXPECT_LE(elapsed, 1500.0);
    std::lock_guard<std::mutex> lock(returns_.mutex);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(returns_.blocks[i], &blocks.headers[i]);
        EXPECT_EQ(returns_.blocks[i]->user, reinterpret_cast<void *>(i));
        EXPECT_NE(returns_.threads[i], std::this_thread::get_id());
    }
}

TEST_F(WaveOutTest, DiskDriverPlaysExactlyTheQueuedBytes) {
    const std::string file = test::TempPath("played.raw");
    test::UseDiskDriver(file);
    Open();
    Blocks blocks(3, 3000);
    WaveBlock empty;  // a block of no length between two others changes nothing
    ASSERT_EQ(WaveOutWrite(device_, &blocks.headers[0]), WaveResult::Ok);
    ASSERT_EQ(WaveOutWrite(device_, &empty), WaveResult::Ok);
    ASSERT_EQ(WaveOutWrite(device_, &blocks.headers[1]), WaveResult::Ok);
    ASSERT_EQ(WaveOutWrite(device_, &blocks.headers[2]), WaveResult::Ok);
    ASSERT_TRUE(returns_.WaitFor(4, 5s));
    // The last notification may arrive a moment before the device counts the block off;
    // a close is retried while it answers "still playing", as the sink does.
    WaveResult closed = WaveOutClose(device_);
    for (int i = 0; i < 100 && closed == WaveResult::StillPlaying; ++i) {
        std::this_thread::sleep_for(10ms);
        closed = WaveOutClose(device_);
    }
    ASSERT_EQ(closed, WaveResult::Ok);
    device_ = nullptr;

    std::vector<uint8_t> expected;
    for (auto &pcm : blocks.pcm) expected.insert(expected.end(), pcm.begin(), pcm.end());
    EXPECT_EQ(test::WithoutSilence(test::ReadAll(file)), expected);
    std::remove(file.c_str());
}

TEST_F(WaveOutTest, ResetHandsBackEveryQueuedBlockBeforeReturning) {
    Open();
    Blocks blocks(6, 44100);  // a second each: none finishes during the test
    for (auto &header : blocks.headers) ASSERT_EQ(WaveOutWrite(device_, &header), WaveResult::Ok);
    std::this_thread::sleep_for(50ms);
    const auto start = test::Clock::now();
    ASSERT_EQ(WaveOutReset(device_), WaveResult::Ok);
    EXPECT_LT(MsSince(start), 100.0);
    EXPECT_EQ(returns_.Count(), 6u);
    {
        std::lock_guard<std::mutex> lock(returns_.mutex);
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(returns_.blocks[i], &blocks.headers[i]);
    }
    // The device goes on: a block queued after the reset plays.
    Blocks more(1, 441);
    ASSERT_EQ(WaveOutWrite(device_, &more.headers[0]), WaveResult::Ok);
    EXPECT_TRUE(returns_.WaitFor(7, 2s));
}

// The played count: nothing before the first block, what was queued once it has all
// come back (silence played while the queue was dry does not count), no more than was
// queued at any time, at a standstill while paused, and 0 again after a reset.
TEST_F(WaveOutTest, PlayedBytesCountWhatWasPlayedOfTheQueue) {
    Open();
    std::this_thread::sleep_for(100ms);  // the device plays silence
    EXPECT_EQ(WaveOutPlayedBytes(device_), 0u);
    Blocks blocks(3, 4410);  // 100 ms each
    for (auto &header : blocks.headers) ASSERT_EQ(WaveOutWrite(device_, &header), WaveResult::Ok);
    const uint64_t queued = 3 * 4410 * 4;
    uint64_t last = 0;
    const auto start = test::Clock::now();
    while (returns_.Count() < 3 && MsSince(start) < 5000) {
        const uint64_t played = WaveOutPlayedBytes(device_);
        EXPECT_GE(played, last);
        EXPECT_LE(played, queued);
        last = played;
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(returns_.Count(), 3u);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(WaveOutPlayedBytes(device_), queued);

    Blocks more(2, 44100);  // a second each
    ASSERT_EQ(WaveOutWrite(device_, &more.headers[0]), WaveResult::Ok);
    ASSERT_EQ(WaveOutWrite(device_, &more.headers[1]), WaveResult::Ok);
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(WaveOutPause(device_), WaveResult::Ok);
    std::this_thread::sleep_for(100ms);
    const uint64_t paused = WaveOutPlayedBytes(device_);
    EXPECT_GT(paused, queued);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(WaveOutPlayedBytes(device_), paused);
    ASSERT_EQ(WaveOutReset(device_), WaveResult::Ok);
    EXPECT_EQ(WaveOutPlayedBytes(device_), 0u);
    ASSERT_EQ(WaveOutRestart(device_), WaveResult::Ok);
}

TEST_F(WaveOutTest, CloseIsRefusedWhileBlocksAreQueued) {
    Open();
    Blocks blocks(1, 44100);
    ASSERT_EQ(WaveOutWrite(device_, &blocks.headers[0]), WaveResult::Ok);
    EXPECT_EQ(WaveOutClose(device_), WaveResult::StillPlaying);
    EXPECT_EQ(WaveOutOpenDevices(), 1u);
    EXPECT_EQ(returns_.Count(), 0u);
    ASSERT_EQ(WaveOutReset(device_), WaveResult::Ok);
    EXPECT_EQ(WaveOutClose(device_), WaveResult::Ok);
    device_ = nullptr;
    EXPECT_EQ(WaveOutOpenDevices(), 0u);
}

// A device that does not hand a block back (its notification held up on the audio
// thread, up to 30 s): a reset gives up at its bound with Failed instead of waiting with
// it, a close is refused at once, and both succeed as soon as the block is back.
TEST_F(WaveOutTest, ABlockThatDoesNotComeBackHoldsNothingUp) {
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        bool released = false;
        int calls = 0;
        static void Done(void *context, WaveBlock *) {
            auto *self = static_cast<Held *>(context);
            std::unique_lock<std::mutex> lock(self->mutex);
            if (++self->calls > 1) return;
            self->holding = true;
            self->changed.notify_all();
            self->changed.wait_for(lock, 30s, [self] { return self->released; });
        }
    } held;
    WaveOut *device = nullptr;
    ASSERT_EQ(WaveOutOpen(&device, 0, kCd, &Held::Done, &held), WaveResult::Ok);
    Blocks blocks(1, 441);  // 10 ms: played at once
    Blocks longer(1, 44100);
    ASSERT_EQ(WaveOutWrite(device, &blocks.headers[0]), WaveResult::Ok);
    ASSERT_EQ(WaveOutWrite(device, &longer.headers[0]), WaveResult::Ok);
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        ASSERT_TRUE(held.changed.wait_for(lock, 5s, [&] { return held.holding; }));
    }
    auto start = test::Clock::now();
    EXPECT_EQ(WaveOutReset(device), WaveResult::Failed);
    const double resetMs = MsSince(start);
    EXPECT_LT(resetMs, 1500.0);
    start = test::Clock::now();
    EXPECT_EQ(WaveOutClose(device), WaveResult::StillPlaying);
    EXPECT_LT(MsSince(start), 100.0);
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.released = true;
    }
    held.changed.notify_all();
    start = test::Clock::now();
    while (WaveOutReset(device) != WaveResult::Ok && MsSince(start) < 5000) {
    }
    EXPECT_EQ(WaveOutClose(device), WaveResult::Ok);
    EXPECT_EQ(held.calls, 2);
    std::cout << "[ stuck device ] reset gave up after " << resetMs << " ms\n";
}

TEST_F(WaveOutTest, PauseHoldsTheQueueAndRestartPlaysOn) {
    Open();
    Blocks blocks(2, 2205);  // 50 ms each
    ASSERT_EQ(WaveOutPause(device_), WaveResult::Ok);
    for (auto &header : blocks.headers) ASSERT_EQ(WaveOutWrite(device_, &header), WaveResult::Ok);
    EXPECT_FALSE(returns_.WaitFor(1, 300ms));
    EXPECT_EQ(blocks.headers[0].played, 0u);
    ASSERT_EQ(WaveOutRestart(device_), WaveResult::Ok);
    EXPECT_TRUE(returns_.WaitFor(2, 2s));
}

TEST_F(WaveOutTest, ResetOfAPausedDeviceKeepsItPaused) {
    Open();
    Blocks blocks(2, 2205);
    ASSERT_EQ(WaveOutPause(device_), WaveResult::Ok);
    ASSERT_EQ(WaveOutWrite(device_, &blocks.headers[0]), WaveResult::Ok);
    ASSERT_EQ(WaveOutReset(device_), WaveResult::Ok);
    EXPECT_EQ(returns_.Count(), 1u);
    ASSERT_EQ(WaveOutWrite(device_, &blocks.headers[1]), WaveResult::Ok);
    EXPECT_FALSE(returns_.WaitFor(2, 200ms));
    ASSERT_EQ(WaveOutRestart(device_), WaveResult::Ok);
    EXPECT_TRUE(returns_.WaitFor(2, 2s));
}

// A writer and a resetter racing the audio thread: every block comes back exactly once.
TEST_F(WaveOutTest, EveryBlockComesBackOnceUnderConcurrentResets) {
    Open();
    constexpr size_t kBlocks = 400;
    Blocks blocks(kBlocks, 64);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (auto &header : blocks.headers) {
            ASSERT_EQ(WaveOutWrite(device_, &header), WaveResult::Ok);
            std::this_thread::sleep_for(1ms);
        }
        writing = false;
    });
    while (writing) {
        WaveOutReset(device_);
        std::this_thread::sleep_for(7ms);
    }
    writer.join();
    ASSERT_EQ(WaveOutReset(device_), WaveResult::Ok);
    std::lock_guard<std::mutex> lock(returns_.mutex);
    ASSERT_EQ(returns_.blocks.size(), kBlocks);
    std::vector<int> seen(kBlocks, 0);
    for (WaveBlock *block : returns_.blocks) ++seen[reinterpret_cast<size_t>(block->user)];
    for (size_t i = 0; i < kBlocks; ++i) EXPECT_EQ(seen[i], 1) << "block " << i;
}

}  // namespace
}  // namespace taramil::platform
