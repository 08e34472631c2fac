// A RIFF WAVE file written while playing: a 46-byte header (an 18-byte "fmt " chunk),
// then the PCM blocks as they come; the RIFF and "data" sizes are written at close, so a
// stop at any point leaves a complete file of what was written.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "output/output_buffer.h"
#include "platform/file_access.h"

namespace taramil {

constexpr uint32_t kWavHeaderBytes = 46;

class WavFileSink {
public:
    // Creates (or replaces) settings.wavFilename and writes the header for the
    // settings' channels, frequency and bits per sample. Null, with `error` ERR_Output,
    // when the file cannot be created or the header cannot be written.
    static std::unique_ptr<WavFileSink> Open(const OutputSettings &settings, int32_t &error);
    ~WavFileSink();
    WavFileSink(const WavFileSink &) = delete;
    WavFileSink &operator=(const WavFileSink &) = delete;

    // Appends count bytes. -1, with ERR_Output kept, when they cannot be written: the
    // block is dropped and the file keeps what was written before it.
    int Write(const uint8_t *data, uint32_t count);
    // Writes out what is buffered, then the sizes, and closes the file. False, with
    // ERR_Output kept, when a step fails (the file is closed all the same).
    bool Close();
    // The error kept since the last call (ERR_Output), or ERR_None.
    int32_t TakeError() { return m_error.exchange(ERR_None); }

    uint32_t DataBytes() const { return m_written + m_buffered; }

private:
    WavFileSink() = default;
    bool FlushBuffer();

    static constexpr uint32_t kBufferBytes = 64 * 1024;

    uint32_t m_frameBytes = 4;  // bytes of one sample frame (all channels)
    std::atomic<int32_t> m_error{ERR_None};
    std::unique_ptr<platform::WriteOnlyFile> m_file;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_buffered = 0;  // bytes waiting in m_buffer
    uint32_t m_written = 0;   // PCM bytes in the file
};

}  // namespace taramil
