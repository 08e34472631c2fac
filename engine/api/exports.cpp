// The 46 exported functions. Every export checks, in this order, that the engine
// exists, the input mode and the play state; on failure it stores an error code and
// returns a fixed failure value. Nothing is thrown across this boundary.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>

#include "api/engine.h"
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

// Host calls run one at a time under ExportMutex. Calls from the block-played callback
// run on the playback thread and take no lock: the host call holding it may be waiting
// for that thread's answer.
class ExportLock {
public:
    ExportLock() {
        if (!Engine::OnPlaybackThread()) m_lock = std::unique_lock<std::mutex>(ExportMutex);
    }

private:
    std::unique_lock<std::mutex> m_lock;
};

int32_t StateOf(const Engine *e) { return e->snap.playState.load(); }

// The sampling rate of header word `w` (a stream's first frame), or `otherwise` when it
// is no header.
uint32_t FirstFrameRate(uint32_t w, uint32_t otherwise) {
    const uint32_t version = (w >> 19) & 3u;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    if (!IsValidHeader(w) || version == 1) return otherwise;
    return FrequencyTable[((w >> 10) & 3u) + (version == 0 ? 6 : version == 2 ? 3 : 0)];
}

// After the playback thread has ended and been joined: the sink closed, the staged
// samples dropped (they belong to the position playback left; a later play starts
// afresh), and the file open now is the one heard last (a gapless change of file may
// have put the host's next file in place of the first).
void ReleasePlayback(Engine *e) {
    e->CloseOutput();
    e->stage.Discard();
    e->settings.inputFilename = e->snap.inputFilename.load();
    e->nextFilename.store(nullptr);
}

// The same, and then the stream back at its first frame (the next playback starts
// there, its sink at that frame's rate, not at the rate a change in the stream left
// behind), state 2.
void SettleStopped(Engine *e) {
    ReleasePlayback(e);
    if (e->stream) {
        e->stream->reader.Rewind();
        e->frequency = FirstFrameRate(e->stream->reader.FirstHeaderWord(), e->frequency);
    }
    e->SetFrames(0);
    e->sampleIndex = 0;
    e->snap.playState.store(PS_Opened);
}

// The engine, or null after recording ERR_NotInitialised in the module-level word. A
// playback thread that ended since the last call (it carried out a stop whose caller
// had given up on it) is joined first, and the engine is stopped: every call finds the
// state the thread left.
Engine *RequireEngine() {
    Engine *e = TheEngine;
    if (e == nullptr) {
        NoEngineError.store(ERR_NotInitialised);
        return nullptr;
    }
    if (e->JoinEndedThread()) SettleStopped(e);
    return e;
}

// Releases the stream and the decoder context. The walk of the stream's frame index
// is stopped first (a walk held up in a read keeps the stream until it ends).
void ReleaseFile(Engine *e) {
    e->snap.haveStream.store(false);
    e->decoder.reset();
    e->indexBuilder.Stop();
    e->stream.reset();
    e->snap.tagSlot.store(-1);
    e->SetHeardRange();
    e->PublishStreamFacts();
}

// Ends the playback thread and closes the sink. `flushStaged` first hands the
// staged PCM to the sink, so it is not lost when a file is closed while playing. False,
// with ERR_Engine, when the thread did not answer in time: it still owns what it has.
bool EndPlayback(Engine *e, bool flushStaged) {
    if (e->ThreadRunning() && !e->EndThread(flushStaged)) {
        e->SetError(ERR_Engine);
        return false;
    }
    ReleasePlayback(e);
    return true;
}

// Winds down whatever the engine holds before the record goes away. False when the
// playback thread does not answer: it is left to itself with the engine, which it
// releases when it ends; the caller must not touch it any more.
bool ShutdownEngine(Engine *e) {
    if (!EndPlayback(e, false)) {
        e->AbandonThread();
        return false;
    }
    ReleaseFile(e);
    return true;
}

// Stream, sink and state 3, as the playback read-outs need them.
bool ReadoutAllowed(Engine *e) {
    if (!e->stream) {
        e->SetError(ERR_Stream);
        return false;
    }
    if (!e->snap.haveSink.load()) {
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

// The read-outs (position, play state, end of stream, buffer load, subband values, the
// error code, the stream information) take no lock and never wait behind another call:
// they read the snapshot the engine's owner publishes, which outlives every engine. Null
// after recording ERR_NotInitialised when no engine exists.
Snapshot *ReadoutEngine() {
    if (Engine::snap.engineExists.load()) return &Engine::snap;
    NoEngineError.store(ERR_NotInitialised);
    return nullptr;
}

// Stream, sink and state 3, as the playback read-outs need them.
bool PlaybackReadoutAllowed(Snapshot &s) {
    int32_t error = ERR_None;
    if (!s.haveStream.load()) error = ERR_Stream;
    else if (!s.haveSink.load()) error = ERR_Output;
    else if (s.playState.load() != PS_Playing) error = ERR_Engine;
    s.lastError.store(error);
    return error == ERR_None;
}

// The header description of the open stream for the information calls and the
// position: error 5 without a stream, error 3 in states below 2, error 5 without an
// accepted header.
bool PublishedStreamInfo(Snapshot &s, StreamInfo &info) {
    int32_t error = ERR_None;
    if (!s.haveStream.load()) error = ERR_Stream;
    else if (s.playState.load() < PS_Opened) error = ERR_Engine;
    else if (info = FrameReader::InfoOf(s.streamWord.load()); !info.valid) error = ERR_Stream;
    s.lastError.store(error);
    return error == ERR_None;
}

// The calls that wait for the playback thread to end cannot run on that thread (the
// host's block-played callback runs there): they are refused with ERR_Engine.
bool RefusedOnPlaybackThread() {
    if (!Engine::OnPlaybackThread()) return false;
    if (Engine *e = TheEngine) e->SetError(ERR_Engine);
    return true;
}

// No file plays: state 1 (ready) or 2 (opened). The settings the playback thread reads
// change only then.
bool NothingPlays(const Engine *e) {
    const int32_t s = StateOf(e);
    return s == PS_Ready || s == PS_Opened;
}

// The opening of the exports that change a setting only while nothing plays: the lock
// (none on the playback thread), the engine (ERR_NotInitialised without one) and the
// state (`refusal` while a file plays); then `change` on the engine, and error 0.
template <class Change>
void ChangeWhileNothingPlays(Change change, int32_t refusal = ERR_Engine) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return;
    if (!NothingPlays(e)) return e->SetError(refusal);
    change(*e);
    e->SetError(ERR_None);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

extern "C" bool TARAMIL2_CALL MPEG_Init(void) {
    ExportLock lock;
    if (RefusedOnPlaybackThread()) return false;
    if (Engine *old = TheEngine) {
        TheEngine = nullptr;
        Engine::snap.engineExists.store(false);
        if (ShutdownEngine(old)) delete old;  // else the thread releases it
    }
    Engine *e = new (std::nothrow) Engine;
    if (e == nullptr) {
        NoEngineError.store(ERR_Engine);
        return false;
    }
    TheEngine = e;
    NoEngineError.store(ERR_None);
    Engine::snap.engineExists.store(true);
    e->snap.playState.store(PS_Ready);
    e->settings.outputMode = OP_WaveMapper;
    return true;
}

extern "C" bool TARAMIL2_CALL MPEG_Deinit(void) {
    ExportLock lock;
    if (RefusedOnPlaybackThread()) return false;
    if (Engine *e = TheEngine) {
        // A host that did not stop and close first must not leave a thread or a file
        // working on a released record. A thread stuck in a system call keeps its
        // engine: it is left behind, not released under it, and releases it when it ends.
        TheEngine = nullptr;
        Engine::snap.engineExists.store(false);
        if (ShutdownEngine(e)) delete e;
    }
    return true;
}

extern "C" int TARAMIL2_CALL MPEG_LastError(void) {
    // A read-out: no lock (see ReadoutEngine).
    if (!Engine::snap.engineExists.load()) return NoEngineError.exchange(ERR_None);
    // The last call's error first; an error of the playback thread waits for a read of
    // its own, so no call in between wipes it.
    const int32_t code = Engine::snap.lastError.exchange(ERR_None);
    if (code != ERR_None) return code;
    return Engine::snap.playbackError.exchange(ERR_None);
}

// ---------------------------------------------------------------- file and tag

extern "C" void TARAMIL2_CALL MPEG_SetInputFilename(const char *name) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return;
    const int32_t state = StateOf(e);
    if (state == PS_Playing || state == PS_Paused) {
        // The file to follow the playing one without a gap (null: none).
        e->nextFilename.store(name);
        return e->SetError(ERR_None);
    }
    if (!NothingPlays(e)) return e->SetError(ERR_Engine);
    e->settings.inputFilename = name;
    e->snap.inputFilename.store(name);
    e->SetError(ERR_None);
}

extern "C" const char *TARAMIL2_CALL MPEG_GetInputFilename(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return nullptr;
    e->SetError(ERR_None);
    return e->snap.inputFilename.load();
}

extern "C" void TARAMIL2_CALL MPEG_SetWAVFilename(const char *name) {
    ChangeWhileNothingPlays([name](Engine &e) { e.settings.wavFilename = name; });
}

extern "C" const char *TARAMIL2_CALL MPEG_GetWAVFilename(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return nullptr;
    e->SetError(ERR_None);
    return e->settings.wavFilename;
}

extern "C" int TARAMIL2_CALL MPEG_Open(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return -1;
    if (e->settings.inputMode != IP_MPEG) return -1;

    const auto openStart = std::chrono::steady_clock::now();
    if (StateOf(e) != PS_Ready) {
        // Opens nothing: the decoder context gets fresh tables (from the playback thread
        // before its next frame while it runs).
        if (e->ThreadRunning()) {
            if (!e->Run(Command::kRenew).answered) e->SetError(ERR_Engine);
        } else if (e->decoder) {
            e->decoder->RebuildTables();
        }
        return 0;
    }

    ReleaseFile(e);
    std::unique_ptr<FrameDecoder> decoder(new (std::nothrow) FrameDecoder);
    if (!decoder || !e->stage.Allocate(e->settings.audioBuffersize)) {
        e->SetError(ERR_Memory);
        return -1;
    }
    decoder->SetVolume(e->live.scaleFactor.load());

    platform::FileError fileError = platform::FileError::None;
    std::shared_ptr<InputStream> stream = InputStream::OpenFile(e->settings.inputFilename, fileError);
    if (!stream) {
        e->SetError(ERR_Stream);
        return -1;
    }
    // A file that cannot be opened, or whose tag area cannot be read, still moves the
    // engine to state 2 with error 5: the host reads the error and closes.
    if (!stream->IsOpen() || !stream->TagAreaRead()) e->SetError(ERR_Stream);

    // The first frame tells what the stream is; playback then starts with that same
    // frame, not the one after it.
    const ReadResult first = stream->ReadFrame(e->header);
    if (first == ReadResult::kFrame) {
        stream->reader.RestartAtFirstFrame(stream->bits);
        // The frames are counted for the exact length; a file too long to count at
        // once goes on being counted while the host carries on.
        // (A header frame's count stands meanwhile: no wait then.)
        const bool counted = stream->reader.FrameCountKnown();
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - openStart);
        const auto left = std::chrono::milliseconds(kOpenIndexWaitMs) - waited;
        e->indexBuilder.Start(stream,
                              counted ? std::chrono::milliseconds(0)
                                      : std::max(left, std::chrono::milliseconds(0)),
                              [e] { e->FrameNumberCorrected(); },
                              [e](uint32_t frames) { e->FramesCounted(frames); });
    } else if (stream->IsOpen()) {
        e->SetError(ERR_Stream);  // no MPEG audio frame in the file
    }
    // Long searches through bytes without frames give way to a command for the thread.
    stream->reader.SetInterrupt([e] { return e->CommandPending(); });
    const StreamInfo info = stream->reader.Info();
    if (info.valid) e->frequency = FrequencyTable[info.samplingIndex];
    e->stream = std::move(stream);
    e->decoder = std::move(decoder);
    e->snap.tagSlot.store(e->StoreTag());
    e->SetHeardRange();
    e->sampleIndex = 0;
    e->SetFrames(0);  // publishes the stream's facts too
    e->snap.haveStream.store(true);
    e->snap.endOfStream.store(false);
    e->snap.playState.store(PS_Opened);
    return 0;
}

extern "C" int TARAMIL2_CALL MPEG_Close(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return -1;
    const int32_t state = StateOf(e);
    if (e->settings.inputMode != IP_MPEG || state < PS_Opened) return -1;
    if (state >= PS_Playing && RefusedOnPlaybackThread()) return -1;
    // Closing while playing or paused ends the playback first: nothing the thread uses
    // is released under it, and the sink (a WAV file) is completed.
    if (state >= PS_Playing && !EndPlayback(e, state == PS_Playing)) return -1;
    ReleaseFile(e);
    e->SetFrames(0);
    e->snap.playState.store(PS_Ready);
    e->snap.endOfStream.store(false);
    return 0;
}

extern "C" const MPEG_ID3Tag *TARAMIL2_CALL MPEG_GetID3Tag(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return nullptr;
    if (StateOf(e) < PS_Opened) {
        e->SetError(ERR_Engine);
        return nullptr;
    }
    // The record of the file heard, which after a gapless change of file is no longer
    // the stream the playback thread reads.
    const int32_t slot = e->snap.tagSlot.load();
    if (!e->snap.haveStream.load() || slot < 0) return nullptr;
    return reinterpret_cast<const MPEG_ID3Tag *>(e->tags[slot]);
}

// ---------------------------------------------------------------- transport

extern "C" int TARAMIL2_CALL MPEG_Play(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return -1;
    if (e->settings.inputMode != IP_MPEG) return 0;
    if (StateOf(e) != PS_Opened) return -1;
    if (!e->stream) return -1;
    e->snap.endOfStream.store(false);
    if (!e->decoder) {
        e->SetError(ERR_Engine);
        return -1;
    }
    // A block size changed since the open takes effect here.
    if (!e->stage.Allocated() || e->stage.BlockSize() != e->settings.audioBuffersize) {
        if (!e->stage.Allocate(e->settings.audioBuffersize)) {
            e->SetError(ERR_Memory);
            return -1;
        }
    }
    e->stage.Discard();

    int32_t sinkError = ERR_None;
    std::unique_ptr<OutputBuffer> sink = e->OpenOutput(sinkError);
    if (!sink) {
        // A device or WAV file that cannot be opened is an output failure; only a sink
        // that cannot be allocated is a memory failure.
        e->SetError(sinkError);
        return -1;
    }
    // What is heard of the stream depends on the output (the device leaves out an
    // encoder's delay and padding); the device's clock starts where the stream is.
    e->SetHeardRange();
    e->sampleIndex = uint64_t{e->frameCounter} * SamplesPerFrame(e->header);
    sink->SetOrigin(e->HeardTimeMs(e->frameCounter));
    e->output = std::move(sink);
    e->snap.haveSink.store(true);
    e->PublishOutput();
    // Playback always starts at the first frame (after an open or a stop), from silence.
    e->decoder->ClearHistory();
    e->snap.playState.store(PS_Playing);
    if (!e->StartThread()) {
        e->SetError(ERR_Engine);
        e->snap.playState.store(PS_Opened);
        // Nothing was played: no WAV file stays behind.
        e->output->Discard();
        e->CloseOutput();
        return -1;
    }
    return 0;
}

extern "C" int TARAMIL2_CALL MPEG_Stop(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return -1;
    if (e->settings.inputMode != IP_MPEG || StateOf(e) < PS_Playing) return -1;
    if (RefusedOnPlaybackThread()) return -1;
    if (!EndPlayback(e, false)) return -1;
    SettleStopped(e);
    return 0;
}

// Pause, resume and seek are carried out by the playback thread at a frame boundary
// (at once when the host's callback calls them, on that thread). Without its answer in
// time they fail with ERR_Engine.

extern "C" bool TARAMIL2_CALL MPEG_Pause(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return false;
    if (e->settings.inputMode != IP_MPEG || StateOf(e) != PS_Playing) return false;
    const Answer answer = e->Run(Command::kPause);
    if (!answer.answered) e->SetError(ERR_Engine);
    return answer.result != 0;
}

extern "C" bool TARAMIL2_CALL MPEG_Resume(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return false;
    if (e->settings.inputMode != IP_MPEG || StateOf(e) != PS_Paused) return false;
    const Answer answer = e->Run(Command::kResume);
    if (!answer.answered) e->SetError(ERR_Engine);
    return answer.result != 0;
}

extern "C" bool TARAMIL2_CALL MPEG_Seek(unsigned int milliseconds) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return false;
    if (!ReadoutAllowed(e)) return false;
    const Answer answer = e->Run(Command::kSeek, milliseconds);
    e->SetError(answer.error);
    return answer.result != 0;
}

extern "C" bool TARAMIL2_CALL MPEG_GetEndOfStream(void) {
    Snapshot *s = ReadoutEngine();
    if (!s) return false;
    s->lastError.store(ERR_None);
    return s->endOfStream.load();
}

extern "C" int TARAMIL2_CALL MPEG_GetPlayState(void) {
    Snapshot *s = ReadoutEngine();
    if (!s) return -1;
    s->lastError.store(ERR_None);
    return s->playState.load();
}

// ---------------------------------------------------------------- settings

extern "C" void TARAMIL2_CALL MPEG_SetOutputMode(int mode) {
    ChangeWhileNothingPlays([mode](Engine &e) { e.settings.outputMode = mode; });
}

extern "C" int TARAMIL2_CALL MPEG_GetOutputMode(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return -1;
    if (!NothingPlays(e)) {
        e->SetError(ERR_Engine);
        return -1;
    }
    e->SetError(ERR_None);
    return e->settings.outputMode;
}

// One entry point under two names: it answers the output mode. A DLL cannot hold an
// alias symbol; there the module definition file exports this name for the same code.
#ifndef _WIN32
extern "C" int TARAMIL2_CALL MPEG_GetOutputDevice(void) __attribute__((alias("MPEG_GetOutputMode")));
#endif

extern "C" void TARAMIL2_CALL MPEG_SetInputMode(int mode) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return;
    if (StateOf(e) != PS_Ready) return e->SetError(ERR_Engine);
    e->settings.inputMode = mode;
    e->snap.inputMode.store(mode);
    e->SetError(ERR_None);
}

extern "C" int TARAMIL2_CALL MPEG_GetInputMode(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return -1;
    e->SetError(ERR_None);
    return e->settings.inputMode;
}

extern "C" void TARAMIL2_CALL MPEG_SetOutputDevice(int device) {
    ChangeWhileNothingPlays([device](Engine &e) { e.settings.audioDevice = device; });
}

extern "C" void TARAMIL2_CALL MPEG_SetAudioDevice(int device) {
    ChangeWhileNothingPlays([device](Engine &e) { e.settings.audioDevice = device; });
}

extern "C" int TARAMIL2_CALL MPEG_GetAudioDevice(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return 0;
    return e->settings.audioDevice;
}

extern "C" void TARAMIL2_CALL MPEG_SetAudioBuffersize(unsigned int bytes) {
    ChangeWhileNothingPlays(
        [bytes](Engine &e) {
            if (bytes != 0) e.settings.audioBuffersize = bytes;
        },
        ERR_NotInitialised);
}

extern "C" void TARAMIL2_CALL MPEG_SetAudioBuffers(unsigned int count) {
    ChangeWhileNothingPlays([count](Engine &e) {
        if (count != 0) e.settings.audioBuffers = count;
    });
}

extern "C" int TARAMIL2_CALL MPEG_GetAudioBuffersize(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return -1;
    if (StateOf(e) < PS_Ready) {
        e->SetError(ERR_NotInitialised);
        return -1;
    }
    e->SetError(ERR_None);
    return int(e->settings.audioBuffersize);
}

extern "C" int TARAMIL2_CALL MPEG_GetAudioBuffers(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return -1;
    if (StateOf(e) < PS_Ready) {
        e->SetError(ERR_NotInitialised);
        return -1;
    }
    e->SetError(ERR_None);
    return int(e->settings.audioBuffers);
}

extern "C" void TARAMIL2_CALL MPEG_SetPlayPriority(int priority) {
    ChangeWhileNothingPlays([priority](Engine &e) { e.settings.playPriority = priority; });
}

extern "C" int TARAMIL2_CALL MPEG_GetPlayPriority(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return -1;
    if (StateOf(e) < PS_Ready) {
        e->SetError(ERR_Engine);
        return -1;
    }
    return e->settings.playPriority;
}

extern "C" void TARAMIL2_CALL MPEG_SetScaleFactor(int factor) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return;
    if (StateOf(e) < PS_Ready) return e->SetError(ERR_Engine);
    e->live.scaleFactor.store(factor);
    e->SetError(ERR_None);
}

extern "C" int TARAMIL2_CALL MPEG_GetScaleFactor(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return 0;
    if (StateOf(e) < PS_Ready) {
        e->SetError(ERR_Engine);
        return 0;
    }
    e->SetError(ERR_None);
    return e->live.scaleFactor.load();
}

extern "C" void TARAMIL2_CALL MPEG_SetEqualizer(int on) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return;
    e->live.equalizer.store(on & 0xFF);  // a boolean byte: only the low byte counts
}

extern "C" bool TARAMIL2_CALL MPEG_GetEqualizer(void) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return false;
    return e->live.equalizer.load() != 0;
}

extern "C" void TARAMIL2_CALL MPEG_SetEqualizerValue(int band, int value) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return;
    if (StateOf(e) < PS_Ready || band < 1 || band > 32) return e->SetError(ERR_Engine);
    // Whole hundreds: 100..199 give 1.0, 250 gives 2.0, 0..99 mute the band.
    const float gain = float(value / 100);
    e->live.gains[0][band - 1].store(gain);
    e->live.gains[1][band - 1].store(gain);
}

extern "C" float TARAMIL2_CALL MPEG_GetEqualizerValue(int band) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return 0.0f;
    if (StateOf(e) < PS_Ready || band < 1 || band > 32) {
        e->SetError(ERR_Engine);
        return 0.0f;
    }
    return e->live.gains[0][band - 1].load();
}

extern "C" void TARAMIL2_CALL MPEG_SetCallback(int kind, int enable, MPEG_BlockPlayedCallback callback) {
    ExportLock lock;
    Engine *e = RequireEngine();
    if (!e) return;
    if (StateOf(e) != PS_Ready) return e->SetError(ERR_Engine);
    if (kind == 0) {
        if (enable & 0xFF) {
            e->settings.callback = callback;
            e->settings.callbackOn = true;
        } else {
            e->settings.callbackOn = false;
            e->settings.callback = nullptr;
        }
    }
    e->SetError(ERR_None);
}

// ---------------------------------------------------------------- stream information

extern "C" int TARAMIL2_CALL MPEG_GetFrequency(void) {
    Snapshot *s = ReadoutEngine();
    if (!s) return -1;
    StreamInfo info;
    if (!PublishedStreamInfo(*s, info)) return -1;
    return int(FrequencyTable[info.samplingIndex]);
}

extern "C" int TARAMIL2_CALL MPEG_GetBitrate(void) {
    Snapshot *s = ReadoutEngine();
    if (!s) return -1;
    StreamInfo info;
    if (!PublishedStreamInfo(*s, info)) return -1;
    return int(FrameReader::Bitrate(info));
}

extern "C" int TARAMIL2_CALL MPEG_GetChannels(void) {
    Snapshot *s = ReadoutEngine();
    if (!s) return -1;
    StreamInfo info;
    if (!PublishedStreamInfo(*s, info)) return -1;
    return info.mode;
}

extern "C" int TARAMIL2_CALL MPEG_GetLayer(void) {
    Snapshot *s = ReadoutEngine();
    if (!s) return -1;
    StreamInfo info;
    if (!PublishedStreamInfo(*s, info)) return -1;
    return info.layer;
}

extern "C" int TARAMIL2_CALL MPEG_GetLength(void) {
    Snapshot *s = ReadoutEngine();
    if (!s) return -1;
    const int32_t mode = s->inputMode.load();
    if (mode == IP_CDAudio) return 10000;
    if (mode != IP_MPEG) {
        s->lastError.store(ERR_NotInitialised);
        return -1;
    }
    StreamInfo info;
    if (!PublishedStreamInfo(*s, info)) return -1;
    const uint32_t counted = s->countedFrames.load();
    const uint32_t ms = FrameReader::PositionMs(info, counted != 0 ? counted : s->estimatedFrames.load());
    // What the sound device leaves out of the stream is not heard, so not counted.
    const uint32_t leftOut = s->leftOutMs.load();
    return int(ms > leftOut ? ms - leftOut : 0);
}

extern "C" int TARAMIL2_CALL MPEG_GetPosition(void) {
    Snapshot *s = ReadoutEngine();
    if (!s) return -1;
    if (s->inputMode.load() != IP_MPEG) {
        s->lastError.store(ERR_NotInitialised);
        return -1;
    }
    StreamInfo info;
    if (!PublishedStreamInfo(*s, info)) return -1;
    const uint32_t decoded = s->decodedMs.load();
    // The sound device plays about a queue's length (a second by default) behind the
    // decoding: the position there is what it has played, never ahead of the decoding.
    // A WAV file and the modes without output are where the decoding is.
    if (s->playedKnown.load()) return int(std::min(s->playedMs.load(), decoded));
    return int(decoded);
}

// ---------------------------------------------------------------- read-outs

extern "C" int TARAMIL2_CALL MPEG_GetAudioBufferLoad(void) {
    Snapshot *s = ReadoutEngine();
    if (!s) return -1;
    if (!PlaybackReadoutAllowed(*s)) return -1;
    return int(s->bufferLoad.load());
}

extern "C" float TARAMIL2_CALL MPEG_GetSubbandFloats(int index) {
    Snapshot *s = ReadoutEngine();
    if (!s) return 0.0f;
    if (!PlaybackReadoutAllowed(*s)) return 0.0f;
    if (index < 0 || index > 17) return 0.0f;
    return SubbandReadout[index].load();
}
