/*
 * Decodes a stream on the caller's thread, one frame per call. Both factories hand an opened input
 * to the private constructor; Next then reads until a frame or the end turns up and decodes the
 * frame straight from the input's bit reader.
 */
#include "decoder/stream_decoder.h"

#include <new>

namespace taramil {

StreamDecoder::StreamDecoder(std::unique_ptr<InputStream> input) : m_input(std::move(input)) {}

std::unique_ptr<StreamDecoder> StreamDecoder::OpenFile(const char *path, platform::FileError &error) {
    std::unique_ptr<InputStream> input = InputStream::OpenFile(path, error);
    if (!input || !input->IsOpen()) return nullptr;
    std::unique_ptr<StreamDecoder> decoder(new (std::nothrow) StreamDecoder(std::move(input)));
    if (!decoder) {
        // The file itself opened, so the failed allocation has to be reported here.
        error = platform::FileError::Failed;
        return nullptr;
    }
    return decoder;
}

std::unique_ptr<StreamDecoder> StreamDecoder::FromMemory(std::span<const uint8_t> bytes) {
    std::unique_ptr<InputStream> input = InputStream::FromMemory(bytes);
    if (!input) return nullptr;
    std::unique_ptr<StreamDecoder> decoder(new (std::nothrow) StreamDecoder(std::move(input)));
    if (!decoder) return nullptr;
    return decoder;
}

StreamDecoder::Frame StreamDecoder::Next() {
    Frame frame;
    // Once the end was met, later calls return kEnd without touching the input.
    if (m_ended) return frame;
    for (;;) {
        const ReadResult r = m_input->ReadFrame(m_header);
        if (r == ReadResult::kFrame) break;
        // Counted before the end test, so an error that also ends the stream is included.
        if (IsStreamError(r)) ++m_streamErrors;
        // The end of the data ends the stream; anything else (an invalid header) is
        // simply read past.
        if (IsEnd(r) || m_input->reader.AtEndOfFile()) {
            m_ended = true;
            return frame;
        }
    }
    const DecodedFrame decoded = m_decoder.DecodeFrame(m_header, m_input->bits);
    ++m_frames;
    frame.status = Status::kFrame;
    frame.pcm = decoded.pcm;
    return frame;
}

}  // namespace taramil
