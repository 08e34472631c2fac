// The one engine of the process and its playback thread.
//
// Ownership. While no stream plays, the exports own everything here (one at a time,
// under ExportMutex). From MPEG_Play until the playback ends (MPEG_Stop, MPEG_Close,
// MPEG_Deinit) the playback thread alone owns the input stream, the frame decoder, the
// staging block and the sink; the exports then only
// - post a Command and wait, with a bound, for the thread's answer, which it gives at a
//   frame boundary (or at once from a wait for the device);
// - read the Snapshot the thread publishes (single words, never a lock);
// - read the host settings, which change only while no thread plays.
// Exports called from the host's block-played callback run on the playback thread
// itself, between two frames: they take no lock and carry their command out at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "api/frame_index_builder.h"
#include "decoder/frame_decoder.h"
#include "input/frame_header.h"
#include "input/input_stream.h"
#include "output/output_buffer.h"
#include "output/pcm_stage.h"
#include "taramil2.h"

namespace taramil {

// The host's settings of the engine record. Written by the exports only in states 1 and
// 2 (no playback thread); the thread reads them while it runs.
struct EngineState {
    const char *inputFilename = nullptr;  // borrowed from the host, never copied
    const char *wavFilename = nullptr;    // borrowed from the host, never copied
    int32_t channels = 2;                 // output channels; no export changes it
    int32_t audioDevice = 0;
    int32_t bitsPerSample = 16;           // no export changes it
    uint32_t audioBuffersize = 16384;     // bytes per PCM block
    uint32_t audioBuffers = 12;           // most blocks queued on the device at once
    MPEG_BlockPlayedCallback callback = nullptr;
    bool callbackOn = false;
    int32_t outputMode = OP_WaveMapper;
    int32_t inputMode = IP_MPEG;
    int32_t playPriority = 0;
};

// What the host may change at any time and the thread takes before each frame.
struct LiveSettings {
    std::atomic<int32_t> scaleFactor{32768};  // volume: 32768 is unity gain
    std::atomic<int32_t> equalizer{0};
    // Gain per output channel and polyphase subband; 1.0 passes the band unchanged.
    std::atomic<float> gains[2][32];
};

// What the readers see: published by the owner (the playback thread while it runs). One
// for the process, never released: the read-outs take no lock, so they may still read
// it while MPEG_Deinit ends the engine.
struct Snapshot {
    std::atomic<bool> engineExists{false};
    // The file whose sound is heard: the host's input file name, and after a gapless
    // change of file (see Engine::ContinueWithNext) the next one's, from its first sample
    // heard on. MPEG_GetInputFilename answers it.
    std::atomic<const char *> inputFilename{nullptr};
    // The ID3v1 record of the heard stream (Engine::tags), -1 when it has none.
    std::atomic<int32_t> tagSlot{-1};
    // The sound the device leaves out of the heard stream (the encoder's delay and
    // padding), in ms: the length the host reads is that much shorter than the frames'.
    std::atomic<uint32_t> leftOutMs{0};
    std::atomic<int32_t> inputMode{IP_MPEG};
    std::atomic<int32_t> playState{PS_None};
    std::atomic<bool> haveStream{false};
    // The stream's header description (FrameReader::InfoWord; 0 while none is known) and
    // its audio frames: counted (0 until the count is known) and, until then, estimated.
    // The stream information calls read these, never the stream.
    std::atomic<uint32_t> streamWord{0};
    std::atomic<uint32_t> countedFrames{0};
    std::atomic<uint32_t> estimatedFrames{0};
    // The stream time, in ms, at the start of the frame the decoding reads next.
    std::atomic<uint32_t> decodedMs{0};
    std::atomic<bool> endOfStream{false};
    std::atomic<bool> haveSink{false};
    // The stream time, in ms, the sound device has played; valid while playedKnown.
    std::atomic<uint32_t> playedMs{0};
    std::atomic<bool> playedKnown{false};
    std::atomic<uint32_t> bufferLoad{0};  // device queue fill, percent
    std::atomic<int32_t> lastError{ERR_None};
    // An error the playback thread met (a failed write, say): kept until MPEG_LastError
    // hands it on, whatever calls come between.
    std::atomic<int32_t> playbackError{ERR_None};
};

// What of a stream's decoded samples is heard. The sound device leaves out the samples
// an encoder put in front of the music and after it (a LAME tag's delay, plus the
// synthesis' own delay that the tag does not count, and its padding), so that files cut
// from one recording join without a gap; a WAV file and streams without such a tag keep
// every sample.
struct HeardRange {
    uint64_t first = 0;           // samples before it are left out
    uint64_t end = UINT64_MAX;    // samples from it on are left out
    uint32_t frontMs = 0;         // `first` in ms
    uint32_t leftOutMs = 0;       // every sample left out, in ms
    bool Trims() const { return first != 0 || end != UINT64_MAX; }
};

enum class Command : int32_t {
    kNone,
    kPause,
    kResume,
    kSeek,      // argument: the target in ms
    kStop,      // argument 1: the staged PCM goes to the sink first (a close while playing)
    kRenew,     // the decoder's per-instance tables are built anew
};

// The answer to a command: its result and the error code of the call (ERR_None or one
// to record).
struct Answer {
    int32_t result = 0;
    int32_t error = ERR_None;
    bool answered = true;  // false: no answer within the bound
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    EngineState settings;
    LiveSettings live;
    // What the read-outs see: one for the process, shared by every engine there is in
    // turn (see Snapshot). Written by the playback thread while it runs and by the
    // exports while it does not.
    static Snapshot snap;

    // Owned by the exports while no thread plays, by the thread while it does.
    FrameHeader header;
    // Shared with the walk of its frame index, which may outlive the engine's hold on it
    // (a walk held up in a read is left to end on its own).
    std::shared_ptr<InputStream> stream;
    FrameIndexBuilder indexBuilder;
    std::unique_ptr<FrameDecoder> decoder;
    std::unique_ptr<OutputBuffer> output;
    PcmStage stage;
    uint32_t frequency = 44100;  // Hz the output is opened with
    uint32_t frameCounter = 0;   // frames read since the start of the file
    HeardRange heard;            // of `stream`, for the output mode it plays with
    uint64_t sampleIndex = 0;    // samples of `stream` before the frame read next
    // The ID3v1 records of the heard stream and of the one decoded after it (128 bytes
    // each; Snapshot::tagSlot says which is heard). A record handed to the host stays
    // valid until the second change of file after it.
    uint8_t tags[2][128] = {};

    // The file to go on with when the playing stream ends, named by the host while it
    // plays (null: none). Read and cleared by the playback thread.
    std::atomic<const char *> nextFilename{nullptr};

    // The range heard of `stream` when it plays to the current output mode, published
    // with the ms it leaves out.
    void SetHeardRange();
    // Copies the stream's ID3v1 record into the slot not heard now; the slot, or -1
    // when the stream has none.
    int32_t StoreTag();
    // The heard time, in ms, at the start of frame number `frames` of `stream`.
    uint32_t HeardTimeMs(uint32_t frames) const;

    // Sets the frame count and publishes the position it stands for, with the stream's
    // header description (a stream of varying bitrate changes it from frame to frame).
    void SetFrames(uint32_t frames);
    // Publishes the stream's header description and its frame count, counted or else
    // estimated; all zero without a stream.
    void PublishStreamFacts();
    // Called on the index walk's thread with the stream's frame count once counted.
    void FramesCounted(uint32_t frames);

    void SetError(int32_t code) { snap.lastError.store(code, std::memory_order_relaxed); }
    void SetPlaybackError(int32_t code) { snap.playbackError.store(code, std::memory_order_relaxed); }

    // True from MPEG_Play until the thread has been joined (after its end, in time or late).
    bool ThreadRunning() const { return m_thread.joinable(); }
    // Joins a thread that has ended since the last look (a stop it answered after the
    // export gave up on it): true when it did, and the engine has no thread now. Never
    // waits for a thread that is still running.
    bool JoinEndedThread();
    // Starts the playback thread (the sink, stage and decoder set up, playState
    // PS_Playing). False when the platform refuses the thread.
    bool StartThread();
    // Carries out `command`: posted to the playback thread, or at once when called on
    // it. Without an answer within the bound (the thread stuck in a system call),
    // ERR_Engine; a command the thread has not taken by then is withdrawn (never carried
    // out later), one it has taken is finished and its answer dropped. A thread that
    // has ended meanwhile answers a stop. Only with the thread running.
    Answer Run(Command command, uint32_t argument = 0);
    // Ends the playback thread: posts a stop (the thread completes the sink: a WAV
    // file's last writes and sizes, the device's reset and close) and joins it. False
    // when it did not answer within the bound; it then still owns what it owned.
    bool EndThread(bool flushStaged);
    // Leaves a thread that does not answer to itself (MPEG_Deinit, MPEG_Init): it is told
    // to stop, and releases the engine itself when it ends. The caller must not touch
    // the engine afterwards.
    void AbandonThread();

    // The sink for the engine's current settings. Null with the engine error code.
    std::unique_ptr<OutputBuffer> OpenOutput(int32_t &error);
    // After a playback: closes the sink (the device discards what it still holds). A
    // failure to complete it (a WAV file) is recorded as the call's error.
    void CloseOutput();

    // The stream time, in ms, at the start of frame number `frames` (counted from 0).
    uint32_t StreamTimeMs(uint32_t frames) const;
    OutputSettings OutputSettingsNow();
    // Publishes the sink's position and load.
    void PublishOutput();

    // Called on the index walk's thread: the true number of the frame a seek landed on
    // by estimate is known. The thread puts its frame count (and the device's time) right
    // before its next step, paused or not.
    void FrameNumberCorrected() { Notify(this); }

    // A command is waiting for the thread (a long search through the file gives way).
    bool CommandPending() const { return m_pending.load(std::memory_order_acquire); }

    static bool OnPlaybackThread();

private:
    enum class Phase { kReading, kSwitching, kDraining, kEnded };

    void ThreadMain();
    // Takes and carries out the posted command, if any. False after a stop.
    bool ServePosted();
    Answer Execute(Command command, uint32_t argument);
    // Sleeps until a command is posted or the device finished a block, at most `ms`.
    void WaitForEvent(uint32_t ms);
    static void Notify(void *engine);
    // One step of playback. False when nothing is to be done before the next event.
    bool Step();
    // Takes a correction of the frame count the index walk has learnt, if any.
    void FollowFrameCorrection();
    bool ReadAndDecode();
    void Stage(std::span<const uint8_t> pcm);
    // At the end of the stream: opens the file the host named to follow it and goes on
    // decoding that one into the same output. False when none is named or it cannot be
    // played (the stream then ends as usual).
    bool ContinueWithNext();
    // Opens the file the host named to follow, reads its first frame and builds its
    // decoder ahead of the end, while the device's queue is full and the thread would
    // only wait: the change of file itself then costs no file system call. True when it
    // did something.
    bool PrepareNext();
    // The next stream's first sample is heard (or no sound is waiting before it): its
    // name, tag and figures are published.
    void CommitJoin();
    void WriteStage();
    bool SwitchStep();
    void Decode();
    void FollowLiveSettings();
    void TakeOutputError(bool onThread);

    std::thread m_thread;

    // The mailbox: one command at a time (the exports are serialised), its answer, and
    // the device's finished blocks; the thread sleeps on `m_changed` for any of them, a
    // posting export for its answer.
    std::mutex m_mailbox;
    std::condition_variable m_changed;
    Command m_command = Command::kNone;
    uint32_t m_argument = 0;
    uint64_t m_posted = 0;    // commands posted
    uint64_t m_answered = 0;  // the command number answered last
    uint64_t m_taken = 0;     // the command number whose answer the export has taken
    Answer m_answer;
    uint64_t m_events = 0;    // device notifications
    std::atomic<bool> m_pending{false};
    bool m_ended = false;      // the thread has left its loop (a stop carried out)
    bool m_abandoned = false;  // no export waits for the thread: it releases the engine

    // The playback thread's own state.
    Phase m_phase = Phase::kReading;
    bool m_paused = false;
    bool m_stopped = false;
    bool m_frameHeld = false;  // a frame read before a sink switch waits to be decoded
    // The next file, opened ahead of the end by PrepareNext (for the name in `name`;
    // a file that could not be played keeps no stream).
    struct PreparedFile {
        const char *name = nullptr;
        std::unique_ptr<InputStream> stream;
        std::unique_ptr<FrameDecoder> decoder;
        FrameHeader first;
    };
    PreparedFile m_prepared;
    // A change of file is decoded but not yet heard: what it publishes waits in these.
    // (Written by the thread; the index walk's thread reads whether one waits.)
    std::atomic<bool> m_joinPending{false};
    const char *m_joinName = nullptr;
    int32_t m_joinTagSlot = -1;
    uint64_t m_eventsSeen = 0;
    std::span<const uint8_t> m_pcm;  // of the frame decoded last, not yet staged
};

// The engine-wide lock of the exports: one export at a time from the host's threads.
// Never held by the playback thread, and never across a wait for the thread without
// a bound.
extern std::mutex ExportMutex;

// The engine, or null while none exists.
extern Engine *TheEngine;

// The error code held while no engine exists (ERR_NotInitialised after a call without
// an engine); MPEG_LastError reads and clears it then.
extern std::atomic<int32_t> NoEngineError;

// Subband-0 sample of channel 0 in each of the 18 time slots of the last Layer III
// granule decoded (by any engine of the process); zero until one has been decoded.
// Published by the playback thread.
extern std::atomic<float> SubbandReadout[FrameDecoder::kReadoutSlots];

}  // namespace taramil
