// The WAV file writer.
#include "output/wav_file_sink.h"

#include <algorithm>
#include <cstdint>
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

void Put64(uint8_t *at, uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = uint8_t(v >> (8 * i));
}

bool WriteSizeAt(platform::WriteOnlyFile &file, uint64_t offset, uint32_t value) {
    uint8_t bytes[4];
    Put32(bytes, value);
    return file.WriteAt(offset, bytes, 4);
}

// The reserved chunk of the layout with room for 64-bit sizes: 8 bytes of chunk header
// and the 28 of a "ds64" chunk without a table (RIFF size, data size, sample frames, a
// table length of 0).
constexpr uint32_t kReservedChunkBytes = 36;
constexpr uint32_t kNo32BitSize = 0xFFFFFFFFu;

}  // namespace

std::unique_ptr<WavFileSink> WavFileSink::Open(const OutputSettings &settings, OutputResult &error) {
    error = OutputResult::kFailed;
    std::unique_ptr<WavFileSink> sink(new (std::nothrow) WavFileSink);
    if (sink) sink->m_buffer.reset(new (std::nothrow) uint8_t[kBufferBytes]);
    if (!sink || !sink->m_buffer) return nullptr;
    platform::FileError fileError = platform::FileError::None;
    sink->m_file = platform::WriteOnlyFile::Create(settings.wavFilename, fileError);
    if (!sink->m_file) return nullptr;
    sink->m_path = settings.wavFilename;

    const uint32_t channels = uint32_t(settings.channels);
    const uint32_t bits = uint32_t(settings.bitsPerSample);
    const uint32_t rate = settings.frequency;
    sink->m_frameBytes = std::max(1u, channels * bits / 8);
    sink->m_channels = channels;
    sink->m_bits = bits;
    sink->m_fileRate = rate;
    sink->m_inputRate = rate;
    const bool large = settings.expectedBytes >= kReserveLargeBytes;
    sink->m_headerBytes = large ? kWavLargeHeaderBytes : kWavHeaderBytes;
    // Past 4 GiB only the RF64 form describes the file; the plain one ends there.
    const uint64_t most = large ? UINT64_MAX - kWavLargeHeaderBytes
                                : uint64_t{kNo32BitSize} - (kWavHeaderBytes - 8);
    sink->m_limit = most - most % sink->m_frameBytes;

    uint8_t header[kWavLargeHeaderBytes] = {};
    uint8_t *at = header;
    std::memcpy(at + 0, "RIFF", 4);
    Put32(at + 4, 0);  // written at close
    std::memcpy(at + 8, "WAVE", 4);
    at += 12;
    if (large) {
        std::memcpy(at, "JUNK", 4);
        Put32(at + 4, kReservedChunkBytes - 8);  // zeros, until the close needs them
        at += kReservedChunkBytes;
    }
    std::memcpy(at + 0, "fmt ", 4);
    Put32(at + 4, 18);
    Put16(at + 8, 1);  // PCM
    Put16(at + 10, channels);
    Put32(at + 12, rate);
    Put32(at + 16, channels * bits * rate / 8);
    Put16(at + 20, channels * bits / 8);
    Put16(at + 22, bits);
    Put16(at + 24, 0);  // no extra format bytes
    std::memcpy(at + 26, "data", 4);
    Put32(at + 30, 0);  // written at close
    size_t written = 0;
    if (!sink->m_file->Append(header, sink->m_headerBytes, written)) {
        // A file that could not even take its header (a full disk) is no file at all.
        sink->Discard();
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
    // Only the part of a sample frame that reached the file is cut off: every whole frame
    // written stays. When the cut fails, the sizes written at close still describe the
    // whole frames in front.
    const uint64_t done = written;
    m_written += done - done % m_frameBytes;
    m_file->Truncate(uint64_t(m_headerBytes) + m_written);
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
    // A plain file full at 4 GiB takes the whole sample frames that still fit.
    const uint64_t room = m_limit - (m_written + m_buffered);
    const bool full = count > room;
    uint32_t left = full ? uint32_t(room) : count;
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
    if (full) m_error = OutputResult::kFailed;
    return !full;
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

bool WavFileSink::WriteSizes() {
    const uint64_t riff = uint64_t(m_headerBytes) - 8 + m_written;
    const uint32_t dataSizeAt = m_headerBytes - 4;
    if (riff <= kNo32BitSize) {
        // Data size first: a file cut off between the two writes still reads as far as
        // its data goes.
        return WriteSizeAt(*m_file, dataSizeAt, uint32_t(m_written)) &&
               WriteSizeAt(*m_file, 4, uint32_t(riff));
    }
    // Only the layout with room for them gets here (see m_limit): the reserved chunk
    // becomes "ds64" before the id says RF64.
    uint8_t ds64[kReservedChunkBytes] = {};
    std::memcpy(ds64, "ds64", 4);
    Put32(ds64 + 4, kReservedChunkBytes - 8);
    Put64(ds64 + 8, riff);
    Put64(ds64 + 16, m_written);
    Put64(ds64 + 24, m_written / m_frameBytes);
    Put32(ds64 + 32, 0);  // no table of other chunks' sizes
    return m_file->WriteAt(12, ds64, sizeof ds64) &&
           WriteSizeAt(*m_file, dataSizeAt, kNo32BitSize) &&
           WriteSizeAt(*m_file, 4, kNo32BitSize) && m_file->WriteAt(0, "RF64", 4);
}

bool WavFileSink::AppendSilence(uint64_t bytes) {
    if (m_file == nullptr || !FlushBuffer()) return false;
    if (bytes % m_frameBytes != 0 || bytes > m_limit - m_written) return false;
    if (!m_file->Truncate(uint64_t(m_headerBytes) + m_written + bytes)) return false;
    m_written += bytes;
    return true;
}

bool WavFileSink::Close() {
    if (m_file == nullptr) return true;
    // The sizes are written even after a failed flush: they then describe the PCM
    // that did reach the file. They take no room of their own, so a full disk still
    // lets them be written.
    bool ok = FinishConversion();
    ok = FlushBuffer() && ok;
    ok = WriteSizes() && ok;
    ok = m_file->Close() && ok;
    m_file.reset();
    if (!ok) m_error = OutputResult::kFailed;
    return ok;
}

void WavFileSink::Discard() {
    if (m_file == nullptr) return;
    m_buffered = 0;
    m_converter.reset();
    m_file->Close();
    m_file.reset();
    platform::RemoveFile(m_path.c_str());
}

}  // namespace taramil
