// A RIFF WAVE file written while playing: the header, then the PCM blocks as they come;
// the sizes are written at close, so a stop at any point (and a write that failed, a full
// disk say) leaves a complete file of the whole sample frames written.
//
// Two layouts, both with an 18-byte "fmt " chunk:
// - plain: a 46-byte header. Its 32-bit sizes hold at most 4 GiB of file, that is
//   4,294,967,256 bytes of PCM (6 h 45 min of 44.1 kHz stereo). A file that reaches that
//   takes the whole sample frames that fit and refuses the rest (kFailed): its sizes are
//   never wrong and nothing written is lost.
// - room for 64-bit sizes, for a stream expected to give kReserveLargeBytes of PCM or
//   more: an 82-byte header with a 36-byte "JUNK" chunk between "WAVE" and "fmt ". A file
//   that stays within 4 GiB is a plain RIFF file with a chunk every reader skips; past
//   4 GiB the close turns it into an RF64 file (EBU Tech 3306, as sox and ffmpeg read it):
//   the id "RF64", the JUNK chunk rewritten as "ds64" with the 64-bit RIFF and data sizes
//   and the sample frame count, and both 32-bit sizes 0xFFFFFFFF.
//
// The file keeps the sampling rate it was opened with. When the stream goes on at
// another rate, the blocks from then on are converted to the file's rate, so nothing
// written before is lost and the file lasts as long as the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "output/output_buffer.h"
#include "output/rate_converter.h"
#include "platform/file_access.h"

namespace taramil {

constexpr uint32_t kWavHeaderBytes = 46;
constexpr uint32_t kWavLargeHeaderBytes = 82;
// Expected PCM bytes from which a file is written with room for 64-bit sizes (1 GiB,
// about 1 h 40 min of 44.1 kHz stereo): an estimated length may be well short of the
// stream's true one (a variable bitrate without a header frame).
constexpr uint64_t kReserveLargeBytes = uint64_t{1} << 30;

class WavFileSink {
public:
    // Creates (or replaces) settings.wavFilename and writes the header for the
    // settings' channels, frequency and bits per sample (the layout by
    // settings.expectedBytes). Null, with `error` kFailed, when the file cannot be
    // created or the header cannot be written; no file is left behind then.
    static std::unique_ptr<WavFileSink> Open(const OutputSettings &settings, OutputResult &error);
    ~WavFileSink();
    WavFileSink(const WavFileSink &) = delete;
    WavFileSink &operator=(const WavFileSink &) = delete;

    // Appends count bytes. -1, with kFailed kept, when they cannot be written (all or
    // part of them): the rest of the block is dropped and the file keeps what was
    // written before.
    int Write(const uint8_t *data, uint32_t count);
    // The blocks written from now on are at `hz`: at a rate other than the file's they
    // are converted to it. What a conversion before held back is written first.
    void SetInputRate(uint32_t hz);
    // Writes out what is buffered, then the sizes, and closes the file. False, with
    // kFailed kept, when a step fails (the file is closed all the same, its sizes those
    // of the whole sample frames it holds).
    bool Close();
    // Closes the file and removes it (a playback that never started).
    void Discard();
    // The error kept since the last call (kFailed or kNoMemory), or kOk.
    OutputResult TakeError() { return std::exchange(m_error, OutputResult::kOk); }

    uint64_t DataBytes() const { return m_written + m_buffered; }
    uint32_t FileRate() const { return m_fileRate; }
    uint32_t HeaderBytes() const { return m_headerBytes; }
    // The converter at work, or null while the blocks come at the file's rate.
    const RateConverter *Converter() const { return m_converter.get(); }

    // Appends `bytes` of silence (zero samples) without writing them: the file is
    // lengthened, a hole where the file system has them. Reaches the sizes of hours of
    // PCM at once (the 4 GiB limits in tests). False when they do not fit or the file
    // cannot be lengthened.
    bool AppendSilence(uint64_t bytes);

private:
    WavFileSink() = default;
    bool FlushBuffer();
    // Appends count bytes at the file's rate.
    bool Append(const uint8_t *data, uint32_t count);
    // Writes what the converter holds back and lets it go.
    bool FinishConversion();
    bool AppendConverted();
    // Writes the sizes for the PCM in the file (turning it into RF64 past 4 GiB).
    bool WriteSizes();

    static constexpr uint32_t kBufferBytes = 64 * 1024;

    uint32_t m_frameBytes = 4;  // bytes of one sample frame (all channels)
    uint32_t m_channels = 2;
    uint32_t m_bits = 16;
    uint32_t m_fileRate = 44100;   // Hz, in the header
    uint32_t m_inputRate = 44100;  // Hz of the blocks coming in
    uint32_t m_headerBytes = kWavHeaderBytes;
    uint64_t m_limit = 0;  // most PCM bytes the layout can describe, in whole sample frames
    std::string m_path;
    std::unique_ptr<RateConverter> m_converter;
    std::vector<int16_t> m_samples;    // a block taken apart for the converter
    std::vector<int16_t> m_converted;  // converter output waiting to be appended
    std::vector<uint8_t> m_bytes;      // the same as little-endian bytes
    OutputResult m_error = OutputResult::kOk;  // written and read on the writer's thread
    std::unique_ptr<platform::WriteOnlyFile> m_file;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_buffered = 0;  // bytes waiting in m_buffer
    uint64_t m_written = 0;   // PCM bytes in the file
};

}  // namespace taramil
