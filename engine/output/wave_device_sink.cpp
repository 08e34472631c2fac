// The sound-device sink.
//
// Threads: the playback thread writes blocks, reports finished ones to the host's
// callback between its writes and drains; the host's thread pauses, restarts, resets and reads the load; the device's own
// thread announces finished blocks through OnBlockDone. OnBlockDone makes no device
// calls: it copies the block for the callback (under m_lock), releases its memory and
// counts it off.
#include "output/wave_device_sink.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>


namespace taramil {

namespace {

// One queued block: the device's header followed by a copy of the PCM bytes, in one
// allocation that lives until the device hands the block back.
platform::WaveBlock *AllocateBlock(const uint8_t *data, uint32_t count) {
    void *memory = std::malloc(sizeof(platform::WaveBlock) + count);
    if (!memory) return nullptr;
    auto *block = new (memory) platform::WaveBlock;
    auto *bytes = static_cast<uint8_t *>(memory) + sizeof(platform::WaveBlock);
    if (count > 0) std::memcpy(bytes, data, count);
    block->data = bytes;
    block->length = count;
    return block;
}

void ReleaseBlock(platform::WaveBlock *block) {
    block->~WaveBlock();
    std::free(block);
}

// The sink's waits sleep on a condition that the device's completions, a restart, a
// reset and a stop all signal; their bound is only a safety net. It lies past the play
// time of one block (77 ms beyond it), so a device that plays steadily wakes the writer
// once per finished block and never in between: on an idle machine each needless wake-up
// costs about as much as decoding a block.
constexpr uint32_t kWaitStepMs = 77;
// While paused nothing plays, so nothing is due: a restart or a stop ends the wait.
constexpr uint32_t kPausedWaitMs = 1000;

}  // namespace

uint32_t WaveDeviceSink::WaitBoundMs() const {
    const uint64_t bytesPerSecond = uint64_t{m_format.samplesPerSecond} * m_format.channels *
                                    (m_format.bitsPerSample / 8u);
    if (bytesPerSecond == 0) return kWaitStepMs;
    const uint64_t blockMs = uint64_t{m_blockSize} * 1000u / bytesPerSecond;
    // A block of minutes would make a missed signal cost as long: a second at most.
    return kWaitStepMs + static_cast<uint32_t>(std::min<uint64_t>(blockMs, 1000));
}

// One step of a wait for the device: until the device or the host changes something
// (a block finished, a restart, a reset, a stop), at most the bounds above.
void WaveDeviceSink::WaitStep() {
    std::unique_lock<std::mutex> lock(m_waitMutex);
    const uint64_t seen = m_changes;
    const uint32_t bound =
        m_paused.load(std::memory_order_acquire) ? kPausedWaitMs : m_waitBoundMs;
    m_changed.wait_for(lock, std::chrono::milliseconds(bound),
                       [&] { return m_changes != seen || Stopping(); });
}

void WaveDeviceSink::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        ++m_changes;
    }
    m_changed.notify_all();
}

std::unique_ptr<WaveDeviceSink> WaveDeviceSink::Open(const OutputSettings &settings,
                                                     int32_t &error) {
    error = ERR_Output;
    if (platform::WaveOutDeviceCount() == 0) return nullptr;
    std::unique_ptr<WaveDeviceSink> sink(new (std::nothrow) WaveDeviceSink(settings));
    if (!sink) {
        error = ERR_Memory;
        return nullptr;
    }
    sink->m_format.samplesPerSecond = settings.frequency;
    sink->m_format.channels = static_cast<uint16_t>(settings.channels);
    sink->m_format.bitsPerSample = static_cast<uint16_t>(settings.bitsPerSample);

    sink->m_blockSize = settings.blockSize;
    sink->m_waitBoundMs = sink->WaitBoundMs();
    sink->m_copyBuffer.reset(new (std::nothrow) uint8_t[sink->m_blockSize]());
    sink->m_reportBuffer.reset(new (std::nothrow) uint8_t[sink->m_blockSize]());
    if (!sink->m_copyBuffer || !sink->m_reportBuffer) {
        error = ERR_Memory;
        return nullptr;
    }

    if (settings.device < 0 ||
        platform::WaveOutOpen(&sink->m_device, static_cast<uint32_t>(settings.device),
                              sink->m_format, &WaveDeviceSink::OnBlockDone,
                              sink.get()) != platform::WaveResult::Ok) {
        error = ERR_Output;
        return nullptr;
    }
    platform::WaveOutReset(sink->m_device);
    // The device settles for 77 ms before the first block.
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
    error = ERR_None;
    return sink;
}

WaveDeviceSink::~WaveDeviceSink() { CloseDevice(true); }

void WaveDeviceSink::WaitForRoom() {
    while (!Stopping() && (m_paused.load(std::memory_order_acquire) ||
                           m_inFlight.load(std::memory_order_acquire) >=
                               m_settings.blockCount)) {
        WaitStep();
    }
}

int WaveDeviceSink::Write(const uint8_t *data, uint32_t count) {
    // A paused device keeps the block waiting here until it is restarted, so nothing
    // decoded around a pause is lost. A stop ends the wait (the block is then dropped).
    while (m_paused.load(std::memory_order_acquire)) {
        if (Stopping()) return -1;
        WaitStep();
    }

    // The pacing wait: at most audioBuffers blocks on the device at once.
    while (m_inFlight.load(std::memory_order_acquire) >=
           m_settings.blockCount) {
        if (Stopping()) return -1;
        WaitStep();
    }

    platform::WaveBlock *block = AllocateBlock(data, count);
    if (!block) {
        m_error.store(ERR_Memory);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Counted before it is queued, so a block that finishes at once never takes the
        // count below zero.
        m_inFlight.fetch_add(1, std::memory_order_acq_rel);
        if (platform::WaveOutWrite(m_device, block) != platform::WaveResult::Ok) {
            m_inFlight.fetch_sub(1, std::memory_order_acq_rel);
            ReleaseBlock(block);
            m_error.store(ERR_Output);
            return -1;
        }
        m_writtenBytes.fetch_add(count, std::memory_order_relaxed);
    }
    return static_cast<int>(count);
}

void WaveDeviceSink::OnBlockDone(void *context, platform::WaveBlock *block) {
    auto *sink = static_cast<WaveDeviceSink *>(context);
    // Every block that comes back is released and counted off, paused or not: a block
    // finishing just as a pause arrives must not stay counted, or the queue would never
    // drain again.
    if (sink->m_settings.callback) {
        std::lock_guard<std::mutex> lock(sink->m_lock);
        const uint32_t bytes = std::min(sink->m_blockSize, block->length);
        std::memcpy(sink->m_copyBuffer.get(), block->data, bytes);
        std::memset(sink->m_copyBuffer.get() + bytes, 0, sink->m_blockSize - bytes);
        sink->m_copyReady = true;
    }
    ReleaseBlock(block);
    sink->m_inFlight.fetch_sub(1, std::memory_order_acq_rel);
    sink->Wake();
}

void WaveDeviceSink::ReportPlayed() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_copyReady) return;
        m_copyReady = false;
        std::memcpy(m_reportBuffer.get(), m_copyBuffer.get(), m_blockSize);
    }
    const MPEG_BlockPlayedCallback callback = m_settings.callback;
    if (!callback) return;
    // The host gets copies of the format words, so nothing it writes reaches the engine.
    int bitsPerSample = m_settings.bitsPerSample;
    int channels = m_settings.channels;
    unsigned int frequency = m_settings.frequency;
    unsigned int bufferSize = m_settings.blockSize;
    callback(m_reportBuffer.get(), &bitsPerSample, &channels, &frequency, &bufferSize);
}

void WaveDeviceSink::Pause() {
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    m_paused.store(true, std::memory_order_release);
    if (m_device) platform::WaveOutPause(m_device);
}

void WaveDeviceSink::Restart() {
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_paused.store(false, std::memory_order_release);
        if (m_device) platform::WaveOutRestart(m_device);
    }
    Wake();
}

void WaveDeviceSink::Reset() {
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    if (m_device) platform::WaveOutReset(m_device);
    // The device counts from 0 again, and so does what is written to it.
    m_writtenBytes.store(0, std::memory_order_relaxed);
}

bool WaveDeviceSink::PlayedMs(uint32_t &ms) {
    const uint64_t bytesPerSecond = uint64_t{m_format.samplesPerSecond} * m_format.channels *
                                    (m_format.bitsPerSample / 8u);
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    if (!m_device || bytesPerSecond == 0) return false;
    // The device may start on a block a moment before the writer counts it as written:
    // what it played is never taken as more than what was written.
    const uint64_t played = platform::WaveOutPlayedBytes(m_device);
    const uint64_t written = m_writtenBytes.load(std::memory_order_relaxed);
    const uint64_t heard = std::min(played, written);
    ms = m_originMs.load(std::memory_order_relaxed) + uint32_t(heard * 1000 / bytesPerSecond);
    return true;
}

void WaveDeviceSink::Drain() {
    while (m_inFlight.load(std::memory_order_acquire) > 0) {
        if (Stopping()) return;
        WaitStep();
    }
}

uint32_t WaveDeviceSink::Load() {
    // Unsigned 32-bit throughout: an empty queue wraps inFlight - 1 far above 100 and
    // reads 0, as does one block; a full default queue (12 x 16384) reads 91.
    const uint32_t size = m_settings.blockSize;
    const uint32_t buffers = m_settings.blockCount;
    const uint32_t divisor = (size * buffers) / 100;
    if (divisor == 0) return 0;
    const uint32_t load = ((m_inFlight.load(std::memory_order_acquire) - 1) * size) / divisor;
    return load >= 100 ? 0 : load;
}

void WaveDeviceSink::Close() { CloseDevice(false); }

void WaveDeviceSink::CloseDevice(bool resetFirst) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_deviceMutex);
            if (!m_device) break;
            // The device refuses to close while it still holds blocks; they play out
            // first (a frequency change), unless a stop is pending, which discards them.
            if (resetFirst || Stopping()) platform::WaveOutReset(m_device);
            if (platform::WaveOutClose(m_device) != platform::WaveResult::StillPlaying) {
                m_device = nullptr;
                break;
            }
        }
        WaitStep();
    }
    m_inFlight.store(0, std::memory_order_release);
}

}  // namespace taramil
