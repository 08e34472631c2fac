// The decoder behind the taramil2dec_ functions: one stream, decoded frame by frame on
// the caller's thread into 16-bit PCM, with the encoder's delay and padding left out
// (gapless), sample-exact seeks and the stream's figures and tags.
//
// Positions: "raw" samples count every sample frame the frame decoder gives from the
// stream's first frame; output samples are those handed to the caller, the raw ones
// less the `m_frontTrim` in front and the `m_endTrim` at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decoder/frame_decoder.h"
#include "decoder_api/callback_byte_source.h"
#include "decoder_api/text_tags.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "taramil2_decoder.h"

namespace taramil {

class PcmDecoder {
public:
    // The decoders that make up the sound of a Layer III frame start this many samples
    // later than the encoder's input: the hybrid filter bank's and the synthesis's own
    // delay, which a LAME tag's delay does not count.
    static constexpr uint32_t kDecoderDelay = 529;

    // Each gives the decoder or a taramil2dec_error code.
    static int OpenFile(const char *path, unsigned flags, std::unique_ptr<PcmDecoder> &out);
    static int OpenMemory(const void *data, size_t size, unsigned flags, std::unique_ptr<PcmDecoder> &out);
    static int OpenCallbacks(const taramil2dec_io &io, void *user, unsigned flags,
                             std::unique_ptr<PcmDecoder> &out);
    // A stream without end, read as the reads need it (see StreamByteSource).
    static int OpenStream(const taramil2dec_io &io, void *user, unsigned flags, uint32_t icyInterval,
                          std::unique_ptr<PcmDecoder> &out);
    // Of a stream opened so: the last ICY title (null when none came yet) and how many
    // times it changed. The text stays valid until the next call.
    const char *StreamTitle(uint64_t &changes);

    PcmDecoder(const PcmDecoder &) = delete;
    PcmDecoder &operator=(const PcmDecoder &) = delete;

    int GetInfo(taramil2dec_info &info);
    // Interleaved samples of OutputChannels() channels; `frames` sample frames given. A
    // read gives samples of one sampling rate only: it stops where the rate changes, and
    // the next read gives no samples and TARAMIL2DEC_FORMAT_CHANGED, from when on
    // SampleRate() is the new rate.
    int Read(int16_t *pcm, size_t maxFrames, size_t &frames);
    // The same samples as floats: the synthesis's own values, full scale 1.0, unclipped.
    int Read(float *pcm, size_t maxFrames, size_t &frames);
    int Seek(uint64_t position);
    uint64_t Tell() const { return m_position; }
    // What damage the reads have met so far (see taramil2dec_damage).
    void GetDamage(taramil2dec_damage &damage) const;
    int SetVolume(int32_t scale);
    int SetEqualizer(const float *gains);
    int OutputChannels() const { return m_outputChannels; }
    // The sampling rate of the samples the reads give now (see Read).
    int SampleRate() const { return int(m_formatRate); }
    const TextTags &Tags() const { return m_tags; }

private:
    PcmDecoder() = default;
    // Takes the source, finds the first frame and reads the tags.
    static int Start(std::unique_ptr<ByteSource> source, std::vector<uint8_t> owned, unsigned flags,
                     std::unique_ptr<PcmDecoder> &out);
    // Decodes the next frame into m_pcm; false at the end of the stream.
    bool DecodeNextFrame();
    // Reads every frame's header once: the counts behind GetInfo, and the stream's parts.
    int Scan();
    // A run of frames of the same sampling rate and samples per frame (a stream joined
    // from files of different rates has several), as Scan found them.
    struct Part {
        uint64_t firstFrame = 0;  // of the stream's audio frames, from 0
        uint64_t frames = 0;
        uint64_t firstRaw = 0;    // raw samples before it
        uint32_t frameSamples = 0;
        uint32_t rate = 0;
        uint64_t bytes = 0;       // of its frames
        FrameHeader header;       // of its first frame
    };
    // The part that holds raw sample `raw` (the last one for a sample past the end).
    const Part &PartAt(uint64_t raw) const;
    // Raw samples before frame `frame`.
    uint64_t RawStart(uint64_t frame) const;
    template <class Sample>
    int ReadTo(Sample *pcm, size_t maxFrames, size_t &frames);
    // Output samples ready to be given now.
    size_t Ready() const;
    // Whether a stream whose reading has ended after `frames` frames was cut short: fewer
    // frames came than its header frame announced, more than the stretches passed over
    // for damage (`lostFrames`) account for.
    bool CutShort(const FrameReader &reader, uint64_t frames, uint64_t lostFrames) const;
    // Counts the damage the frame just read and decoded shows: the bytes passed over in
    // front of it (since `passedBefore`) and whether it gave all its sound.
    void CountDamage(uint64_t passedBefore, const DecodedFrame &decoded);
    void ResetOutput();

    std::vector<uint8_t> m_owned;            // bytes copied or read from a pipe
    StreamByteSource *m_stream = nullptr;    // a stream without end (owned by m_input)
    std::string m_title;
    WatchedByteSource *m_source = nullptr;  // owned by m_input
    std::unique_ptr<InputStream> m_input;
    FrameDecoder m_decoder;
    FrameHeader m_header;       // of the frame read last
    FrameHeader m_first;        // of the stream's first frame
    bool m_firstPending = true;  // the first frame has been read at the open, not decoded
    bool m_ended = false;
    bool m_endReported = false;  // a truncation has been reported
    bool m_cutShort = false;     // the stream ended cut short (known once m_ended)
    uint32_t m_frameCounter = 0;  // frames read from the start

    int m_outputChannels = 2;
    bool m_gapless = false;
    uint32_t m_frontTrim = 0;     // raw samples left out in front
    uint32_t m_endTrim = 0;       // raw samples left out at the end
    uint32_t m_preroll = 0;       // frames still to decode and drop after a seek
    uint64_t m_skip = 0;          // raw samples still to drop in front of the next given one

    // Decoded stereo samples not yet given, from m_pcmRead on, as the synthesis's window
    // sums (full scale 32768); the last m_endTrim of the stream stay here and are never
    // given.
    std::vector<float> m_pcm;
    bool m_roundS16 = false;  // 16-bit samples rounded to nearest, not as the engine cuts them
    size_t m_pcmRead = 0;         // in sample frames
    uint64_t m_position = 0;      // output sample frames given (or sought to)

    // Damage met by the reads: counted once per frame, for the frames beyond the furthest
    // one decoded before (a seek back does not count it again).
    uint32_t m_furthestFrame = 0;
    taramil2dec_damage m_damage{};

    bool m_scanned = false;
    bool m_scanCutShort = false;  // the scan found the stream cut short
    std::vector<Part> m_parts;

    // The sampling rate of the samples the reads give now, and a change of it waiting in
    // m_pcm: from sample frame m_changeAt of m_pcm on (kNoChange when none), the samples
    // are at m_nextRate.
    static constexpr size_t kNoChange = SIZE_MAX;
    uint32_t m_formatRate = 0;
    size_t m_changeAt = kNoChange;
    uint32_t m_nextRate = 0;
    uint64_t m_scanBytes = 0;  // bytes of all the frames
    taramil2dec_info m_info{};
    float m_gains[2][32] = {};
    TextTags m_tags;
};

}  // namespace taramil
