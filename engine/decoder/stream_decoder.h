// Decoding a whole stream without the playback thread: bytes or a file in, the 16-bit
// stereo PCM of each frame out, one frame per call. Tests, tools, benchmarks and fuzz
// targets decode through it; the playback thread runs the same reader and decoder.
//
//   platform::FileError error;
//   auto decoder = StreamDecoder::OpenFile("in.mp3", error);
//   for (auto frame = decoder->Next(); frame.status != StreamDecoder::Status::kEnd;
//        frame = decoder->Next())
//       Consume(frame.pcm);  // 4 bytes per stereo sample frame, little-endian
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "decoder/frame_decoder.h"
#include "input/frame_header.h"
#include "input/input_stream.h"

namespace taramil {

class StreamDecoder {
public:
    enum class Status {
        kFrame,  // a frame was decoded; `pcm` holds its samples (empty for a frame that
                 // gave no sound)
        kEnd,    // no more frames
    };
    struct Frame {
        Status status = Status::kEnd;
        std::span<const uint8_t> pcm;  // valid until the next call
    };

    // Null when the file cannot be opened (`error` tells why) or memory runs out.
    static std::unique_ptr<StreamDecoder> OpenFile(const char *path, platform::FileError &error);
    // Bytes the caller keeps alive and unchanged while the decoder is in use.
    static std::unique_ptr<StreamDecoder> FromMemory(std::span<const uint8_t> bytes);

    StreamDecoder(const StreamDecoder &) = delete;
    StreamDecoder &operator=(const StreamDecoder &) = delete;

    // Reads past anything that is not a frame of the stream and decodes the next frame.
    Frame Next();

    // Stream errors met so far: invalid headers, or no stream in the data at all.
    uint32_t StreamErrors() const { return m_streamErrors; }
    // Frames decoded so far.
    uint32_t FramesDecoded() const { return m_frames; }
    // The header of the frame decoded last.
    const FrameHeader &Header() const { return m_header; }
    InputStream &Input() { return *m_input; }
    FrameDecoder &Decoder() { return m_decoder; }

private:
    explicit StreamDecoder(std::unique_ptr<InputStream> input);

    std::unique_ptr<InputStream> m_input;
    FrameDecoder m_decoder;
    FrameHeader m_header;
    uint32_t m_streamErrors = 0;
    uint32_t m_frames = 0;
    bool m_ended = false;
};

}  // namespace taramil
