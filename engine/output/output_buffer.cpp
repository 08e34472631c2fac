// The sink dispatch by output mode.
#include "output/output_buffer.h"

#include <new>
#include <utility>

#include "output/wav_file_sink.h"
#include "output/wave_device_sink.h"

namespace taramil {

// At most one of m_device and m_wav is ever set, and the other methods dispatch on which one it
// is. With neither set, the object is the sink without output.
std::unique_ptr<OutputBuffer> OutputBuffer::Open(const OutputSettings &settings, OutputResult &error) {
    error = OutputResult::kOk;
    std::unique_ptr<OutputBuffer> sink(new (std::nothrow) OutputBuffer);
    if (!sink) {
        error = OutputResult::kNoMemory;
        return nullptr;
    }
    sink->mode = settings.mode;
    if (sink->mode == OP_WaveMapper) {
        sink->m_device = WaveDeviceSink::Open(settings, error);
        // Returning here destroys the half-built object; its Close finds no device or file, and
        // error keeps the reason given by the failed open.
        if (!sink->m_device) return nullptr;
    } else if (sink->mode == OP_WaveFile) {
        sink->m_wav = WavFileSink::Open(settings, error);
        if (!sink->m_wav) return nullptr;
    }
    return sink;
}

OutputBuffer::~OutputBuffer() { Close(); }

bool OutputBuffer::WriteBlock(const uint8_t *data, uint32_t count) {
    if (m_device) return m_device->Write(data, count);
    // Only a negative result counts as failure, so a write that returns 0 still succeeds.
    if (m_wav) return m_wav->Write(data, count) >= 0;
    return false;
}

bool OutputBuffer::HasRoom() const { return !m_device || m_device->HasRoom(); }

bool OutputBuffer::Drained() const { return !m_device || m_device->InFlight() == 0; }

void OutputBuffer::Pause() {
    if (m_device) m_device->Pause();
}

void OutputBuffer::Restart() {
    if (m_device) m_device->Restart();
}

void OutputBuffer::Reset() {
    if (m_device) m_device->Reset();
}

uint32_t OutputBuffer::Load() { return m_device ? m_device->Load() : 0; }

void OutputBuffer::SetOrigin(uint32_t ms) {
    if (m_device) m_device->SetOrigin(ms);
}

void OutputBuffer::ShiftOrigin(int32_t ms) {
    if (m_device) m_device->ShiftOrigin(ms);
}

bool OutputBuffer::PlayedMs(uint32_t &ms) { return m_device && m_device->PlayedMs(ms); }

bool OutputBuffer::MarkJoin(uint64_t heldBytes, uint32_t originMs) {
    return m_device && m_device->MarkJoin(heldBytes, originMs);
}

bool OutputBuffer::JoinHeard() { return !m_device || m_device->JoinHeard(); }

void OutputBuffer::ReportPlayed() {
    if (m_device) m_device->ReportPlayed();
}

bool OutputBuffer::FollowRate(uint32_t hz) {
    if (m_device) return false;
    if (m_wav) m_wav->SetInputRate(hz);
    return true;
}

void OutputBuffer::Close() {
    if (m_closed) return;
    // Set before the work so that the destructor, or Discard after Close, does not close twice.
    // The sinks stay allocated after an ordinary close, which lets TakeError still ask them.
    m_closed = true;
    // A device that could not be closed may still call its sink back: the sink is let
    // go, never released under it.
    if (m_device && !m_device->Close()) {
        // From here on m_device is null, so HasRoom, Drained and JoinHeard return true and no
        // owner waits on the abandoned device.
        static_cast<void>(m_device.release());
        m_closeFailed = true;
    }
    if (m_wav) m_wav->Close();
}

void OutputBuffer::Discard() {
    // Must come before Close, which sets m_closed; a WAV file that was already closed is kept.
    if (m_wav && !m_closed) m_wav->Discard();
    Close();
}

OutputResult OutputBuffer::TakeError() {
    // The abandoned device can no longer be asked, so this flag reports its failure, once: the
    // exchange clears it.
    if (std::exchange(m_closeFailed, false)) return OutputResult::kFailed;
    if (m_device) return m_device->TakeError();
    if (m_wav) return m_wav->TakeError();
    return OutputResult::kOk;
}

}  // namespace taramil
