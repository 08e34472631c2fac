// The engine record and the module-level objects behind the exports.
//
// There is one engine per process. Host threads run the exports, one at a time (see
// export_lock.h); one playback thread at a time reads, decodes and writes output. Words
// that both sides touch (position, end of stream, scale factor, equaliser, the two
// request flags) are relaxed atomics: single aligned words, a slightly stale value is
// fine, and no lock is taken for them.
//
// Only this folder knows the engine record: the stages below it (input, decoders,
// synthesis, output, platform) work on what they are given and report by results.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "input/frame_header.h"
#include "taramil2.h"

namespace taramil {

class InputStream;
class FrameDecoder;
class OutputBuffer;

struct EngineState {
    const char *inputFilename = nullptr;  // borrowed from the host, never copied
    const char *wavFilename = nullptr;    // borrowed from the host, never copied
    std::atomic<int32_t> playState{PS_None};
    std::atomic<uint32_t> frameCounter{0};  // frames read since the start of the file
    std::atomic<int32_t> scaleFactor{32768};  // volume: 32768 is unity gain
    std::atomic<int32_t> equalizer{0};
    std::atomic<uint32_t> frequency{44100};  // Hz the output is opened with
    int32_t channels = 2;                    // output channels; no export changes it
    int32_t audioDevice = 0;
    int32_t bitsPerSample = 16;              // no export changes it
    uint32_t audioBuffersize = 16384;        // bytes per PCM block
    std::atomic<uint32_t> audioBuffers{12};  // most blocks queued on the device at once
    std::atomic<MPEG_BlockPlayedCallback> callback{nullptr};
    std::atomic<bool> callbackOn{false};
    int32_t outputMode = OP_WaveMapper;
    int32_t inputMode = IP_MPEG;
    std::atomic<int32_t> lastError{ERR_None};
    // An error the playback thread met (a failed write, say): kept until MPEG_LastError
    // hands it on, whatever calls come between.
    std::atomic<int32_t> playbackError{ERR_None};
    int32_t playPriority = 0;
    std::atomic<bool> endOfStream{false};

    void SetError(int32_t code) { lastError.store(code, std::memory_order_relaxed); }
    void SetPlaybackError(int32_t code) { playbackError.store(code, std::memory_order_relaxed); }
};

// The engine, or null while none exists.
extern EngineState *Engine;

// The header of the frame read last; the open stream, its decoder context and the
// output sink, each null while there is none.
extern FrameHeader Header;
extern InputStream *Stream;
extern FrameDecoder *Decoder;
extern OutputBuffer *Output;

// The error code held while no engine exists (ERR_NotInitialised after a call without
// an engine); MPEG_LastError reads and clears it then.
extern std::atomic<int32_t> NoEngineError;

// Gain per output channel and polyphase subband; 1.0 passes the band unchanged.
extern std::atomic<float> EqualizerGains[2][32];

// Subband-0 sample of channel 0 in each of the 18 time slots of the last Layer III
// granule decoded; zero until a Layer III granule has been decoded.
extern std::atomic<float> SubbandReadout[18];

// The engine-wide lock of the exports (see export_lock.h): `released` while an export
// waits for the playback thread without it, `idle` told when it is taken back.
struct ExportSerialiser {
    std::mutex mutex;
    std::condition_variable idle;
    bool released = false;
};
extern ExportSerialiser Exports;

// The only channels between the host's transport calls and the playback thread.
extern std::atomic<bool> PauseRequest;
extern std::atomic<bool> StopRequest;

// The longest wait of the parked playback thread, in ms. A resume and a stop signal the
// condition it sleeps on, so the bound is only a safety net; a paused player should not
// wake a dozen times a second for nothing.
constexpr int kParkedWaitMs = 1000;

}  // namespace taramil
