// The staging block, the sink dispatch by output mode, and the block hand-over.
#include "output/output_buffer.h"

#include <new>

#include "api/engine_state.h"
#include "layer3/frame_decoder.h"
#include "output/wav_file_sink.h"
#include "output/wave_device_sink.h"

namespace taramil {

uint32_t PcmBlockSize = 0;

bool AllocatePcmBlock(uint32_t audioBuffersize) {
    ReleasePcmBlock();
    PcmBlock = new (std::nothrow) uint8_t[size_t(audioBuffersize) + kSlotBytes]();
    if (PcmBlock == nullptr) return false;
    PcmBlockSize = audioBuffersize;
    return true;
}

void ReleasePcmBlock() {
    delete[] PcmBlock;
    PcmBlock = nullptr;
    PcmFill = 0;
    PcmBlockSize = 0;
}

std::unique_ptr<OutputBuffer> OutputBuffer::Open(EngineState *engine) {
    std::unique_ptr<OutputBuffer> sink(new (std::nothrow) OutputBuffer);
    if (!sink) return nullptr;
    sink->mode = engine->outputMode;
    if (sink->mode == OP_WaveMapper) {
        sink->m_device = WaveDeviceSink::Open(engine);
        if (!sink->m_device) return nullptr;
    } else if (sink->mode == OP_WaveFile) {
        sink->m_wav = WavFileSink::Open(engine);
        if (!sink->m_wav) return nullptr;
    }
    return sink;
}

OutputBuffer::~OutputBuffer() { Close(); }

int OutputBuffer::Write(const uint8_t *data, uint32_t count) {
    if (m_device) return m_device->Write(data, count);
    if (m_wav) return m_wav->Write(data, count);
    return -1;
}

void OutputBuffer::Pause() {
    if (m_device) m_device->Pause();
}

void OutputBuffer::Restart() {
    if (m_device) m_device->Restart();
}

void OutputBuffer::Reset() {
    if (m_device) m_device->Reset();
}

void OutputBuffer::Drain() {
    if (m_device) m_device->Drain();
}

void OutputBuffer::WaitForRoom() {
    if (m_device) m_device->WaitForRoom();
}

uint32_t OutputBuffer::Load() { return m_device ? m_device->Load() : 0; }

void OutputBuffer::Close() {
    if (m_closed) return;
    m_closed = true;
    if (m_device) m_device->Close();
    if (m_wav) m_wav->Close();
}

void FrameDecoder::FlushBlock() {
    if (PcmFill != 0 && PcmBlock != nullptr && output != nullptr)
        output->Write(PcmBlock, PcmFill);
    PcmFill = 0;
}

}  // namespace taramil
