// A RIFF WAVE file written while playing: a 46-byte header (an 18-byte "fmt " chunk),
// then the PCM blocks as they come; the RIFF and "data" sizes are written at close, so a
// stop at any point leaves a complete file of what was written.
//
// The file keeps the sampling rate it was opened with. When the stream goes on at
// another rate, the blocks from then on are converted to the file's rate, so nothing
// written before is lost and the file lasts as long as the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "output/output_buffer.h"
#include "output/rate_converter.h"
#include "platform/file_access.h"

namespace taramil {

constexpr uint32_t kWavHeaderBytes = 46;

class WavFileSink {
public:
    // Creates (or replaces) settings.wavFilename and writes the header for the
    // settings' channels, frequency and bits per sample. Null, with `error` kFailed,
    // when the file cannot be created or the header cannot be written.
    static std::unique_ptr<WavFileSink> Open(const OutputSettings &settings, OutputResult &error);
    ~WavFileSink();
    WavFileSink(const WavFileSink &) = delete;
    WavFileSink &operator=(const WavFileSink &) = delete;

    // Appends count bytes. -1, with kFailed kept, when they cannot be written: the
    // block is dropped and the file keeps what was written before it.
    int Write(const uint8_t *data, uint32_t count);
    // The blocks written from now on are at `hz`: at a rate other than the file's they
    // are converted to it. What a conversion before held back is written first.
    void SetInputRate(uint32_t hz);
    // Writes out what is buffered, then the sizes, and closes the file. False, with
    // kFailed kept, when a step fails (the file is closed all the same).
    bool Close();
    // The error kept since the last call (kFailed or kNoMemory), or kOk.
    OutputResult TakeError() { return std::exchange(m_error, OutputResult::kOk); }

    uint32_t DataBytes() const { return m_written + m_buffered; }
    uint32_t FileRate() const { return m_fileRate; }
    // The converter at work, or null while the blocks come at the file's rate.
    const RateConverter *Converter() const { return m_converter.get(); }

private:
    WavFileSink() = default;
    bool FlushBuffer();
    // Appends count bytes at the file's rate.
    bool Append(const uint8_t *data, uint32_t count);
    // Writes what the converter holds back and lets it go.
    bool FinishConversion();
    bool AppendConverted();

    static constexpr uint32_t kBufferBytes = 64 * 1024;

    uint32_t m_frameBytes = 4;  // bytes of one sample frame (all channels)
    uint32_t m_channels = 2;
    uint32_t m_bits = 16;
    uint32_t m_fileRate = 44100;   // Hz, in the header
    uint32_t m_inputRate = 44100;  // Hz of the blocks coming in
    std::unique_ptr<RateConverter> m_converter;
    std::vector<int16_t> m_samples;    // a block taken apart for the converter
    std::vector<int16_t> m_converted;  // converter output waiting to be appended
    std::vector<uint8_t> m_bytes;      // the same as little-endian bytes
    OutputResult m_error = OutputResult::kOk;  // written and read on the writer's thread
    std::unique_ptr<platform::WriteOnlyFile> m_file;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_buffered = 0;  // bytes waiting in m_buffer
    uint32_t m_written = 0;   // PCM bytes in the file
};

}  // namespace taramil
