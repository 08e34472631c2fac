// The WAV file writer.
#include "output/wav_file_sink.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "api/engine_state.h"

namespace taramil {

namespace {

void Put16(uint8_t *at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void Put32(uint8_t *at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

bool WriteSizeAt(std::FILE *file, long offset, uint32_t value) {
    uint8_t bytes[4];
    Put32(bytes, value);
    return fseeko(file, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
}

}  // namespace

std::unique_ptr<WavFileSink> WavFileSink::Open(EngineState *engine) {
    std::unique_ptr<WavFileSink> sink(new (std::nothrow) WavFileSink);
    if (sink) sink->m_buffer.reset(new (std::nothrow) uint8_t[kBufferBytes]);
    if (!sink || !sink->m_buffer) {
        engine->SetError(ERR_Output);
        return nullptr;
    }
    sink->m_engine = engine;
    if (engine->wavFilename == nullptr ||
        (sink->m_file = std::fopen(engine->wavFilename, "wb")) == nullptr) {
        engine->SetError(ERR_Output);
        return nullptr;
    }
    // This sink buffers itself; the stream writes straight through.
    std::setvbuf(sink->m_file, nullptr, _IONBF, 0);

    const uint32_t channels = uint32_t(engine->channels);
    const uint32_t bits = uint32_t(engine->bitsPerSample);
    const uint32_t rate = engine->frequency.load();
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
    if (std::fwrite(header, 1, sizeof header, sink->m_file) != sizeof header) {
        engine->SetError(ERR_Output);
        std::fclose(sink->m_file);
        sink->m_file = nullptr;
        return nullptr;
    }
    return sink;
}

WavFileSink::~WavFileSink() { Close(); }

// Writes out the buffer. On a failure the file is cut back to the whole sample frames
// written so far, so it stays a valid WAV file.
bool WavFileSink::FlushBuffer() {
    const uint32_t pending = m_buffered;
    if (pending == 0) return true;
    m_buffered = 0;
    const uint32_t done = uint32_t(std::fwrite(m_buffer.get(), 1, pending, m_file));
    if (done == pending) {
        m_written += done;
        return true;
    }
    const uint32_t align = uint32_t(m_engine->channels * m_engine->bitsPerSample / 8);
    m_written += align > 1 ? done - done % align : done;
    std::clearerr(m_file);
    const off_t end = off_t(kWavHeaderBytes) + off_t(m_written);
    if (ftruncate(fileno(m_file), end) != 0) {
        // The sizes written at close still describe the whole frames in front.
    }
    fseeko(m_file, end, SEEK_SET);
    return false;
}

int WavFileSink::Write(const uint8_t *data, uint32_t count) {
    if (m_file == nullptr) {
        m_engine->SetError(ERR_Output);
        return -1;
    }
    uint32_t left = count;
    while (left > 0) {
        if (m_buffered == kBufferBytes && !FlushBuffer()) {
            m_engine->SetError(ERR_Output);
            return -1;
        }
        const uint32_t take = std::min(left, kBufferBytes - m_buffered);
        std::memcpy(m_buffer.get() + m_buffered, data, take);
        m_buffered += take;
        data += take;
        left -= take;
    }
    return int(count);
}

bool WavFileSink::Close() {
    if (m_file == nullptr) return true;
    // The sizes are written even after a failed flush: they then describe the PCM
    // that did reach the file.
    bool ok = FlushBuffer();
    ok = WriteSizeAt(m_file, 42, m_written) && ok;
    ok = WriteSizeAt(m_file, 4, kWavHeaderBytes - 8 + m_written) && ok;
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (!ok) m_engine->SetError(ERR_Output);
    return ok;
}

}  // namespace taramil
