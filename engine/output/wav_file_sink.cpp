// The WAV file writer.
#include "output/wav_file_sink.h"

#include <algorithm>
#include <cstring>
#include <new>


namespace taramil {

namespace {

void Put16(uint8_t *at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void Put32(uint8_t *at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

bool WriteSizeAt(platform::WriteOnlyFile &file, uint64_t offset, uint32_t value) {
    uint8_t bytes[4];
    Put32(bytes, value);
    return file.WriteAt(offset, bytes, 4);
}

}  // namespace

std::unique_ptr<WavFileSink> WavFileSink::Open(const OutputSettings &settings, OutputResult &error) {
    error = OutputResult::kFailed;
    std::unique_ptr<WavFileSink> sink(new (std::nothrow) WavFileSink);
    if (sink) sink->m_buffer.reset(new (std::nothrow) uint8_t[kBufferBytes]);
    if (!sink || !sink->m_buffer) return nullptr;
    platform::FileError fileError = platform::FileError::None;
    sink->m_file = platform::WriteOnlyFile::Create(settings.wavFilename, fileError);
    if (!sink->m_file) return nullptr;

    const uint32_t channels = uint32_t(settings.channels);
    const uint32_t bits = uint32_t(settings.bitsPerSample);
    const uint32_t rate = settings.frequency;
    sink->m_frameBytes = channels * bits / 8;
    sink->m_channels = channels;
    sink->m_bits = bits;
    sink->m_fileRate = rate;
    sink->m_inputRate = rate;
    uint8_t header[kWavHeaderBytes];
    std::memcpy(header + 0, "RIFF", 4);
    Put32(header + 4, 0);  // written at close
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    Put32(header + 16, 18);
    Put16(header + 20, 1);  // PCM
    Put16(header + 22, channels);
    Put32(header + 24, rate);
    Put32(header + 28, channels * bits * rate / 8);
    Put16(header + 32, channels * bits / 8);
    Put16(header + 34, bits);
    Put16(header + 36, 0);  // no extra format bytes
    std::memcpy(header + 38, "data", 4);
    Put32(header + 42, 0);  // written at close
    size_t written = 0;
    if (!sink->m_file->Append(header, sizeof header, written)) {
        sink->m_file->Close();
        sink->m_file.reset();
        return nullptr;
    }
    error = OutputResult::kOk;
    return sink;
}

WavFileSink::~WavFileSink() { Close(); }

// Writes out the buffer. On a failure the file is cut back to the whole sample frames
// written so far, so it stays a valid WAV file.
bool WavFileSink::FlushBuffer() {
    const uint32_t pending = m_buffered;
    if (pending == 0) return true;
    m_buffered = 0;
    size_t written = 0;
    if (m_file->Append(m_buffer.get(), pending, written)) {
        m_written += pending;
        return true;
    }
    const uint32_t done = uint32_t(written);
    const uint32_t align = m_frameBytes;
    m_written += align > 1 ? done - done % align : done;
    // When the cut fails, the sizes written at close still describe the whole frames
    // in front.
    m_file->Truncate(uint64_t(kWavHeaderBytes) + m_written);
    return false;
}

int WavFileSink::Write(const uint8_t *data, uint32_t count) {
    if (m_file == nullptr) {
        m_error = OutputResult::kFailed;
        return -1;
    }
    if (m_converter) {
        const uint32_t frames = count / m_frameBytes;
        // 16-bit little-endian samples, as the synthesis writes them.
        m_samples.resize(size_t(frames) * m_channels);
        for (size_t i = 0; i < m_samples.size(); ++i)
            m_samples[i] = int16_t(uint16_t(data[2 * i] | data[2 * i + 1] << 8));
        m_converter->Convert(m_samples.data(), frames, m_converted);
        return AppendConverted() ? int(count) : -1;
    }
    return Append(data, count) ? int(count) : -1;
}

bool WavFileSink::Append(const uint8_t *data, uint32_t count) {
    uint32_t left = count;
    while (left > 0) {
        if (m_buffered == kBufferBytes && !FlushBuffer()) {
            m_error = OutputResult::kFailed;
            return false;
        }
        const uint32_t take = std::min(left, kBufferBytes - m_buffered);
        std::memcpy(m_buffer.get() + m_buffered, data, take);
        m_buffered += take;
        data += take;
        left -= take;
    }
    return true;
}

bool WavFileSink::AppendConverted() {
    m_bytes.resize(m_converted.size() * 2);
    for (size_t i = 0; i < m_converted.size(); ++i) {
        const uint16_t v = uint16_t(m_converted[i]);
        m_bytes[2 * i] = uint8_t(v);
        m_bytes[2 * i + 1] = uint8_t(v >> 8);
    }
    m_converted.clear();
    return Append(m_bytes.data(), uint32_t(m_bytes.size()));
}

bool WavFileSink::FinishConversion() {
    if (!m_converter) return true;
    m_converter->Finish(m_converted);
    m_converter.reset();
    return AppendConverted();
}

void WavFileSink::SetInputRate(uint32_t hz) {
    if (hz == 0 || hz == m_inputRate) return;
    if (m_file) FinishConversion();
    m_inputRate = hz;
    // Only 16-bit samples are converted (the engine writes no others).
    if (hz == m_fileRate || m_bits != 16) return;
    m_converter = RateConverter::Create(hz, m_fileRate, m_channels);
    // Without memory for a converter the blocks are kept as they come: at the wrong
    // pitch, but not lost.
    if (!m_converter) m_error = OutputResult::kNoMemory;
}

bool WavFileSink::Close() {
    if (m_file == nullptr) return true;
    // The sizes are written even after a failed flush: they then describe the PCM
    // that did reach the file.
    bool ok = FinishConversion();
    ok = FlushBuffer() && ok;
    ok = WriteSizeAt(*m_file, 42, m_written) && ok;
    ok = WriteSizeAt(*m_file, 4, kWavHeaderBytes - 8 + m_written) && ok;
    ok = m_file->Close() && ok;
    m_file.reset();
    if (!ok) m_error = OutputResult::kFailed;
    return ok;
}

}  // namespace taramil
