// The playback thread: reads frame after frame, follows volume and sampling-frequency
// changes, decodes each frame by layer into the staging block, and at the end of the
// file hands on the last block and waits until the sink has played everything.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <new>
#include <thread>

#include "api/engine_state.h"
#include "api/playback.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "layer3/frame_decoder.h"
#include "layer3/layer3_tables.h"
#include "output/output_buffer.h"
#include "synthesis/synthesis.h"

namespace taramil {

std::mutex OutputLock;
std::atomic<int32_t> BuiltScaleFactor{32768};

namespace {

std::thread PlaybackThreadHandle;
std::atomic<bool> ThreadActive{false};
std::atomic<bool> DecoderRenewalPending{false};

// A new sampling frequency: the sink is closed (a device plays out first) and opened
// again at the new rate. Without a sink afterwards the blocks are simply not written.
void ReplaceSink(EngineState *engine) {
    // The samples staged so far are of the old rate: they go to the old sink.
    if (Decoder && Output) Decoder->FlushBlock();
    OutputBuffer *old = nullptr;
    {
        std::lock_guard<std::mutex> lock(OutputLock);
        old = Output;
        if (old == nullptr) return;
        Output = nullptr;
    }
    if (Decoder) Decoder->SetLinks(engine, nullptr, Stream);
    old->Close();
    delete old;
    std::unique_ptr<OutputBuffer> fresh = OutputBuffer::Open(engine);
    if (!fresh) engine->SetError(ERR_Output);
    {
        std::lock_guard<std::mutex> lock(OutputLock);
        Output = fresh.release();
    }
    if (Decoder) Decoder->SetLinks(engine, Output, Stream);
}

// Parked after a frame while a pause is requested: one 77 ms poll at a time, looked at
// in short steps so a resume or a stop is answered at once. False on a stop.
bool WaitWhilePaused() {
    constexpr auto kStep = std::chrono::milliseconds(kPollSleepMs) / 7;
    while (PauseRequest.load()) {
        for (int i = 0; i < 7 && PauseRequest.load(); ++i) {
            std::this_thread::sleep_for(kStep);
            if (StopRequest.load()) return false;
        }
    }
    return !StopRequest.load();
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
        // this thread frame after frame).
        while (Stream->seeksWaiting.load() > 0 && !StopRequest.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        {
            // Held over the read and the decode: a seek on the host's thread never
            // moves the file, the slots or the bit cursor under a frame in progress.
            std::lock_guard<std::mutex> lock(Stream->readLock);
            if (DecoderRenewalPending.exchange(false)) RenewDecoder(engine);

            for (;;) {
                const int result = Stream->ReadFrame(Header);
                if (result == 1) break;
                // No frame: the end of the file ends the stream; anything else (an
                // invalid header) is simply read past.
                if (result == -2 || Stream->AtEndOfFile()) return true;
                if (StopRequest.load()) return false;
            }
            engine->frameCounter.fetch_add(1);

            const int32_t factor = engine->scaleFactor.load();
            if (factor != BuiltScaleFactor.load()) RebuildSynthTables(factor);

            if (Header.changed) {
                const uint32_t wanted = FrequencyTable[Header.samplingIndex];
                if (wanted != engine->frequency.load()) {
                    engine->frequency.store(wanted);
                    ReplaceSink(engine);
                }
            }

            if (Header.hasCrc) Stream->ReadBits(16);  // the CRC word is not checked

            if (FrameDecoder *decoder = Decoder) {
                switch (Header.layer) {
                case 3: decoder->DecodeLayer3Frame(Header); break;
                case 2: decoder->DecodeLayer2Frame(Header); break;
                case 1: decoder->DecodeLayer1Frame(Header); break;
                default: break;
                }
            }
        }

        if (PauseRequest.load() && !WaitWhilePaused()) return false;
        if (StopRequest.load()) return false;
    }
}

void PlaybackThreadMain(EngineState *engine) {
    bool endOfFile = false;
    try {
        endOfFile = RunFrames(engine);
    } catch (...) {
        engine->SetError(ERR_Engine);
    }

    engine->endOfStream.store(false);
    if (endOfFile && !StopRequest.load()) {
        try {
            {
                // The last, partly filled block belongs to the stream too.
                std::lock_guard<std::mutex> lock(Stream->readLock);
                if (Decoder) Decoder->FlushBlock();
            }
            if (Output) Output->Drain();
        } catch (...) {
            engine->SetError(ERR_Output);
        }
        engine->endOfStream.store(!StopRequest.load());
    }
    StopRequest.store(false);
    ThreadActive.store(false);  // the thread's last access to the engine
}

}  // namespace

void RebuildSynthTables(int32_t scaleFactor) {
    BuildSynthTables(scaleFactor);
    BuiltScaleFactor.store(scaleFactor);
}

bool RenewDecoder(EngineState *engine) {
    FrameDecoder *fresh = nullptr;
    try {
        fresh = new FrameDecoder(engine, Output, Stream);
    } catch (...) {
        fresh = nullptr;
    }
    if (fresh == nullptr) {
        engine->SetError(ERR_Engine);
        return false;
    }
    delete Decoder;
    Decoder = fresh;
    return true;
}

void ClearDecoderHistory() {
    // A playback starts from silence: nothing of an earlier file or position is heard,
    // and the same file always gives the same samples.
    ClearLayer3Overlap();
    ClearSynthesisHistory();
}

bool RequestDecoderRenewal(EngineState *engine) {
    if (ThreadActive.load()) {
        DecoderRenewalPending.store(true);
        return true;
    }
    return RenewDecoder(engine);
}

bool StartPlaybackThread(EngineState *engine) {
    EndPlaybackThread();
    ThreadActive.store(true);
    try {
        PlaybackThreadHandle = std::thread([engine] { PlaybackThreadMain(engine); });
    } catch (...) {
        ThreadActive.store(false);
        return false;
    }
    // engine->playPriority is kept for the host; threads here run at the normal priority.
    return true;
}

bool EndPlaybackThread() {
    const bool wasRunning = ThreadActive.load();
    if (wasRunning) {
        // Polled in short steps: the thread ends within a frame (or one device wait).
        StopRequest.store(true);
        while (ThreadActive.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (PlaybackThreadHandle.joinable()) PlaybackThreadHandle.join();
    StopRequest.store(false);
    if (DecoderRenewalPending.exchange(false) && Engine) RenewDecoder(Engine);
    return wasRunning;
}

bool PlaybackThreadActive() { return ThreadActive.load(); }

void ReleaseOutput() {
    OutputBuffer *old = nullptr;
    {
        std::lock_guard<std::mutex> lock(OutputLock);
        old = Output;
        Output = nullptr;
    }
    if (Decoder) Decoder->SetLinks(Decoder->engine, nullptr, Decoder->stream);
    if (old) {
        old->Close();
        delete old;
    }
}

}  // namespace taramil
