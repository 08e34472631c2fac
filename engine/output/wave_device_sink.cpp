// The sound-device sink.
//
// Threads: the owner (the playback thread) writes blocks, pauses, restarts, resets,
// reports finished blocks to the host's callback between its writes and closes; the
// device's own thread announces finished blocks through OnBlockDone, which makes no
// device calls: it copies the block for the callback (under m_lock), releases its
// memory, counts it off and tells the owner.
#include "output/wave_device_sink.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace taramil {

namespace {

// How long a close goes on trying while the device refuses it (a block still on its way
// back), in ms.
constexpr int kCloseTriesMs = 2000;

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

}  // namespace

std::unique_ptr<WaveDeviceSink> WaveDeviceSink::Open(const OutputSettings &settings,
                                                     OutputResult &error) {
    // No count of the devices first: the open itself tells a missing device, and a
    // backend that cannot list its devices counts them by opening and closing a probe
    // device, which costs as long as a close (about three SDL buffers).
    error = OutputResult::kFailed;
    std::unique_ptr<WaveDeviceSink> sink(new (std::nothrow) WaveDeviceSink(settings));
    if (!sink) {
        error = OutputResult::kNoMemory;
        return nullptr;
    }
    sink->m_format.samplesPerSecond = settings.frequency;
    sink->m_format.channels = static_cast<uint16_t>(settings.channels);
    sink->m_format.bitsPerSample = static_cast<uint16_t>(settings.bitsPerSample);
    const uint32_t frameBytes = uint32_t(std::max(1, settings.channels * settings.bitsPerSample / 8));
    sink->m_format.blockFrames = settings.blockSize / frameBytes;

    sink->m_blockSize = settings.blockSize;
    sink->m_copyBuffer.reset(new (std::nothrow) uint8_t[sink->m_blockSize]());
    sink->m_reportBuffer.reset(new (std::nothrow) uint8_t[sink->m_blockSize]());
    if (!sink->m_copyBuffer || !sink->m_reportBuffer) {
        error = OutputResult::kNoMemory;
        return nullptr;
    }

    if (settings.device < 0 ||
        platform::WaveOutOpen(&sink->m_device, static_cast<uint32_t>(settings.device),
                              sink->m_format, &WaveDeviceSink::OnBlockDone,
                              sink.get()) != platform::WaveResult::Ok) {
        error = OutputResult::kFailed;
        return nullptr;
    }
    // A freshly opened device plays silence until the first block comes: nothing to
    // settle, so the first block is queued at once.
    error = OutputResult::kOk;
    return sink;
}

WaveDeviceSink::~WaveDeviceSink() { Close(); }

bool WaveDeviceSink::Write(const uint8_t *data, uint32_t count) {
    if (!m_device) return false;
    platform::WaveBlock *block = AllocateBlock(data, count);
    if (!block) {
        m_error = OutputResult::kNoMemory;
        return false;
    }
    // Counted before it is queued, so a block that finishes at once never takes the
    // count below zero.
    m_inFlight.fetch_add(1, std::memory_order_acq_rel);
    if (platform::WaveOutWrite(m_device, block) != platform::WaveResult::Ok) {
        m_inFlight.fetch_sub(1, std::memory_order_acq_rel);
        ReleaseBlock(block);
        m_error = OutputResult::kFailed;
        return false;
    }
    m_writtenBytes += count;
    return true;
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
    sink->m_settings.notify();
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
    if (m_device) platform::WaveOutPause(m_device);
}

void WaveDeviceSink::Restart() {
    if (m_device) platform::WaveOutRestart(m_device);
}

void WaveDeviceSink::Reset() {
    if (m_device) platform::WaveOutReset(m_device);
    // The device counts from 0 again, and so does what is written to it. A change of
    // stream not yet played is dropped with the blocks: the owner puts the origin.
    m_writtenBytes = 0;
    m_originBytes = 0;
    m_joinMarked = false;
}

bool WaveDeviceSink::MarkJoin(uint64_t heldBytes, uint32_t originMs) {
    if (!m_device) return false;
    m_joinMarked = true;
    m_joinBytes = m_writtenBytes + heldBytes;
    m_joinOriginMs = originMs;
    return true;
}

bool WaveDeviceSink::JoinHeard() {
    if (!m_joinMarked) return true;
    if (!m_device) return false;
    // The first byte after the mark is taken for SDL's next buffer (or the system's
    // wave output plays it): the new stream is heard from here on.
    if (platform::WaveOutPlayedBytes(m_device) <= m_joinBytes) return false;
    m_joinMarked = false;
    m_originBytes = m_joinBytes;
    m_originMs = m_joinOriginMs;
    return true;
}

bool WaveDeviceSink::PlayedMs(uint32_t &ms) {
    const uint64_t bytesPerSecond = uint64_t{m_format.samplesPerSecond} * m_format.channels *
                                    (m_format.bitsPerSample / 8u);
    if (!m_device || bytesPerSecond == 0) return false;
    // The device may start on a block a moment before the writer counts it as written:
    // what it played is never taken as more than what was written.
    const uint64_t played = platform::WaveOutPlayedBytes(m_device);
    uint64_t heard = std::min(played, m_writtenBytes);
    // Before a change of stream is taken, the time of the stream before it runs up to
    // the mark and no further.
    if (m_joinMarked) heard = std::min(heard, m_joinBytes);
    heard = heard > m_originBytes ? heard - m_originBytes : 0;
    ms = m_originMs + uint32_t(heard * 1000 / bytesPerSecond);
    return true;
}

uint32_t WaveDeviceSink::Load() {
    // Unsigned 32-bit throughout: an empty queue wraps inFlight - 1 far above 100 and
    // reads 0, as does one block; a full default queue (12 x 16384) reads 91.
    const uint32_t size = m_settings.blockSize;
    const uint32_t buffers = m_settings.blockCount;
    const uint32_t divisor = (size * buffers) / 100;
    if (divisor == 0) return 0;
    const uint32_t load = ((InFlight() - 1) * size) / divisor;
    return load >= 100 ? 0 : load;
}

bool WaveDeviceSink::Close() {
    if (!m_device) return true;
    // The reset hands every queued block back (it waits, within its bound, for those
    // the device's thread holds), so the close is not refused; a backend that still
    // refuses gets more tries a millisecond apart, for at most kCloseTriesMs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseTriesMs);
    while (m_device) {
        platform::WaveOutReset(m_device);
        if (platform::WaveOutClose(m_device) != platform::WaveResult::StillPlaying) {
            m_device = nullptr;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_inFlight.store(0, std::memory_order_release);
    return true;
}

}  // namespace taramil
