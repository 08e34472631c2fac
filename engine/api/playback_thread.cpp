// The playback thread: reads frame after frame, follows volume, equaliser and
// sampling-frequency changes, decodes each frame into the staging block, and at the end
// of the file hands on the last block and waits until the sink has played everything.
#include <chrono>
#include <memory>
#include <thread>

#include "api/engine_state.h"
#include "api/export_lock.h"
#include "api/playback.h"
#include "decoder/frame_decoder.h"
#include "input/input_stream.h"
#include "output/output_buffer.h"
#include "platform/thread_priority.h"

namespace taramil {

namespace {

// A new sampling frequency on the sound device: the sink is closed (the device plays
// out first) and opened again at the new rate. Without a sink afterwards the blocks are
// simply not written. (A WAV file follows the change itself: OutputBuffer::FollowRate.)
// Runs outside the stream lock, with the decoder already cut off from the old sink:
// while the old one plays out (up to the whole queue, about a second) it stays the
// engine's Output, so the host's pause and resume reach it (a device closed while
// paused would never finish) and a seek may cut its queue.
std::unique_ptr<OutputBuffer> ReplaceSink(EngineState *engine) {
    OutputBuffer *old = nullptr;
    {
        std::lock_guard<std::mutex> lock(Playback.outputLock);
        old = Output;
    }
    if (old == nullptr) return nullptr;
    old->Close();
    {
        std::lock_guard<std::mutex> lock(Playback.outputLock);
        Output = nullptr;
    }
    TakeOutputError(engine, old, true);
    delete old;
    int32_t error = ERR_None;
    std::unique_ptr<OutputBuffer> fresh = OutputBuffer::Open(OutputSettingsOf(engine), error);
    if (!fresh) engine->SetPlaybackError(ERR_Output);
    return fresh;
}

// Parked after a frame while a pause is requested, until a resume or a stop tells it.
// False on a stop.
bool WaitWhilePaused() {
    std::unique_lock<std::mutex> lock(Playback.wakeMutex);
    while (PauseRequest.load() && !StopRequest.load())
        Playback.wake.wait_for(lock, std::chrono::milliseconds(kParkedWaitMs));
    return !StopRequest.load();
}

// The equaliser as the next frame hears it: the host may change the gains at any time.
void FollowEqualizer(EngineState *engine) {
    if (engine->equalizer.load(std::memory_order_relaxed) == 0) {
        Decoder->SetEqualizer(nullptr);
        return;
    }
    float gains[2][32];
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 32; ++k) gains[c][k] = EqualizerGains[c][k].load(std::memory_order_relaxed);
    Decoder->SetEqualizer(gains);
}

// Reads and decodes frames until the end of the file (true) or a stop (false).
bool RunFrames(EngineState *engine) {
    for (;;) {
        if (engine->playState.load() < PS_Playing) return false;
        // The pacing wait for the device happens here, outside the stream lock, so a
        // seek from the host never waits for a device slot to free up. A frame yields at
        // most 4608 bytes of PCM, so with blocks at least that large it hands on at most
        // one block, which the room just waited for takes without a further wait.
        if (OutputBuffer *out = Output) out->WaitForRoom();
        if (StopRequest.load()) return false;
        // A seek waiting for the stream goes first (the lock alone may be handed back to
        // this thread frame after frame). A seek that waits for the frame index can take
        // a while: the thread sleeps until the seeks are done.
        if (Playback.seeksWaiting.load() > 0) {
            std::unique_lock<std::mutex> lock(Playback.wakeMutex);
            Playback.wake.wait(lock, [] {
                return Playback.seeksWaiting.load() == 0 || StopRequest.load();
            });
        }
        bool rateChanged = false;
        uint32_t seeks = 0;
        {
            std::lock_guard<std::mutex> lock(Playback.streamLock);
            if (Playback.renewalPending.exchange(false)) Decoder->RebuildTables();

            ReadResult result = ReadResult::kNoFrame;
            for (;;) {
                result = Stream->ReadFrame(Header);
                if (result == ReadResult::kFrame) break;
                if (IsStreamError(result)) engine->SetPlaybackError(ERR_Stream);
                // The end of the file ends the stream; anything else (an invalid header)
                // is simply read past. A read that failed, or met the end of a file cut
                // short while it played, ends it too (every read after it would fail the
                // same way), and the host hears of it as a stream failure.
                if (IsEnd(result) || Stream->reader.AtEndOfFile()) {
                    if (Stream->reader.SourceFailed()) engine->SetPlaybackError(ERR_Stream);
                    return true;
                }
                if (StopRequest.load()) return false;
                // A long search gave way to a waiting seek: the stream lock goes to it.
                if (result == ReadResult::kInterrupted) break;
            }
            if (result != ReadResult::kFrame) continue;
            engine->frameCounter.fetch_add(1);

            Decoder->SetVolume(engine->scaleFactor.load());
            FollowEqualizer(engine);

            // Every frame, not only one whose header changed: a seek may land in a part of
            // the file at another rate on a frame just like the one before it.
            const uint32_t wanted = FrequencyTable[Header.samplingIndex];
            bool sinkFollows = true;
            if (wanted != engine->frequency.load()) {
                engine->frequency.store(wanted);
                // The samples staged so far are of the old rate: they go to the sink
                // before it hears of the new one.
                if (Output) Decoder->FlushBlock();
                // A WAV file goes on at its own rate (converting what comes now), so
                // nothing written so far is lost; the sound device is opened anew.
                sinkFollows = Output == nullptr || Output->FollowRate(wanted);
            }
            if (!sinkFollows) {
                Decoder->SetSink(nullptr);
                rateChanged = true;
                seeks = Playback.seeksDone.load();
            } else {
                Decoder->DecodeFrame(Header, Stream->bits);
                TakeOutputError(engine, Output, true);
            }
        }
        if (rateChanged) {
            std::unique_ptr<OutputBuffer> fresh = ReplaceSink(engine);
            std::lock_guard<std::mutex> lock(Playback.streamLock);
            // A seek while the sinks changed moved the stream: the frame read before it is
            // not played, the next one comes from the new place.
            const bool seeked = Playback.seeksDone.load() != seeks;
            // The new device starts with the frame about to be decoded, or after a seek
            // with the next one read; set before the host can ask it for the position.
            const uint32_t frames = engine->frameCounter.load();
            if (fresh) fresh->SetOrigin(StreamTimeMs(seeked || frames == 0 ? frames : frames - 1));
            {
                std::lock_guard<std::mutex> sinkLock(Playback.outputLock);
                Output = fresh.release();
            }
            Decoder->SetSink(Output);
            if (!seeked) {
                Decoder->DecodeFrame(Header, Stream->bits);
                TakeOutputError(engine, Output, true);
            }
        }
        // The host's callback hears of the blocks played so far, outside the stream lock:
        // it may call the exports, a seek among them.
        if (OutputBuffer *out = Output) out->ReportPlayed();

        if (PauseRequest.load() && !WaitWhilePaused()) return false;
        if (StopRequest.load()) return false;
    }
}

void PlaybackThreadMain(EngineState *engine) {
    ExportLock::MarkPlaybackThread();
    // The host's priority for the thread; one the system refuses (a raise without the
    // privilege for it) leaves the thread at the normal priority.
    platform::SetCurrentThreadPriority(engine->playPriority);
    engine->endOfStream.store(false);
    for (;;) {
        // A seek counted after this point may come too late for RunFrames to see it
        // (while the last blocks play out): then the frames are read again from there.
        const uint32_t seeks = Playback.seeksDone.load();
        bool endOfFile = false;
        try {
            endOfFile = RunFrames(engine);
        } catch (...) {
            engine->SetPlaybackError(ERR_Engine);
        }
        if (!endOfFile || StopRequest.load()) break;
        try {
            {
                // The last, partly filled block belongs to the stream too.
                std::lock_guard<std::mutex> lock(Playback.streamLock);
                Decoder->FlushBlock();
            }
            if (Output) {
                Output->Drain();
                TakeOutputError(engine, Output, true);
            }
        } catch (...) {
            engine->SetPlaybackError(ERR_Output);
            break;
        }
        if (Playback.seeksDone.load() != seeks && !StopRequest.load()) continue;
        engine->endOfStream.store(!StopRequest.load());
        break;
    }
    StopRequest.store(false);
    Playback.active.store(false);  // the thread's last access to the engine
}

}  // namespace

uint32_t StreamTimeMs(uint32_t frames) {
    return Stream ? FrameReader::PositionMs(Stream->reader.Info(), frames) : 0;
}

OutputSettings OutputSettingsOf(const EngineState *engine) {
    OutputSettings s;
    s.mode = engine->outputMode;
    s.wavFilename = engine->wavFilename;
    s.frequency = engine->frequency.load();
    s.channels = engine->channels;
    s.bitsPerSample = engine->bitsPerSample;
    s.device = engine->audioDevice;
    s.blockSize = engine->audioBuffersize;
    s.blockCount = engine->audioBuffers.load();
    s.callback = engine->callbackOn.load() ? engine->callback.load() : nullptr;
    s.stop = &StopRequest;
    return s;
}

void RequestDecoderRenewal() {
    if (Playback.active.load()) {
        Playback.renewalPending.store(true);
        return;
    }
    if (Decoder) Decoder->RebuildTables();
}

bool StartPlaybackThread(EngineState *engine) {
    EndPlaybackThread();
    Playback.active.store(true);
    try {
        Playback.thread = std::thread([engine] { PlaybackThreadMain(engine); });
    } catch (...) {
        Playback.active.store(false);
        return false;
    }
    return true;
}

bool EndPlaybackThread() {
    const bool wasRunning = Playback.active.load();
    if (wasRunning) {
        // The thread ends within a frame, or at once from a wait for the device or a
        // pause, which the stop request wakes.
        StopRequest.store(true);
        WakePlaybackThread();
    }
    if (Playback.thread.joinable()) Playback.thread.join();
    StopRequest.store(false);
    if (Playback.renewalPending.exchange(false) && Decoder) Decoder->RebuildTables();
    return wasRunning;
}

void WakePlaybackThread() {
    {
        std::lock_guard<std::mutex> lock(Playback.wakeMutex);
    }
    Playback.wake.notify_all();
    std::lock_guard<std::mutex> lock(Playback.outputLock);
    if (Output) Output->Wake();
}

void ReleaseOutput(EngineState *engine) {
    OutputBuffer *old = nullptr;
    {
        std::lock_guard<std::mutex> lock(Playback.outputLock);
        old = Output;
        Output = nullptr;
    }
    if (Decoder) Decoder->SetSink(nullptr);
    if (old) {
        old->Close();
        if (engine) TakeOutputError(engine, old);
        delete old;
    }
}

void TakeOutputError(EngineState *engine, OutputBuffer *sink, bool onPlaybackThread) {
    if (sink == nullptr) return;
    const int32_t error = sink->TakeError();
    if (error == ERR_None) return;
    if (onPlaybackThread) engine->SetPlaybackError(error);
    else engine->SetError(error);
}

}  // namespace taramil
