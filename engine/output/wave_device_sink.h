// The sound-device sink: PCM blocks queued on a wave output device, at most the
// settings' block count in flight, which paces decoding to real time. Its owner decides
// when to write (HasRoom) and waits for the settings' notification; the sink never waits.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "output/output_buffer.h"
#include "platform/wave_out.h"

namespace taramil {

class WaveDeviceSink {
public:
    // Opens device settings.device at settings.frequency. Returns null with `error`
    // kFailed when there is no device or it cannot be opened (kNoMemory when the sink's
    // own buffers cannot be allocated).
    static std::unique_ptr<WaveDeviceSink> Open(const OutputSettings &settings, OutputResult &error);
    ~WaveDeviceSink();

    WaveDeviceSink(const WaveDeviceSink &) = delete;
    WaveDeviceSink &operator=(const WaveDeviceSink &) = delete;

    // Queues a copy of the block. False when the device refuses it or the copy cannot be
    // allocated (kept for TakeError).
    bool Write(const uint8_t *data, uint32_t count);
    bool HasRoom() const { return InFlight() < m_settings.blockCount; }
    void Pause();
    void Restart();
    void Reset();
    uint32_t Load();
    // Discards what is still queued and closes the device. False when the device still
    // refuses the close after its bound (a block's notification held up): it may then
    // still call this sink, which must be left alive.
    bool Close();
    // Calls the block-played callback with a copy of the block that finished playing
    // last, when one has finished since the last report. The owner calls it between its
    // writes, holding no lock, so the callback may call the exports.
    void ReportPlayed();
    // The error kept since the last call, or kOk.
    OutputResult TakeError() { return std::exchange(m_error, OutputResult::kOk); }

    // The stream time, in ms, of the device's start: of the first byte written after
    // the open or the last reset. Set by the owner before it writes the first block
    // after either.
    void SetOrigin(uint32_t ms) { m_originMs = ms; }
    void ShiftOrigin(int32_t ms) {
        m_originMs = uint32_t(std::max<int64_t>(0, int64_t{m_originMs} + ms));
    }
    // The stream time, in ms, of the audio the device has played: the origin plus what
    // it has played of the blocks written since. False when the device is closed.
    bool PlayedMs(uint32_t &ms);
    // A change of stream after the bytes written so far and `heldBytes` more (see
    // OutputBuffer::MarkJoin). False when the device is closed.
    bool MarkJoin(uint64_t heldBytes, uint32_t originMs);
    // The device has played up to the mark: the time counts from its origin from now on.
    bool JoinHeard();

    // Blocks queued on the device and not yet finished.
    uint32_t InFlight() const { return m_inFlight.load(std::memory_order_acquire); }

private:
    explicit WaveDeviceSink(const OutputSettings &settings) : m_settings(settings) {}

    static void OnBlockDone(void *context, platform::WaveBlock *block);

    const OutputSettings m_settings;
    platform::WaveFormat m_format;
    uint32_t m_blockSize = 0;  // bytes: the settings' block size
    OutputResult m_error = OutputResult::kOk;
    platform::WaveOut *m_device = nullptr;
    uint32_t m_originMs = 0;
    uint64_t m_writtenBytes = 0;  // bytes written to the device since the open or the last reset
    // Where the origin's time starts, in bytes since the open or the last reset: 0, or
    // a change of stream the device has played past.
    uint64_t m_originBytes = 0;
    // A change of stream not yet played: at byte m_joinBytes, with its origin.
    bool m_joinMarked = false;
    uint64_t m_joinBytes = 0;
    uint32_t m_joinOriginMs = 0;

    // Blocks handed to the device and not yet back: counted down on the device's thread.
    std::atomic<uint32_t> m_inFlight{0};

    // The copy of the last finished block (filled on the device's thread) and the buffer
    // the host's callback reads on the owner's thread; the callback never sees a block
    // that is being overwritten. m_lock guards m_copyBuffer and m_copyReady.
    std::mutex m_lock;
    std::unique_ptr<uint8_t[]> m_copyBuffer;
    bool m_copyReady = false;
    std::unique_ptr<uint8_t[]> m_reportBuffer;
};

}  // namespace taramil
