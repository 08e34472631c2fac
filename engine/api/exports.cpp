// The 46 exported functions. Every export checks, in this order, that the engine
// exists, the input mode and the play state; on failure it stores an error code and
// returns a fixed failure value. Nothing is thrown across this boundary.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>

#include "api/engine_state.h"
#include "api/export_lock.h"
#include "api/frame_index_builder.h"
#include "api/playback.h"
#include "decoder/frame_decoder.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "output/output_buffer.h"
#include "taramil2.h"

using namespace taramil;

namespace {

// How long after its start MPEG_Open stops waiting for the frames to be counted, in ms;
// a longer count goes on while the host carries on (the length is estimated from the
// bitrate until then). What comes before the wait (the tags, the search for the stream)
// is bounded too, so the open as a whole stays within about a quarter of a second.
constexpr int kOpenIndexWaitMs = 200;

// The engine, or null after recording ERR_NotInitialised in the module-level word.
EngineState *RequireEngine() {
    EngineState *e = Engine;
    if (e == nullptr) NoEngineError.store(ERR_NotInitialised);
    return e;
}

int32_t StateOf(const EngineState *e) { return e->playState.load(); }

// Releases the stream and the decoder context with its staging block.
void ReleaseFile() {
    delete Decoder;
    Decoder = nullptr;
    IndexBuilder.Stop();
    delete Stream;
    Stream = nullptr;
}

// Ends the playback thread (waiting for it without the export lock) and closes the
// sink. `flushStaged` first hands the staged PCM to the sink, so it is not lost when a
// file is closed while playing.
void EndPlayback(ExportLock &lock, EngineState *e, bool flushStaged) {
    bool wasRunning = false;
    lock.ReleasedWhile([&] { wasRunning = EndPlaybackThread(); });
    if (flushStaged && Decoder) Decoder->FlushBlock();
    if (wasRunning) {
        // The device discards what is still queued.
        std::lock_guard<std::mutex> lock(Playback.outputLock);
        if (Output) Output->Reset();
    }
    ReleaseOutput(e);
    // Staged samples belong to the position playback left; a later play starts afresh.
    if (Decoder) Decoder->DiscardStaged();
    PauseRequest.store(false);
}

// Winds down whatever the engine holds before the record goes away.
void ShutdownEngine(ExportLock &lock, EngineState *e) {
    if (StateOf(e) >= PS_Playing) EndPlayback(lock, e, false);
    lock.ReleasedWhile([] { EndPlaybackThread(); });
    ReleaseOutput(nullptr);
    ReleaseFile();
    PauseRequest.store(false);
    StopRequest.store(false);
}

// The header description of the open stream for the information calls: error 5
// without a stream or without an accepted header, error 3 in states below 2.
bool StreamInfoFor(EngineState *e, StreamInfo &info) {
    if (Stream == nullptr) {
        e->SetError(ERR_Stream);
        return false;
    }
    if (StateOf(e) < PS_Opened) {
        e->SetError(ERR_Engine);
        return false;
    }
    info = Stream->reader.Info();
    if (!info.valid) {
        e->SetError(ERR_Stream);
        return false;
    }
    e->SetError(ERR_None);
    return true;
}

// The sampling rate of header word `w` (a stream's first frame), or `otherwise` when it
// is no header.
uint32_t FirstFrameRate(uint32_t w, uint32_t otherwise) {
    const uint32_t version = (w >> 19) & 3u;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    if (!IsValidHeader(w) || version == 1) return otherwise;
    return FrequencyTable[((w >> 10) & 3u) + (version == 0 ? 6 : version == 2 ? 3 : 0)];
}

// Stream, sink and state 3, as the playback read-outs need them.
bool ReadoutAllowed(EngineState *e) {
    if (Stream == nullptr) {
        e->SetError(ERR_Stream);
        return false;
    }
    bool haveSink;
    {
        std::lock_guard<std::mutex> lock(Playback.outputLock);
        haveSink = Output != nullptr;
    }
    if (!haveSink) {
        e->SetError(ERR_Output);
        return false;
    }
    if (StateOf(e) != PS_Playing) {
        e->SetError(ERR_Engine);
        return false;
    }
    e->SetError(ERR_None);
    return true;
}

// The calls that wait for the playback thread to end cannot run on that thread (the
// host's block-played callback runs there): they are refused with ERR_Engine.
bool RefusedOnPlaybackThread() {
    if (!ExportLock::OnPlaybackThread()) return false;
    if (EngineState *e = Engine) e->SetError(ERR_Engine);
    return true;
}

bool InStates12(EngineState *e) {
    const int32_t s = StateOf(e);
    return s == PS_Ready || s == PS_Opened;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

extern "C" bool TARAMIL2_CALL MPEG_Init(void) {
    ExportLock lock;
    if (RefusedOnPlaybackThread()) return false;
    if (Engine != nullptr) {
        ShutdownEngine(lock, Engine);
        delete Engine;
        Engine = nullptr;
    }
    EngineState *e = new (std::nothrow) EngineState;
    if (e == nullptr) {
        NoEngineError.store(ERR_Engine);
        return false;
    }
    e->playState.store(PS_None);
    Engine = e;
    NoEngineError.store(ERR_None);
    e->playState.store(PS_Ready);
    e->outputMode = OP_WaveMapper;
    for (auto &channel : EqualizerGains)
        for (auto &gain : channel) gain.store(1.0f);
    return true;
}

extern "C" bool TARAMIL2_CALL MPEG_Deinit(void) {
    ExportLock lock;
    if (RefusedOnPlaybackThread()) return false;
    if (Engine != nullptr) {
        // A host that did not stop and close first must not leave a thread or a file
        // working on a released record.
        ShutdownEngine(lock, Engine);
        delete Engine;
        Engine = nullptr;
    }
    return true;
}

extern "C" int TARAMIL2_CALL MPEG_LastError(void) {
    ExportLock lock;
    EngineState *e = Engine;
    if (e == nullptr) return NoEngineError.exchange(ERR_None);
    // The last call's error first; an error of the playback thread waits for a read of
    // its own, so no call in between wipes it.
    const int32_t code = e->lastError.exchange(ERR_None);
    if (code != ERR_None) return code;
    return e->playbackError.exchange(ERR_None);
}

// ---------------------------------------------------------------- file and tag

extern "C" void TARAMIL2_CALL MPEG_SetInputFilename(const char *name) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    if (!InStates12(e)) return e->SetError(ERR_Engine);
    e->inputFilename = name;
    e->SetError(ERR_None);
}

extern "C" const char *TARAMIL2_CALL MPEG_GetInputFilename(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return nullptr;
    e->SetError(ERR_None);
    return e->inputFilename;
}

extern "C" void TARAMIL2_CALL MPEG_SetWAVFilename(const char *name) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    if (!InStates12(e)) return e->SetError(ERR_Engine);
    e->wavFilename = name;
    e->SetError(ERR_None);
}

extern "C" const char *TARAMIL2_CALL MPEG_GetWAVFilename(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return nullptr;
    e->SetError(ERR_None);
    return e->wavFilename;
}

extern "C" int TARAMIL2_CALL MPEG_Open(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    if (e->inputMode != IP_MPEG) return -1;

    const auto openStart = std::chrono::steady_clock::now();
    if (StateOf(e) != PS_Ready) {
        // Opens nothing: the decoder context gets fresh tables (handed to the playback
        // thread at its next frame while it runs).
        RequestDecoderRenewal();
        return 0;
    }

    ReleaseFile();
    std::unique_ptr<FrameDecoder> decoder(new (std::nothrow) FrameDecoder);
    if (!decoder || !decoder->AllocateBlock(e->audioBuffersize)) {
        e->SetError(ERR_Memory);
        return -1;
    }
    decoder->SetVolume(e->scaleFactor.load());
    decoder->SetReadout(SubbandReadout);

    platform::FileError fileError = platform::FileError::None;
    std::unique_ptr<InputStream> stream = InputStream::OpenFile(e->inputFilename, fileError);
    if (!stream) {
        e->SetError(ERR_Stream);
        return -1;
    }
    // A file that cannot be opened, or whose tag area cannot be read, still moves the
    // engine to state 2 with error 5: the host reads the error and closes.
    if (!stream->IsOpen() || !stream->TagAreaRead()) e->SetError(ERR_Stream);

    // The first frame tells what the stream is; playback then starts with that same
    // frame, not the one after it.
    const ReadResult first = stream->ReadFrame(Header);
    if (first == ReadResult::kFrame) {
        stream->reader.RestartAtFirstFrame(stream->bits);
        // The frames are counted for the exact length; a file too long to count at
        // once goes on being counted while the host carries on.
        // (A header frame's count stands meanwhile: no wait then.)
        const bool counted = stream->reader.FrameCountKnown();
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - openStart);
        const auto left = std::chrono::milliseconds(kOpenIndexWaitMs) - waited;
        IndexBuilder.Start(stream->reader, counted ? std::chrono::milliseconds(0)
                                                   : std::max(left, std::chrono::milliseconds(0)));
    } else if (stream->IsOpen()) {
        e->SetError(ERR_Stream);  // no MPEG audio frame in the file
    }
    // Long searches through bytes without frames give way to a stop or a seek.
    stream->reader.SetInterrupt(
        [] { return StopRequest.load(std::memory_order_relaxed) || Playback.seeksWaiting.load() > 0; });
    const StreamInfo info = stream->reader.Info();
    if (info.valid) e->frequency.store(FrequencyTable[info.samplingIndex]);
    Stream = stream.release();
    Decoder = decoder.release();
    e->frameCounter.store(0);
    e->endOfStream.store(false);
    e->playState.store(PS_Opened);
    return 0;
}

extern "C" int TARAMIL2_CALL MPEG_Close(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    const int32_t state = StateOf(e);
    if (e->inputMode != IP_MPEG || state < PS_Opened) return -1;
    if (state >= PS_Playing && RefusedOnPlaybackThread()) return -1;
    if (state >= PS_Playing) {
        // Closing while playing or paused ends the playback first: nothing the thread
        // uses is released under it, and the sink (a WAV file) is completed.
        EndPlayback(lock, e, state == PS_Playing);
    }
    ReleaseFile();
    e->frameCounter.store(0);
    e->playState.store(PS_Ready);
    e->endOfStream.store(false);
    return 0;
}

extern "C" const MPEG_ID3Tag *TARAMIL2_CALL MPEG_GetID3Tag(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return nullptr;
    if (StateOf(e) < PS_Opened) {
        e->SetError(ERR_Engine);
        return nullptr;
    }
    if (Stream == nullptr) return nullptr;
    return reinterpret_cast<const MPEG_ID3Tag *>(Stream->GetTag());
}

// ---------------------------------------------------------------- transport

extern "C" int TARAMIL2_CALL MPEG_Play(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    if (e->inputMode != IP_MPEG) return 0;
    if (StateOf(e) != PS_Opened) return -1;
    if (Stream == nullptr) return -1;
    e->endOfStream.store(false);
    if (Decoder == nullptr) {
        e->SetError(ERR_Engine);
        return -1;
    }
    // A block size changed since the open takes effect here.
    if (!Decoder->Stage().Allocated() || Decoder->Stage().BlockSize() != e->audioBuffersize) {
        if (!Decoder->AllocateBlock(e->audioBuffersize)) {
            e->SetError(ERR_Memory);
            return -1;
        }
    }

    int32_t sinkError = ERR_None;
    std::unique_ptr<OutputBuffer> sink = OutputBuffer::Open(OutputSettingsOf(e), sinkError);
    if (!sink) {
        // A device or WAV file that cannot be opened is an output failure; only a sink
        // that cannot be allocated is a memory failure.
        e->SetError(sinkError == ERR_None ? ERR_Memory : sinkError);
        return -1;
    }
    // The device's clock starts where the stream is.
    sink->SetOrigin(StreamTimeMs(e->frameCounter.load()));
    {
        std::lock_guard<std::mutex> lock(Playback.outputLock);
        Output = sink.release();
    }
    Decoder->SetSink(Output);
    // Playback always starts at the first frame (after an open or a stop), from silence.
    Decoder->ClearHistory();
    PauseRequest.store(false);
    e->playState.store(PS_Playing);
    if (!StartPlaybackThread(e)) {
        e->SetError(ERR_Engine);
        e->playState.store(PS_Opened);
        ReleaseOutput(e);
        return -1;
    }
    return 0;
}

extern "C" int TARAMIL2_CALL MPEG_Stop(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    if (e->inputMode != IP_MPEG || StateOf(e) < PS_Playing) return -1;
    if (RefusedOnPlaybackThread()) return -1;
    EndPlayback(lock, e, false);
    if (Stream) {
        Stream->reader.Rewind();
        // The next playback starts at the first frame: its sink opens at that rate, not
        // at the rate a change in the stream left behind.
        e->frequency.store(FirstFrameRate(Stream->reader.FirstHeaderWord(), e->frequency.load()));
    }
    e->frameCounter.store(0);
    e->playState.store(PS_Opened);
    return 0;
}

extern "C" bool TARAMIL2_CALL MPEG_Pause(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return false;
    if (e->inputMode != IP_MPEG || StateOf(e) != PS_Playing) return false;
    PauseRequest.store(true);
    {
        std::lock_guard<std::mutex> lock(Playback.outputLock);
        if (Output) Output->Pause();
    }
    e->playState.store(PS_Paused);
    return true;
}

extern "C" bool TARAMIL2_CALL MPEG_Resume(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return false;
    if (e->inputMode != IP_MPEG || StateOf(e) != PS_Paused) return false;
    e->playState.store(PS_Playing);
    {
        std::lock_guard<std::mutex> lock(Playback.outputLock);
        if (Output) Output->Restart();
    }
    PauseRequest.store(false);
    WakePlaybackThread();
    return true;
}

extern "C" bool TARAMIL2_CALL MPEG_Seek(unsigned int milliseconds) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return false;
    if (!ReadoutAllowed(e)) return false;
    bool moved;
    Playback.seeksWaiting.fetch_add(1);
    {
        std::lock_guard<std::mutex> lock(Playback.streamLock);
        uint32_t frameCounter = e->frameCounter.load();
        moved = Stream->SeekMs(Header, milliseconds, frameCounter);
        e->frameCounter.store(frameCounter);
        if (moved) Playback.seeksDone.fetch_add(1);
        // A refusal the host can do something about names its cause: the frames are
        // still being counted (the same seek succeeds once they are), or the file failed
        // while the frames up to the target were read. A target outside the stream is
        // plainly refused.
        using Refusal = FrameReader::SeekRefusal;
        const Refusal refusal = Stream->reader.SeekRefused();
        if (refusal == Refusal::kIndexPending) e->SetError(ERR_Engine);
        if (refusal == Refusal::kReadFailed) e->SetError(ERR_Stream);
        // The sound device's queue is cut; the samples staged for it (up to one block)
        // belong to the old position too. A WAV file keeps them: nothing of it is queued.
        if (e->outputMode == OP_WaveMapper && Decoder) Decoder->DiscardStaged();
        // Queued audio is cut whether or not the position moved, before the thread can
        // queue the first block of the new position (the lock order is the thread's own:
        // the stream, then the output).
        std::lock_guard<std::mutex> sinkLock(Playback.outputLock);
        if (Output) {
            Output->Reset();
            // What the device plays next starts with the next frame read.
            Output->SetOrigin(StreamTimeMs(frameCounter));
        }
    }
    if (Playback.seeksWaiting.fetch_sub(1) == 1) {
        // The playback thread may sleep until no seek waits any more.
        {
            std::lock_guard<std::mutex> wakeLock(Playback.wakeMutex);
        }
        Playback.wake.notify_all();
    }
    return moved;
}

extern "C" bool TARAMIL2_CALL MPEG_GetEndOfStream(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return false;
    e->SetError(ERR_None);
    return e->endOfStream.load();
}

extern "C" int TARAMIL2_CALL MPEG_GetPlayState(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    e->SetError(ERR_None);
    return StateOf(e);
}

// ---------------------------------------------------------------- settings

extern "C" void TARAMIL2_CALL MPEG_SetOutputMode(int mode) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    if (!InStates12(e)) return e->SetError(ERR_Engine);
    e->outputMode = mode;
    e->SetError(ERR_None);
}

extern "C" int TARAMIL2_CALL MPEG_GetOutputMode(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    if (!InStates12(e)) {
        e->SetError(ERR_Engine);
        return -1;
    }
    e->SetError(ERR_None);
    return e->outputMode;
}

// One entry point under two names: it answers the output mode. A DLL cannot hold an
// alias symbol; there the module definition file exports this name for the same code.
#ifndef _WIN32
extern "C" int TARAMIL2_CALL MPEG_GetOutputDevice(void) __attribute__((alias("MPEG_GetOutputMode")));
#endif

extern "C" void TARAMIL2_CALL MPEG_SetInputMode(int mode) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    if (StateOf(e) != PS_Ready) return e->SetError(ERR_Engine);
    e->inputMode = mode;
    e->SetError(ERR_None);
}

extern "C" int TARAMIL2_CALL MPEG_GetInputMode(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    e->SetError(ERR_None);
    return e->inputMode;
}

namespace {

void SetDevice(int device) {
    EngineState *e = RequireEngine();
    if (!e) return;
    if (!InStates12(e)) return e->SetError(ERR_Engine);
    e->audioDevice = device;
    e->SetError(ERR_None);
}

}  // namespace

extern "C" void TARAMIL2_CALL MPEG_SetOutputDevice(int device) {
    ExportLock lock;
    SetDevice(device);
}

extern "C" void TARAMIL2_CALL MPEG_SetAudioDevice(int device) {
    ExportLock lock;
    SetDevice(device);
}

extern "C" int TARAMIL2_CALL MPEG_GetAudioDevice(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return 0;
    return e->audioDevice;
}

extern "C" void TARAMIL2_CALL MPEG_SetAudioBuffersize(unsigned int bytes) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    if (!InStates12(e)) return e->SetError(ERR_NotInitialised);
    if (bytes != 0) e->audioBuffersize = bytes;
    e->SetError(ERR_None);
}

extern "C" void TARAMIL2_CALL MPEG_SetAudioBuffers(unsigned int count) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    if (!InStates12(e)) return e->SetError(ERR_Engine);
    if (count != 0) e->audioBuffers.store(count);
    e->SetError(ERR_None);
}

extern "C" int TARAMIL2_CALL MPEG_GetAudioBuffersize(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    if (StateOf(e) < PS_Ready) {
        e->SetError(ERR_NotInitialised);
        return -1;
    }
    e->SetError(ERR_None);
    return int(e->audioBuffersize);
}

extern "C" int TARAMIL2_CALL MPEG_GetAudioBuffers(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    if (StateOf(e) < PS_Ready) {
        e->SetError(ERR_NotInitialised);
        return -1;
    }
    e->SetError(ERR_None);
    return int(e->audioBuffers.load());
}

extern "C" void TARAMIL2_CALL MPEG_SetPlayPriority(int priority) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    if (!InStates12(e)) return e->SetError(ERR_Engine);
    e->playPriority = priority;
    e->SetError(ERR_None);
}

extern "C" int TARAMIL2_CALL MPEG_GetPlayPriority(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    if (StateOf(e) < PS_Ready) {
        e->SetError(ERR_Engine);
        return -1;
    }
    return e->playPriority;
}

extern "C" void TARAMIL2_CALL MPEG_SetScaleFactor(int factor) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    if (StateOf(e) < PS_Ready) return e->SetError(ERR_Engine);
    e->scaleFactor.store(factor);
    e->SetError(ERR_None);
}

extern "C" int TARAMIL2_CALL MPEG_GetScaleFactor(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return 0;
    if (StateOf(e) < PS_Ready) {
        e->SetError(ERR_Engine);
        return 0;
    }
    e->SetError(ERR_None);
    return e->scaleFactor.load();
}

extern "C" void TARAMIL2_CALL MPEG_SetEqualizer(int on) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    e->equalizer.store(on & 0xFF);  // a boolean byte: only the low byte counts
}

extern "C" bool TARAMIL2_CALL MPEG_GetEqualizer(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return false;
    return e->equalizer.load() != 0;
}

extern "C" void TARAMIL2_CALL MPEG_SetEqualizerValue(int band, int value) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    if (StateOf(e) < PS_Ready || band < 1 || band > 32) return e->SetError(ERR_Engine);
    // Whole hundreds: 100..199 give 1.0, 250 gives 2.0, 0..99 mute the band.
    const float gain = float(value / 100);
    EqualizerGains[0][band - 1].store(gain);
    EqualizerGains[1][band - 1].store(gain);
}

extern "C" float TARAMIL2_CALL MPEG_GetEqualizerValue(int band) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return 0.0f;
    if (StateOf(e) < PS_Ready || band < 1 || band > 32) {
        e->SetError(ERR_Engine);
        return 0.0f;
    }
    return EqualizerGains[0][band - 1].load();
}

extern "C" void TARAMIL2_CALL MPEG_SetCallback(int kind, int enable, MPEG_BlockPlayedCallback callback) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return;
    if (StateOf(e) != PS_Ready) return e->SetError(ERR_Engine);
    if (kind == 0) {
        if (enable & 0xFF) {
            e->callback.store(callback);
            e->callbackOn.store(true);
        } else {
            e->callbackOn.store(false);
            e->callback.store(nullptr);
        }
    }
    e->SetError(ERR_None);
}

// ---------------------------------------------------------------- stream information

extern "C" int TARAMIL2_CALL MPEG_GetFrequency(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    StreamInfo info;
    if (!StreamInfoFor(e, info)) return -1;
    return int(FrequencyTable[info.samplingIndex]);
}

extern "C" int TARAMIL2_CALL MPEG_GetBitrate(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    StreamInfo info;
    if (!StreamInfoFor(e, info)) return -1;
    return int(FrameReader::Bitrate(info));
}

extern "C" int TARAMIL2_CALL MPEG_GetChannels(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    StreamInfo info;
    if (!StreamInfoFor(e, info)) return -1;
    return info.mode;
}

extern "C" int TARAMIL2_CALL MPEG_GetLayer(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    StreamInfo info;
    if (!StreamInfoFor(e, info)) return -1;
    return info.layer;
}

extern "C" int TARAMIL2_CALL MPEG_GetLength(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    if (e->inputMode == IP_CDAudio) return 10000;
    if (e->inputMode != IP_MPEG) {
        e->SetError(ERR_NotInitialised);
        return -1;
    }
    StreamInfo info;
    if (!StreamInfoFor(e, info)) return -1;
    return int(Stream->reader.LengthMs(info));
}

extern "C" int TARAMIL2_CALL MPEG_GetPosition(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    if (e->inputMode != IP_MPEG) {
        e->SetError(ERR_NotInitialised);
        return -1;
    }
    StreamInfo info;
    if (!StreamInfoFor(e, info)) return -1;
    const uint32_t decoded = FrameReader::PositionMs(info, e->frameCounter.load());
    // The sound device plays about a queue's length (a second by default) behind the
    // decoding: the position there is what it has played, never ahead of the decoding.
    // A WAV file and the modes without output are where the decoding is.
    if (e->outputMode == OP_WaveMapper) {
        std::lock_guard<std::mutex> sinkLock(Playback.outputLock);
        uint32_t played = 0;
        if (Output && Output->PlayedMs(played)) return int(std::min(played, decoded));
    }
    return int(decoded);
}

// ---------------------------------------------------------------- read-outs

extern "C" int TARAMIL2_CALL MPEG_GetAudioBufferLoad(void) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return -1;
    if (!ReadoutAllowed(e)) return -1;
    std::lock_guard<std::mutex> sinkLock(Playback.outputLock);
    return Output ? int(Output->Load()) : 0;
}

extern "C" float TARAMIL2_CALL MPEG_GetSubbandFloats(int index) {
    ExportLock lock;
    EngineState *e = RequireEngine();
    if (!e) return 0.0f;
    if (!ReadoutAllowed(e)) return 0.0f;
    if (index < 0 || index > 17) return 0.0f;
    return SubbandReadout[index].load();
}
