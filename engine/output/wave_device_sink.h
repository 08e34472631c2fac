// The sound-device sink: PCM blocks queued on a wave output device, at most the
// settings' block count in flight, which paces decoding to real time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "output/output_buffer.h"
#include "platform/wave_out.h"

namespace taramil {

class WaveDeviceSink {
public:
    // Opens device settings.device at settings.frequency. Returns null with `error`
    // ERR_Output when there is no device or it cannot be opened (ERR_Memory when the
    // sink's own buffers cannot be allocated).
    static std::unique_ptr<WaveDeviceSink> Open(const OutputSettings &settings, int32_t &error);
    ~WaveDeviceSink();

    WaveDeviceSink(const WaveDeviceSink &) = delete;
    WaveDeviceSink &operator=(const WaveDeviceSink &) = delete;

    // Queues a copy of the block; waits while the block count is queued, and while
    // paused. Returns count, or -1 when the block is dropped (a stop ends the wait, or
    // the device refuses it: ERR_Output kept for TakeError).
    int Write(const uint8_t *data, uint32_t count);
    // Waits, as Write would, until the device is running and has room for one more
    // block (or a stop is requested), so the writer can do that wait before it takes
    // any lock the host's calls need.
    void WaitForRoom();
    void Pause();
    void Restart();
    void Reset();
    void Drain();
    uint32_t Load();
    void Close();
    // Calls the block-played callback with a copy of the block that finished playing
    // last, when one has finished since the last report. The writer calls it between
    // its writes, holding no lock of its own, so the callback may call the exports.
    void ReportPlayed();
    // Ends the current wait step of a waiting writer at once (to see a stop request).
    void Wake();
    // The error kept since the last call, or ERR_None.
    int32_t TakeError() { return m_error.exchange(ERR_None); }

    // The stream time, in ms, of the device's start: of the first byte written after
    // the open or the last reset. Set by the owner before it writes the first block
    // after either.
    void SetOrigin(uint32_t ms) { m_originMs.store(ms, std::memory_order_relaxed); }
    // The stream time, in ms, of the audio the device has played: the origin plus what
    // it has played of the blocks written since. False when the device is closed.
    bool PlayedMs(uint32_t &ms);

    // Blocks queued on the device and not yet finished.
    uint32_t InFlight() const { return m_inFlight.load(std::memory_order_acquire); }

private:
    explicit WaveDeviceSink(const OutputSettings &settings) : m_settings(settings) {}

    static void OnBlockDone(void *context, platform::WaveBlock *block);
    void CloseDevice(bool resetFirst);
    bool Stopping() const {
        return m_settings.stop && m_settings.stop->load(std::memory_order_relaxed);
    }
    void WaitStep();
    // The longest single wait, in ms, for this sink's block size and format.
    uint32_t WaitBoundMs() const;

    const OutputSettings m_settings;
    platform::WaveFormat m_format;
    uint32_t m_blockSize = 0;  // bytes: the settings' block size
    uint32_t m_waitBoundMs = 77;
    std::atomic<int32_t> m_error{ERR_None};

    // The copy of the last finished block (filled on the device's thread) and the buffer
    // the host's callback reads on the playback thread; the callback never sees a block
    // that is being overwritten.
    std::unique_ptr<uint8_t[]> m_copyBuffer;
    std::unique_ptr<uint8_t[]> m_reportBuffer;

    std::atomic<uint32_t> m_inFlight{0};
    std::atomic<uint32_t> m_originMs{0};
    // Bytes written to the device since the open or the last reset.
    std::atomic<uint64_t> m_writtenBytes{0};
    std::atomic<bool> m_paused{false};

    // Guards handing a block to the device against the completion notification, and
    // m_copyBuffer with m_copyReady.
    std::mutex m_lock;
    bool m_copyReady = false;

    // Guards m_device: the host's pause, restart and reset against a close on the
    // playback thread (frequency change).
    std::mutex m_deviceMutex;
    platform::WaveOut *m_device = nullptr;

    // The waits of the writer sleep on m_changed; every change that may end one (a
    // finished block, a restart, a stop) counts up m_changes and tells it.
    std::mutex m_waitMutex;
    std::condition_variable m_changed;
    uint64_t m_changes = 0;
};

}  // namespace taramil
