#include "decoder/stream_decoder.h"

#include <new>

namespace taramil {

namespace {

// Larger than the PCM of any frame (1152 stereo sample frames, 4608 bytes), so a block
// is handed on only by the flush after each frame.
constexpr uint32_t kBlockBytes = 8192;

}  // namespace

StreamDecoder::StreamDecoder(std::unique_ptr<InputStream> input) : m_input(std::move(input)) {
    m_collector.bytes.reserve(kBlockBytes);
    m_decoder.SetSink(&m_collector);
}

std::unique_ptr<StreamDecoder> StreamDecoder::OpenFile(const char *path, platform::FileError &error) {
    std::unique_ptr<InputStream> input = InputStream::OpenFile(path, error);
    if (!input || !input->IsOpen()) return nullptr;
    std::unique_ptr<StreamDecoder> decoder(new (std::nothrow) StreamDecoder(std::move(input)));
    if (!decoder || !decoder->m_decoder.AllocateBlock(kBlockBytes)) {
        error = platform::FileError::Failed;
        return nullptr;
    }
    return decoder;
}

std::unique_ptr<StreamDecoder> StreamDecoder::FromMemory(std::span<const uint8_t> bytes) {
    std::unique_ptr<InputStream> input = InputStream::FromMemory(bytes);
    if (!input) return nullptr;
    std::unique_ptr<StreamDecoder> decoder(new (std::nothrow) StreamDecoder(std::move(input)));
    if (!decoder || !decoder->m_decoder.AllocateBlock(kBlockBytes)) return nullptr;
    return decoder;
}

StreamDecoder::Frame StreamDecoder::Next() {
    Frame frame;
    m_collector.bytes.clear();
    if (m_ended) return frame;
    for (;;) {
        const ReadResult r = m_input->ReadFrame(m_header);
        if (r == ReadResult::kFrame) break;
        if (IsStreamError(r)) ++m_streamErrors;
        // The end of the data ends the stream; anything else (an invalid header) is
        // simply read past.
        if (IsEnd(r) || m_input->reader.AtEndOfFile()) {
            m_ended = true;
            return frame;
        }
    }
    m_decoder.DecodeFrame(m_header, m_input->bits);
    m_decoder.FlushBlock();
    ++m_frames;
    frame.status = Status::kFrame;
    frame.pcm = m_collector.bytes;
    return frame;
}

}  // namespace taramil
