// The engine and its playback thread: commands in, a snapshot out, and between them a
// loop that reads frame after frame, follows volume, equaliser and sampling-frequency
// changes, stages each frame's PCM into blocks for the sink, and at the end of the file
// hands on the last block and waits until the sink has played everything.
#include "api/engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/thread_priority.h"

namespace taramil {

std::mutex ExportMutex;
Engine *TheEngine = nullptr;
std::atomic<int32_t> NoEngineError{ERR_None};
std::atomic<float> SubbandReadout[FrameDecoder::kReadoutSlots];
Snapshot Engine::snap;

namespace {

thread_local bool IsPlaybackThread = false;

// How long an export waits for the playback thread's answer, in ms. The thread answers
// after the frame it is decoding (well under a millisecond) or at once from a wait for
// the device; only a system call that hangs (a write to a stalled disk) takes longer,
// and the export then answers ERR_Engine instead of hanging with it.
constexpr int kAnswerBoundMs = 2000;
// How long the thread waits after answering an export, in ms, before it decodes on: the
// host's thread, woken by the answer, reads what the command left (a seek's position)
// first even on a busy machine. A few ms after a command cost nothing audible: the
// device holds about a second.
constexpr int kHandOverWaitMs = 5;
// The longest sleep while nothing is due (paused, or at the end of the stream), in ms:
// a command or a finished block wakes the thread, so this is only a safety net, long
// enough that an idle player costs no wake-ups worth counting.
constexpr uint32_t kIdleWaitMs = 10000;
// The longest sleep while the sound device plays, in ms: every finished block wakes the
// thread; the bound only covers a notification a backend failed to give.
constexpr uint32_t kDeviceWaitMs = 250;

int32_t ErrorOf(OutputResult r) {
    switch (r) {
    case OutputResult::kOk: return ERR_None;
    case OutputResult::kNoMemory: return ERR_Memory;
    case OutputResult::kFailed: break;
    }
    return ERR_Output;
}

}  // namespace

Engine::Engine() {
    for (auto &channel : live.gains)
        for (auto &gain : channel) gain.store(1.0f);
    snap.inputMode.store(IP_MPEG);
    snap.inputFilename.store(nullptr);
    snap.tagSlot.store(-1);
    snap.leftOutMs.store(0);
    snap.playState.store(PS_None);
    snap.haveStream.store(false);
    snap.streamWord.store(0);
    snap.countedFrames.store(0);
    snap.estimatedFrames.store(0);
    snap.decodedMs.store(0);
    snap.endOfStream.store(false);
    snap.haveSink.store(false);
    snap.playedKnown.store(false);
    snap.bufferLoad.store(0);
    snap.lastError.store(ERR_None);
    snap.playbackError.store(ERR_None);
}

void Engine::SetFrames(uint32_t frames) {
    frameCounter = frames;
    // A change of file not yet heard: the figures published stay those of the file
    // heard, until CommitJoin.
    if (m_joinPending) return;
    // Relaxed: single words, each read on its own (a slightly stale value is fine).
    const uint32_t word = stream ? stream->reader.InfoWord() : 0;
    const uint32_t ms = FrameReader::PositionMs(FrameReader::InfoOf(word), frames);
    snap.decodedMs.store(ms > heard.frontMs ? ms - heard.frontMs : 0, std::memory_order_relaxed);
    if (snap.streamWord.load(std::memory_order_relaxed) != word)
        snap.streamWord.store(word, std::memory_order_relaxed);
    // An estimated length follows the index walk and the bitrate: looked at again every
    // 16 frames (about 0.4 s of sound), as a look may cost a system call.
    if ((frames & 15) == 0 && stream && snap.countedFrames.load(std::memory_order_relaxed) == 0)
        PublishStreamFacts();
}

void Engine::PublishStreamFacts() {
    if (!stream) {
        snap.streamWord.store(0);
        snap.countedFrames.store(0);
        snap.estimatedFrames.store(0);
        return;
    }
    const FrameReader &reader = stream->reader;
    const uint32_t word = reader.InfoWord();
    snap.streamWord.store(word);
    // Known first: a count that becomes known between the two reads is then not missed.
    const bool known = reader.FrameCountKnown();
    const uint32_t frames = reader.FrameCount(FrameReader::InfoOf(word));
    if (known) snap.countedFrames.store(frames);
    else snap.estimatedFrames.store(frames);
}

void Engine::FramesCounted(uint32_t frames) {
    // The count of a file decoded ahead of the one heard waits for CommitJoin, which
    // publishes the stream's facts anew.
    if (!m_joinPending.load()) snap.countedFrames.store(frames);
}

void Engine::SetHeardRange() {
    heard = HeardRange{};
    if (stream && settings.outputMode == OP_WaveMapper) {
        const VbrHeader &vbr = stream->reader.Vbr();
        const StreamInfo info = stream->reader.Info();
        if (info.valid && vbr.encoderDelay >= 0 && vbr.encoderPadding >= 0) {
            const uint64_t rate = FrequencyTable[info.samplingIndex];
            const uint64_t frameSamples = SamplesPerFrame(info.layer, info.lsf);
            const uint64_t first = uint64_t(vbr.encoderDelay) + kSynthesisDelaySamples;
            const uint64_t padding =
                uint64_t(std::max<int64_t>(0, int64_t{vbr.encoderPadding} - kSynthesisDelaySamples));
            const uint64_t total = uint64_t(vbr.frames) * frameSamples;
            // A tag whose figures leave nothing of the frames it counts is not believed.
            if (vbr.frames == 0 || total > first + padding) {
                heard.first = first;
                heard.end = vbr.frames != 0 ? total - padding : UINT64_MAX;
                heard.frontMs = uint32_t(first * 1000 / rate);
                heard.leftOutMs = uint32_t((first + (vbr.frames != 0 ? padding : 0)) * 1000 / rate);
            }
        }
    }
    // A change of file not yet heard publishes its figures in CommitJoin.
    if (!m_joinPending) snap.leftOutMs.store(heard.leftOutMs);
}

int32_t Engine::StoreTag() {
    const uint8_t *tag = stream ? stream->GetTag() : nullptr;
    if (!tag) return -1;
    const int32_t slot = snap.tagSlot.load() == 0 ? 1 : 0;
    std::memcpy(tags[slot], tag, sizeof tags[slot]);
    return slot;
}

uint32_t Engine::HeardTimeMs(uint32_t frames) const {
    const uint32_t ms = StreamTimeMs(frames);
    return ms > heard.frontMs ? ms - heard.frontMs : 0;
}

Engine::~Engine() = default;

bool Engine::OnPlaybackThread() { return IsPlaybackThread; }

uint32_t Engine::StreamTimeMs(uint32_t frames) const {
    return stream ? FrameReader::PositionMs(stream->reader.Info(), frames) : 0;
}

OutputSettings Engine::OutputSettingsNow() {
    OutputSettings s;
    s.mode = settings.outputMode;
    s.wavFilename = settings.wavFilename;
    s.frequency = frequency;
    s.channels = settings.channels;
    s.bitsPerSample = settings.bitsPerSample;
    s.device = settings.audioDevice;
    s.blockSize = settings.audioBuffersize;
    s.blockCount = settings.audioBuffers;
    s.callback = settings.callbackOn ? settings.callback : nullptr;
    s.notify = OutputNotify{&Engine::Notify, this};
    // The whole stream's PCM (playback starts at its first frame), counted or estimated.
    if (stream) {
        const StreamInfo info = stream->reader.Info();
        if (info.valid)
            s.expectedBytes = uint64_t{stream->reader.FrameCount(info)} *
                              SamplesPerFrame(info.layer, info.lsf) * uint32_t(settings.channels) *
                              uint32_t(settings.bitsPerSample / 8);
    }
    return s;
}

std::unique_ptr<OutputBuffer> Engine::OpenOutput(int32_t &error) {
    error = ERR_None;
    OutputResult result = OutputResult::kOk;
    std::unique_ptr<OutputBuffer> sink = OutputBuffer::Open(OutputSettingsNow(), result);
    if (!sink) error = result == OutputResult::kOk ? ERR_Memory : ErrorOf(result);
    return sink;
}

void Engine::CloseOutput() {
    snap.haveSink.store(false);
    snap.playedKnown.store(false);
    snap.bufferLoad.store(0);
    if (!output) return;
    std::unique_ptr<OutputBuffer> sink = std::move(output);
    sink->Close();
    if (const int32_t error = ErrorOf(sink->TakeError())) SetError(error);
}

void Engine::PublishOutput() {
    uint32_t ms = 0;
    const bool known = output && output->PlayedMs(ms);
    if (known) snap.playedMs.store(ms);
    snap.playedKnown.store(known);
    snap.bufferLoad.store(output ? output->Load() : 0);
}

// ---------------------------------------------------------------- commands

bool Engine::StartThread() {
    m_phase = Phase::kReading;
    m_paused = false;
    m_stopped = false;
    m_frameHeld = false;
    m_pcm = {};
    m_prepared = PreparedFile{};
    {
        std::lock_guard<std::mutex> lock(m_mailbox);
        m_command = Command::kNone;
        m_pending.store(false);
        m_eventsSeen = m_events;
        m_ended = false;
        m_abandoned = false;
    }
    try {
        m_thread = std::thread([this] { ThreadMain(); });
    } catch (...) {
        return false;
    }
    return true;
}

Answer Engine::Run(Command command, uint32_t argument) {
    if (IsPlaybackThread) return Execute(command, argument);
    // What the thread's end answers: a stop is then done, anything else cannot be.
    auto afterEnd = [command] {
        Answer ended;
        if (command != Command::kStop) ended.error = ERR_Engine;
        return ended;
    };
    uint64_t number = 0;
    {
        std::lock_guard<std::mutex> lock(m_mailbox);
        if (m_ended) return afterEnd();
        m_command = command;
        m_argument = argument;
        number = ++m_posted;
        m_pending.store(true, std::memory_order_release);
    }
    m_changed.notify_all();
    std::unique_lock<std::mutex> lock(m_mailbox);
    m_changed.wait_for(lock, std::chrono::milliseconds(kAnswerBoundMs),
                       [&] { return m_answered >= number || m_ended; });
    if (m_answered >= number) {
        // Taken: the thread sees it when its hand-over wait ends (no wake-up here, which
        // could let the thread run before this caller goes on).
        m_taken = number;
        return m_answer;
    }
    // Not taken by the thread (stuck before it got to the mailbox, or ended by an
    // earlier stop): withdrawn, so it is never carried out after its caller gave up.
    if (m_pending.load(std::memory_order_relaxed) && m_posted == number) {
        m_command = Command::kNone;
        m_pending.store(false, std::memory_order_release);
    }
    if (m_ended) return afterEnd();
    Answer late;
    late.answered = false;
    late.error = ERR_Engine;
    return late;
}

bool Engine::EndThread(bool flushStaged) {
    if (!m_thread.joinable()) return true;
    if (!Run(Command::kStop, flushStaged ? 1 : 0).answered) return false;
    // After its answer to a stop the thread only leaves its loop: no wait of its own.
    m_thread.join();
    return true;
}

bool Engine::JoinEndedThread() {
    // Never on the playback thread (the host's callback): the thread object is the
    // exports' alone.
    if (IsPlaybackThread || !m_thread.joinable()) return false;
    {
        std::lock_guard<std::mutex> lock(m_mailbox);
        if (!m_ended) return false;
    }
    m_thread.join();  // past its last lock: returns at once
    return true;
}

void Engine::AbandonThread() {
    if (!m_thread.joinable()) return;
    std::unique_lock<std::mutex> lock(m_mailbox);
    if (m_ended) {
        lock.unlock();
        m_thread.join();
        delete this;
        return;
    }
    // A stop is posted (again) for when the thread gets to the mailbox; until it has
    // left its loop it cannot see the mark, which is set under the same lock.
    m_command = Command::kStop;
    m_argument = 0;
    ++m_posted;
    m_pending.store(true, std::memory_order_release);
    m_abandoned = true;
    m_thread.detach();
    m_changed.notify_all();
}

void Engine::Notify(void *context) {
    auto *engine = static_cast<Engine *>(context);
    {
        std::lock_guard<std::mutex> lock(engine->m_mailbox);
        ++engine->m_events;
    }
    engine->m_changed.notify_all();
}

bool Engine::ServePosted() {
    if (!m_pending.load(std::memory_order_acquire)) return !m_stopped;
    Command command;
    uint32_t argument;
    uint64_t number;
    {
        std::lock_guard<std::mutex> lock(m_mailbox);
        command = m_command;
        argument = m_argument;
        number = m_posted;
        m_command = Command::kNone;
        m_pending.store(false, std::memory_order_release);
    }
    if (command == Command::kNone) return !m_stopped;
    const Answer answer = Execute(command, argument);
    std::unique_lock<std::mutex> lock(m_mailbox);
    m_answer = answer;
    m_answered = number;
    m_changed.notify_all();
    // The export goes first with what it asked for: its caller reads the state the
    // command left (a seek's position, say) before this thread decodes on at full speed
    // (a WAV file). A short sleep, not woken by the export: a wake-up may put this thread
    // on the processor ahead of the export's caller. Commands are rare; an export that
    // gave up takes nothing.
    if (!m_stopped)
        m_changed.wait_for(lock, std::chrono::milliseconds(kHandOverWaitMs),
                           [&] { return m_taken >= number; });
    return !m_stopped;
}

void Engine::WaitForEvent(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mailbox);
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        return m_pending.load(std::memory_order_relaxed) || m_events != m_eventsSeen;
    });
    m_eventsSeen = m_events;
}

Answer Engine::Execute(Command command, uint32_t argument) {
    Answer answer;
    switch (command) {
    case Command::kNone: break;
    case Command::kPause:
        if (snap.playState.load() != PS_Playing) break;
        // The thread parks after the frame it is on; nothing decoded is lost: the sink
        // keeps what it holds, the stage what it was given.
        m_paused = true;
        if (output) output->Pause();
        snap.playState.store(PS_Paused);
        answer.result = 1;
        break;
    case Command::kResume:
        if (snap.playState.load() != PS_Paused) break;
        snap.playState.store(PS_Playing);
        if (output) output->Restart();
        m_paused = false;
        answer.result = 1;
        break;
    case Command::kSeek: {
        if (snap.playState.load() != PS_Playing) {
            answer.error = ERR_Engine;
            break;
        }
        if (!output) {
            answer.error = ERR_Output;
            break;
        }
        // A seek is for the file the host hears: a change of file decoded but not yet
        // heard is made heard first, and the seek is in the new file.
        if (m_joinPending) CommitJoin();
        uint32_t frames = frameCounter;
        const uint32_t target = uint32_t(std::min<uint64_t>(UINT32_MAX, uint64_t{argument} + heard.frontMs));
        const bool moved = stream->SeekMs(header, target, frames);
        if (moved) sampleIndex = uint64_t{frames} * SamplesPerFrame(header);
        SetFrames(frames);
        // A refusal the host can do something about names its cause: the frames are
        // still being counted (the same seek succeeds once they are), or the file failed
        // while the frames up to the target were read. A target outside the stream is
        // plainly refused.
        using Refusal = FrameReader::SeekRefusal;
        const Refusal refusal = stream->reader.SeekRefused();
        if (refusal == Refusal::kIndexPending) answer.error = ERR_Engine;
        if (refusal == Refusal::kReadFailed) answer.error = ERR_Stream;
        // The sound device's queue is cut, and the samples not yet queued (up to a
        // block and a frame) belong to the old position too. A WAV file keeps them:
        // nothing of it is queued.
        if (settings.outputMode == OP_WaveMapper) {
            stage.Discard();
            m_pcm = {};
        }
        output->Reset();
        // What the device plays next starts with the next frame read (or, after a
        // sink switch, the frame held for it).
        output->SetOrigin(HeardTimeMs(frames));
        if (moved) {
            // A frame held for a new device is from the old place: not played.
            m_frameHeld = false;
            // A seek while the end of the file plays out goes back to reading frames.
            if (m_phase == Phase::kDraining) m_phase = Phase::kReading;
        }
        PublishOutput();
        answer.result = moved ? 1 : 0;
        break;
    }
    case Command::kStop:
        // A close while playing keeps the staged PCM (a WAV file gets it whole).
        if (argument != 0 && output && stage.Fill() > 0) {
            output->WriteBlock(stage.Data(), stage.Fill());
            TakeOutputError(true);
        }
        stage.Discard();
        m_pcm = {};
        // The sink is completed here, on its own thread: a WAV file's last writes and its
        // sizes, the device's reset (it discards what is still queued) and close. A disk
        // or device that stalls them then holds up no export past its bound; the file is
        // complete, with the sizes of what it holds, once they are done. A failure is
        // kept for the host as the thread's error.
        if (output) {
            output->Close();
            TakeOutputError(true);
        }
        // A change of file decoded ahead stops as the file now open; a next file named
        // and not taken is forgotten.
        if (m_joinPending) CommitJoin();
        nextFilename.store(nullptr);
        m_prepared = PreparedFile{};
        m_stopped = true;
        break;
    case Command::kRenew:
        if (decoder) decoder->RebuildTables();
        break;
    }
    return answer;
}

// ---------------------------------------------------------------- the playback loop

void Engine::ThreadMain() {
    IsPlaybackThread = true;
    // The host's priority for the thread; one the system refuses (a raise without the
    // privilege for it) leaves the thread at the normal priority.
    platform::SetCurrentThreadPriority(settings.playPriority);
    snap.endOfStream.store(false);
    while (ServePosted()) {
        bool progressed = false;
        try {
            // The host's callback hears of the blocks played so far, between two steps:
            // it may call the exports, which then act at once on this thread.
            // Only the sound device has a position and a load of its own to publish.
            if (output && output->mode == OP_WaveMapper) {
                output->ReportPlayed();
                if (m_joinPending && output->JoinHeard()) CommitJoin();
                PublishOutput();
            }
            FollowFrameCorrection();
            progressed = Step();
        } catch (...) {
            SetPlaybackError(ERR_Engine);
            m_phase = Phase::kEnded;
        }
        if (!progressed) {
            const bool idle = m_paused || m_phase == Phase::kEnded || !output;
            WaitForEvent(idle ? kIdleWaitMs : kDeviceWaitMs);
        }
    }
    // The end, told under the mailbox's lock: an export waiting for an answer sees it,
    // and one that gave up joins the thread at its next call (state 2 then). A thread
    // no export waits for any more releases the engine; its state is no longer
    // published (the read-outs may show another engine's by now).
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> lock(m_mailbox);
        m_ended = true;
        abandoned = m_abandoned;
        if (!abandoned) {
            snap.playState.store(PS_Opened);
            m_changed.notify_all();
        }
    }
    if (abandoned) delete this;
}

void Engine::FollowFrameCorrection() {
    if (!stream) return;
    const int64_t delta = stream->reader.TakeFrameNumberCorrection();
    if (delta == 0) return;
    const int64_t frames = std::max<int64_t>(0, int64_t{frameCounter} + delta);
    // The device's time counts from the landing's estimated time: it moves with it.
    if (output) {
        const int64_t shiftMs =
            int64_t{StreamTimeMs(uint32_t(frames))} - int64_t{StreamTimeMs(frameCounter)};
        output->ShiftOrigin(int32_t(shiftMs));
        PublishOutput();
    }
    sampleIndex = uint64_t(frames) * SamplesPerFrame(header);
    SetFrames(uint32_t(frames));
}

bool Engine::Step() {
    if (m_paused) return false;
    switch (m_phase) {
    case Phase::kReading:
        if (stage.Full()) {
            if (output && !output->HasRoom()) return PrepareNext();
            WriteStage();
            return true;
        }
        if (!m_pcm.empty()) {
            Stage(m_pcm);
            return true;
        }
        return ReadAndDecode();
    case Phase::kSwitching:
        return SwitchStep();
    case Phase::kDraining:
        // A next file named while the end plays out still joins the end without a gap
        // as long as the device has not run dry.
        if (nextFilename.load(std::memory_order_relaxed) && ContinueWithNext()) {
            m_phase = Phase::kReading;
            return true;
        }
        // The last, partly filled block belongs to the stream too.
        if (stage.Fill() > 0) {
            if (output && !output->HasRoom()) return false;
            WriteStage();
            return true;
        }
        if (output && !output->Drained()) return false;
        // A next file shorter than the device's queue is heard, and over, by now.
        if (m_joinPending) CommitJoin();
        PublishOutput();
        snap.endOfStream.store(true);
        m_phase = Phase::kEnded;
        return true;
    case Phase::kEnded:
        return false;
    }
    return false;
}

void Engine::Stage(std::span<const uint8_t> pcm) {
    if (!stage.Allocated()) {
        m_pcm = {};
        return;
    }
    m_pcm = pcm.subspan(stage.Append(pcm));
}

void Engine::WriteStage() {
    if (output) {
        output->WriteBlock(stage.Data(), stage.Fill());
        TakeOutputError(true);
    }
    stage.Discard();
}

void Engine::TakeOutputError(bool onThread) {
    if (!output) return;
    const int32_t error = ErrorOf(output->TakeError());
    if (error == ERR_None) return;
    if (onThread) SetPlaybackError(error);
    else SetError(error);
}

void Engine::FollowLiveSettings() {
    decoder->SetVolume(live.scaleFactor.load(std::memory_order_relaxed));
    if (live.equalizer.load(std::memory_order_relaxed) == 0) {
        decoder->SetEqualizer(nullptr);
        return;
    }
    float gains[2][32];
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 32; ++k) gains[c][k] = live.gains[c][k].load(std::memory_order_relaxed);
    decoder->SetEqualizer(gains);
}

bool Engine::ReadAndDecode() {
    for (;;) {
        const ReadResult result = stream->ReadFrame(header);
        if (result == ReadResult::kFrame) break;
        if (IsStreamError(result)) SetPlaybackError(ERR_Stream);
        // The end of the file ends the stream; anything else (an invalid header) is
        // simply read past. A read that failed, or met the end of a file cut short while
        // it played, ends it too (every read after it would fail the same way), and the
        // host hears of it as a stream failure.
        if (IsEnd(result) || stream->reader.AtEndOfFile()) {
            if (stream->reader.SourceFailed()) SetPlaybackError(ERR_Stream);
            if (!ContinueWithNext()) m_phase = Phase::kDraining;
            return true;
        }
        // A long search gives way to a waiting command.
        if (result == ReadResult::kInterrupted || CommandPending()) return true;
    }
    SetFrames(frameCounter + 1);
    FollowLiveSettings();

    // Every frame, not only one whose header changed: a seek may land in a part of the
    // file at another rate on a frame just like the one before it.
    const uint32_t wanted = FrequencyTable[header.samplingIndex];
    if (wanted != frequency) {
        frequency = wanted;
        bool follows = true;
        if (output) {
            // The samples staged so far are of the old rate: they go to the sink before
            // it hears of the new one.
            if (stage.Fill() > 0) WriteStage();
            // A WAV file goes on at its own rate (converting what comes now), so nothing
            // written so far is lost; the sound device is opened anew.
            follows = output->FollowRate(wanted);
        }
        if (!follows) {
            m_frameHeld = true;
            m_phase = Phase::kSwitching;
            return true;
        }
    }
    Decode();
    return true;
}

void Engine::Decode() {
    const DecodedFrame frame = decoder->DecodeFrame(header, stream->bits);
    if (frame.subbandReadout)
        for (int t = 0; t < FrameDecoder::kReadoutSlots; ++t)
            SubbandReadout[t].store(frame.subbandReadout[t], std::memory_order_relaxed);
    // The frame's samples are counted by its header: a frame that failed part way gives
    // fewer, and the ones after it keep their places.
    const uint64_t at = sampleIndex;
    sampleIndex += SamplesPerFrame(header);
    std::span<const uint8_t> pcm = frame.pcm;
    if (heard.Trims()) {
        constexpr size_t kBytes = 4;  // one 16-bit stereo sample frame
        const uint64_t count = pcm.size() / kBytes;
        const uint64_t from = std::min(count, heard.first > at ? heard.first - at : 0);
        const uint64_t to = std::min(count, heard.end > at ? heard.end - at : 0);
        pcm = to > from ? pcm.subspan(from * kBytes, (to - from) * kBytes) : pcm.first(0);
    }
    Stage(pcm);
}

bool Engine::PrepareNext() {
    const char *name = nextFilename.load();
    if (!name || name == m_prepared.name) return false;
    m_prepared = PreparedFile{};
    m_prepared.name = name;
    platform::FileError fileError = platform::FileError::None;
    std::unique_ptr<InputStream> next = InputStream::OpenFile(name, fileError);
    if (!next || !next->IsOpen() || next->ReadFrame(m_prepared.first) != ReadResult::kFrame)
        return true;
    next->reader.RestartAtFirstFrame(next->bits);
    m_prepared.decoder.reset(new (std::nothrow) FrameDecoder);
    if (!m_prepared.decoder) return true;
    // Its tables for the volume now, not at the change.
    m_prepared.decoder->SetVolume(live.scaleFactor.load(std::memory_order_relaxed));
    m_prepared.stream = std::move(next);
    return true;
}

bool Engine::ContinueWithNext() {
    if (!stage.Allocated()) return false;
    // The file named last, opened now unless it was opened ahead.
    const char *name = nextFilename.load();
    if (name != m_prepared.name) PrepareNext();
    PreparedFile next = std::exchange(m_prepared, PreparedFile{});
    nextFilename.compare_exchange_strong(name, nullptr);
    // A prepared stream comes with its decoder.
    if (!name || !next.stream) return false;

    // A file shorter than the device's queue ends before it is heard: it is taken as
    // heard, so that the host hears of each change in turn.
    if (m_joinPending) CommitJoin();
    // Every sample of the old stream has been decoded: what is staged and queued is its
    // tail, and the next stream's first sample follows it in the same block. The host
    // hears of the change when the device gets there.
    const uint64_t joinBytes = stage.Fill();
    m_joinPending = true;
    m_joinName = name;
    indexBuilder.Stop();
    stream = std::move(next.stream);
    decoder = std::move(next.decoder);
    header = next.first;
    frameCounter = 0;
    sampleIndex = 0;
    SetHeardRange();
    m_joinTagSlot = StoreTag();
    stream->reader.SetInterrupt([this] { return CommandPending(); });
    indexBuilder.Start(stream, std::chrono::milliseconds(0),
                       [this] { FrameNumberCorrected(); },
                       [this](uint32_t frames) { FramesCounted(frames); });
    if (!output || !output->MarkJoin(joinBytes, 0)) CommitJoin();
    return true;
}

void Engine::CommitJoin() {
    m_joinPending = false;
    snap.inputFilename.store(m_joinName);
    snap.tagSlot.store(m_joinTagSlot);
    snap.leftOutMs.store(heard.leftOutMs);
    snap.countedFrames.store(0);
    snap.estimatedFrames.store(0);
    PublishStreamFacts();
    SetFrames(frameCounter);
}

// A new sampling frequency on the sound device: the old device plays out what it holds
// (pause, resume and seek reach it meanwhile), then it is closed and a device opened at
// the new rate. Without a device afterwards the blocks are simply not written.
bool Engine::SwitchStep() {
    if (output && !output->Drained()) return false;
    if (output) {
        output->Close();
        TakeOutputError(true);
        output.reset();
    }
    OutputResult result = OutputResult::kOk;
    output = OutputBuffer::Open(OutputSettingsNow(), result);
    if (!output) SetPlaybackError(ERR_Output);
    snap.haveSink.store(output != nullptr);
    const uint32_t frames = frameCounter;
    // The old device has played everything: a change of file waiting for it is heard.
    if (m_joinPending) CommitJoin();
    // The new device starts with the held frame, or after a seek with the next one read.
    if (output) output->SetOrigin(HeardTimeMs(m_frameHeld && frames > 0 ? frames - 1 : frames));
    PublishOutput();
    m_phase = Phase::kReading;
    if (m_frameHeld) {
        m_frameHeld = false;
        Decode();
    }
    return true;
}

}  // namespace taramil
