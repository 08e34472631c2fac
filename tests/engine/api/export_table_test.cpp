// The exported functions as one table: every call in every play state (and without an
// engine), with its result and the error code it leaves, plus the edge cases that need
// a few calls before them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "taramil2.h"
#include "../input/mpeg_fixture.h"

namespace {

using fixture::Bytes;
using fixture::FrameParams;

// States a case starts from.
enum Start { NoEngine, Ready, Opened, Playing, Paused, kStarts };
// Indexed by Start, so the names must keep the order of the enum.
const char *const kStartNames[] = {"no engine", "ready", "opened", "playing", "paused"};

// A marker for the table, not an error code: the run loop replaces it with the code it planted
// just before the call.
constexpr int kKept = -100;  // the call leaves the error code as it was
// Compared exactly, so it must be a value no call can return; an int or a float converted to
// double never reaches 1e300.
constexpr double kAny = 1e300;

// Every export is brought to a double so that one table can hold them all: void calls give 0,
// booleans and pointers 0 or 1.
struct Outcome {
    double result;  // kAny: not checked
    int error;      // kKept: unchanged
};

// One run of the loop in EveryCallInEveryState: a fresh engine is brought to `start`, `before`
// runs, a known error is planted, and then `call` is judged by its result, its error and, if asked
// for, the state it leaves.
struct Case {
    std::string name;
    Start start;
    // Errors these calls leave do not count: the planted code overwrites them before `call` runs.
    std::function<void()> before;  // calls that set the case up (may be empty)
    std::function<double()> call;
    Outcome expect;
    // Since -1 means unchecked, the -1 that MPEG_GetPlayState answers without an engine cannot be
    // asked for here.
    int stateAfter = -1;  // -1: not checked
};

// For calls where only null or not null matters, such as MPEG_GetID3Tag.
double P(const void *p) { return p ? 1 : 0; }
// Only its address is needed: no case plays a file after registering it.
void MPEG_CALLBACK_Stub(void *, int *, int *, unsigned int *, unsigned int *) {}

// 40 frames of Layer II joint stereo at 44.1 kHz, 192 kbit/s, with an ID3v1 tag.
const FrameParams kParams{3, 2, 10, 0, 0, 1, 0, false};
// 40 frames last about 1044 ms, which puts the seek to 500 ms inside the stream and the one to
// 60000 ms past its end.
constexpr int kFrames = 40;

// The files are written once for the suite, while the engine is rebuilt for every case by Enter.
// The engine keeps the pointers of the names it is given, so the strings live in statics until the
// suite ends.
class ExportTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new fixture::TempDir;
        // With 3 as the last argument every third frame is one byte longer, which LengthMs counts
        // as kFrames / 3.
        Bytes bytes = fixture::Stream(kParams, kFrames, 3);
        // This tag is why the table expects MPEG_GetID3Tag to answer non-null once the file is
        // open; the mono file gets none.
        fixture::Append(bytes, fixture::Id3v1("Title"));
        s_file = new std::string(s_dir->Write("joint.mp2", bytes));
        FrameParams mono = kParams;
        // Mode 3 is a single channel; kParams has mode 1, joint stereo. MPEG_GetChannels is
        // expected to answer these mode numbers, not a count of channels.
        mono.mode = 3;
        s_mono = new std::string(s_dir->Write("mono.mp2", fixture::Stream(mono, kFrames)));
        // Only the path is made; nothing is written there, so opening it must fail.
        s_missing = new std::string(s_dir->Path("missing.mp2"));
    }
    static void TearDownTestSuite() {
        // The engine goes before the strings, because it may still hold pointers into them, and
        // before the folder its input file lies in.
        MPEG_Deinit();
        delete s_file;
        delete s_mono;
        delete s_missing;
        delete s_dir;
    }

    // Brings a fresh engine to `start`; the file plays into no output.
    static void Enter(Start start) {
        // Ends whatever the case before left behind, in any state; without an engine this is
        // harmless and leaves no error.
        MPEG_Deinit();
        // Reading the code clears it. It outlives the engine, so without this a no-engine case
        // could see the error of the case before.
        MPEG_LastError();
        // The states are climbed in order, each start returning at its own step: Paused, for
        // example, passes through Ready, Opened and Playing.
        if (start == NoEngine) return;
        ASSERT_TRUE(MPEG_Init());
        if (start == Ready) return;
        MPEG_SetInputFilename(s_file->c_str());
        // This is why the table expects output mode 0 from state 2 on, but 1, the mode a new
        // engine has, in state 1.
        MPEG_SetOutputMode(OP_None);
        ASSERT_EQ(MPEG_Open(), 0);
        // Needed besides the result: MPEG_Open also returns 0 for a file that is missing, and only
        // the error code tells the difference.
        ASSERT_EQ(MPEG_LastError(), ERR_None);
        if (start == Opened) return;
        ASSERT_EQ(MPEG_Play(), 0);
        if (start == Playing) return;
        ASSERT_TRUE(MPEG_Pause());
    }

    static fixture::TempDir *s_dir;
    static std::string *s_file, *s_mono, *s_missing;
};
fixture::TempDir *ExportTable::s_dir;
std::string *ExportTable::s_file;
std::string *ExportTable::s_mono;
std::string *ExportTable::s_missing;

// One row per call: its outcome without an engine and in states 1 to 4.
struct CallRow {
    const char *name;
    std::function<double()> call;
    // Indexed by Start. A row with too few entries would still compile, the rest being filled with
    // {0, 0}, so a new state needs a new column in every row.
    Outcome out[kStarts];
};

// File size over the unpadded frame length plus one, times 1152 samples at 44.1 kHz.
double LengthMs() {
    // 40 * 626 + 13 + 128 = 25181 bytes: the frames, the 13 padding bytes and the ID3v1 tag.
    const uint64_t size = kFrames * 626 + kFrames / 3 + 128;
    // Integer arithmetic throughout, converted only at the end: 25181 / 627 gives 40 frames, and
    // 40 * 1152 * 1000 / 44100 gives 1044 rather than 1044.9. The loop compares within 1e-6, so
    // the truncation matters.
    return double(size / 627 * 1152 * 1000 / 44100);
}

// The lambdas keep a pointer into `file`, so the string must outlive the rows and stay unchanged.
std::vector<CallRow> CallRows(const std::string &file) {
    const char *name = file.c_str();
    // Compares addresses, not text: 0 for null, 1 for the very pointer that was set, 2 for any
    // other. A copy of the name inside the engine would therefore answer 2 and fail the row.
    auto named = [name](const char *p) { return p == nullptr ? 0.0 : p == name ? 1.0 : 2.0; };
    const double length = LengthMs();
    // Each pair is {result, error}; 0 is ERR_None, 3 ERR_Engine and 6 ERR_NotInitialised.
    // GetPlayState, for example, must answer -1 and leave 6 without an engine, then answer 1, 2, 3
    // and 4 with the error cleared. kAny stands where the answer depends on how far the playback
    // has come.
    return {
        // name, call, {no engine, ready, opened, playing, paused}
        // While a file plays, the name is the file to follow it without a gap.
        {"SetInputFilename", [=] { MPEG_SetInputFilename(name); return 0.0; },
         {{0, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"GetInputFilename", [=] { return named(MPEG_GetInputFilename()); },
         {{0, 6}, {0, 0}, {1, 0}, {1, 0}, {1, 0}}},
        {"SetWAVFilename", [=] { MPEG_SetWAVFilename(name); return 0.0; },
         {{0, 6}, {0, 0}, {0, 0}, {0, 3}, {0, 3}}},
        {"GetWAVFilename", [=] { return named(MPEG_GetWAVFilename()); },
         {{0, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        // In state 1 no name was given: the stream cannot open, the state moves on.
        {"Open", [] { return double(MPEG_Open()); },
         {{-1, 6}, {0, 5}, {0, kKept}, {0, kKept}, {0, kKept}}},
        {"Close", [] { return double(MPEG_Close()); },
         {{-1, 6}, {-1, kKept}, {0, kKept}, {0, kKept}, {0, kKept}}},
        {"GetID3Tag", [] { return P(MPEG_GetID3Tag()); },
         {{0, 6}, {0, 3}, {1, kKept}, {1, kKept}, {1, kKept}}},
        {"Play", [] { return double(MPEG_Play()); },
         {{-1, 6}, {-1, kKept}, {0, kKept}, {-1, kKept}, {-1, kKept}}},
        {"Stop", [] { return double(MPEG_Stop()); },
         {{-1, 6}, {-1, kKept}, {-1, kKept}, {0, kKept}, {0, kKept}}},
        {"Pause", [] { return double(MPEG_Pause()); },
         {{0, 6}, {0, kKept}, {0, kKept}, {1, kKept}, {0, kKept}}},
        {"Resume", [] { return double(MPEG_Resume()); },
         {{0, 6}, {0, kKept}, {0, kKept}, {0, kKept}, {1, kKept}}},
        {"Seek(0)", [] { return double(MPEG_Seek(0)); },
         {{0, 6}, {0, 5}, {0, 1}, {0, 0}, {0, 3}}},
        {"GetEndOfStream", [] { return double(MPEG_GetEndOfStream()); },
         {{0, 6}, {0, 0}, {0, 0}, {kAny, 0}, {kAny, 0}}},
        {"GetPlayState", [] { return double(MPEG_GetPlayState()); },
         {{-1, 6}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"SetOutputMode", [] { MPEG_SetOutputMode(OP_None); return 0.0; },
         {{0, 6}, {0, 0}, {0, 0}, {0, 3}, {0, 3}}},
        {"GetOutputMode", [] { return double(MPEG_GetOutputMode()); },
         {{-1, 6}, {1, 0}, {0, 0}, {-1, 3}, {-1, 3}}},
        {"GetOutputDevice", [] { return double(MPEG_GetOutputDevice()); },
         {{-1, 6}, {1, 0}, {0, 0}, {-1, 3}, {-1, 3}}},
        {"SetInputMode", [] { MPEG_SetInputMode(IP_MPEG); return 0.0; },
         {{0, 6}, {0, 0}, {0, 3}, {0, 3}, {0, 3}}},
        {"GetInputMode", [] { return double(MPEG_GetInputMode()); },
         {{-1, 6}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}},
        {"SetOutputDevice", [] { MPEG_SetOutputDevice(5); return 0.0; },
         {{0, 6}, {0, 0}, {0, 0}, {0, 3}, {0, 3}}},
        {"SetAudioDevice", [] { MPEG_SetAudioDevice(5); return 0.0; },
         {{0, 6}, {0, 0}, {0, 0}, {0, 3}, {0, 3}}},
        {"GetAudioDevice", [] { return double(MPEG_GetAudioDevice()); },
         {{0, 6}, {0, kKept}, {0, kKept}, {0, kKept}, {0, kKept}}},
        {"SetAudioBuffersize", [] { MPEG_SetAudioBuffersize(8192); return 0.0; },
         {{0, 6}, {0, 0}, {0, 0}, {0, 6}, {0, 6}}},
        {"SetAudioBuffers", [] { MPEG_SetAudioBuffers(4); return 0.0; },
         {{0, 6}, {0, 0}, {0, 0}, {0, 3}, {0, 3}}},
        {"GetAudioBuffersize", [] { return double(MPEG_GetAudioBuffersize()); },
         {{-1, 6}, {16384, 0}, {16384, 0}, {16384, 0}, {16384, 0}}},
        {"GetAudioBuffers", [] { return double(MPEG_GetAudioBuffers()); },
         {{-1, 6}, {12, 0}, {12, 0}, {12, 0}, {12, 0}}},
        {"SetPlayPriority", [] { MPEG_SetPlayPriority(1); return 0.0; },
         {{0, 6}, {0, 0}, {0, 0}, {0, 3}, {0, 3}}},
        {"GetPlayPriority", [] { return double(MPEG_GetPlayPriority()); },
         {{-1, 6}, {0, kKept}, {0, kKept}, {0, kKept}, {0, kKept}}},
        {"SetScaleFactor", [] { MPEG_SetScaleFactor(16384); return 0.0; },
         {{0, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"GetScaleFactor", [] { return double(MPEG_GetScaleFactor()); },
         {{0, 6}, {32768, 0}, {32768, 0}, {32768, 0}, {32768, 0}}},
        {"SetEqualizer", [] { MPEG_SetEqualizer(1); return 0.0; },
         {{0, 6}, {0, kKept}, {0, kKept}, {0, kKept}, {0, kKept}}},
        {"GetEqualizer", [] { return double(MPEG_GetEqualizer()); },
         {{0, 6}, {0, kKept}, {0, kKept}, {0, kKept}, {0, kKept}}},
        {"SetEqualizerValue", [] { MPEG_SetEqualizerValue(1, 150); return 0.0; },
         {{0, 6}, {0, kKept}, {0, kKept}, {0, kKept}, {0, kKept}}},
        {"GetEqualizerValue", [] { return double(MPEG_GetEqualizerValue(1)); },
         {{0, 6}, {1, kKept}, {1, kKept}, {1, kKept}, {1, kKept}}},
        {"SetCallback", [] { MPEG_SetCallback(0, 1, MPEG_CALLBACK_Stub); return 0.0; },
         {{0, 6}, {0, 0}, {0, 3}, {0, 3}, {0, 3}}},
        {"GetFrequency", [] { return double(MPEG_GetFrequency()); },
         {{-1, 6}, {-1, 5}, {44100, 0}, {44100, 0}, {44100, 0}}},
        {"GetBitrate", [] { return double(MPEG_GetBitrate()); },
         {{-1, 6}, {-1, 5}, {192000, 0}, {192000, 0}, {192000, 0}}},
        {"GetChannels", [] { return double(MPEG_GetChannels()); },
         {{-1, 6}, {-1, 5}, {1, 0}, {1, 0}, {1, 0}}},
        {"GetLayer", [] { return double(MPEG_GetLayer()); },
         {{-1, 6}, {-1, 5}, {2, 0}, {2, 0}, {2, 0}}},
        {"GetLength", [] { return double(MPEG_GetLength()); },
         {{-1, 6}, {-1, 5}, {length, 0}, {length, 0}, {length, 0}}},
        {"GetPosition", [] { return double(MPEG_GetPosition()); },
         {{-1, 6}, {-1, 5}, {0, 0}, {kAny, 0}, {kAny, 0}}},
        {"GetAudioBufferLoad", [] { return double(MPEG_GetAudioBufferLoad()); },
         {{-1, 6}, {-1, 5}, {-1, 1}, {0, 0}, {-1, 3}}},
        {"GetSubbandFloats(0)", [] { return double(MPEG_GetSubbandFloats(0)); },
         {{0, 6}, {0, 5}, {0, 1}, {kAny, 0}, {0, 3}}},
    };
}

// Every row of the table becomes five cases, one for each start; the edge cases are added behind
// them, and one loop runs them all. The cases are independent, since each starts from a fresh
// engine.
TEST_F(ExportTable, EveryCallInEveryState) {
    std::vector<Case> cases;
    for (const CallRow &row : CallRows(*s_file))
        for (int s = 0; s < kStarts; ++s)
            cases.push_back({row.name, Start(s), nullptr, row.call, row.out[s]});

    // Edge cases that need calls before them.
    const char *file = s_file->c_str();
    const char *mono = s_mono->c_str();
    const char *missing = s_missing->c_str();
    // `before` may be nullptr when the start state alone is enough.
    auto add = [&](std::string name, Start start, std::function<void()> before,
                   std::function<double()> call, Outcome expect, int stateAfter = -1) {
        cases.push_back({std::move(name), start, std::move(before), std::move(call), expect,
                         stateAfter});
    };
    // With mode 2 and device 5 set, the answer is 2: this getter reads the mode. The next case
    // makes the same settings and gets the 5 from MPEG_GetAudioDevice.
    add("GetOutputDevice answers the mode", Ready,
        [] { MPEG_SetOutputMode(OP_WaveFile); MPEG_SetOutputDevice(5); },
        [] { return double(MPEG_GetOutputDevice()); }, {2, 0});
    add("GetAudioDevice answers the device", Ready,
        [] { MPEG_SetOutputMode(OP_WaveFile); MPEG_SetOutputDevice(5); },
        [] { return double(MPEG_GetAudioDevice()); }, {5, kKept});
    // Zero is ignored and the 16384 of a new engine stays; the next case shows that the ignored
    // call still clears the error.
    add("SetAudioBuffersize(0) keeps the size", Ready, [] { MPEG_SetAudioBuffersize(0); },
        [] { return double(MPEG_GetAudioBuffersize()); }, {16384, 0});
    add("SetAudioBuffersize(0) clears the error", Ready, nullptr,
        [] { MPEG_SetAudioBuffersize(0); return 0.0; }, {0, 0});
    add("SetAudioBuffers(0) keeps the count", Ready, [] { MPEG_SetAudioBuffers(0); },
        [] { return double(MPEG_GetAudioBuffers()); }, {12, 0});
    add("SetInputFilename in state 2 takes the name", Opened,
        [=] { MPEG_SetInputFilename(mono); }, [=] { return double(MPEG_GetInputFilename() == mono); },
        {1, 0});
    // The gain is the value divided by 100 and cut toward zero: 199 gives 1, 99 gives 0, and -150
    // gives -1, where rounding down would give -2.
    for (const auto &[value, gain] : std::vector<std::pair<int, double>>{
             {150, 1.0}, {100, 1.0}, {199, 1.0}, {250, 2.0}, {99, 0.0}, {0, 0.0}, {-150, -1.0}}) {
        // The lambda copies `value` under its own name because C++17 does not let a lambda capture
        // a structured binding directly.
        add("SetEqualizerValue(32, " + std::to_string(value) + ")", Ready,
            [value = value] { MPEG_SetEqualizerValue(32, value); },
            [] { return double(MPEG_GetEqualizerValue(32)); }, {gain, kKept});
    }
    // Bands run from 1 to 32; these lie just outside, and one is negative. Both setter and getter
    // leave ERR_Engine, which the loop below uses to plant its known code.
    for (int band : {0, 33, -1}) {
        add("SetEqualizerValue(" + std::to_string(band) + ", 100)", Ready, nullptr,
            [band] { MPEG_SetEqualizerValue(band, 100); return 0.0; }, {0, 3});
        add("GetEqualizerValue(" + std::to_string(band) + ")", Ready, nullptr,
            [band] { return double(MPEG_GetEqualizerValue(band)); }, {0, 3});
    }
    // The low byte of 0x100 is 0, so the equalizer reads back as off; a plain test for non-zero
    // would give 1.
    add("SetEqualizer keeps the low byte", Ready, [] { MPEG_SetEqualizer(0x100); },
        [] { return double(MPEG_GetEqualizer()); }, {0, kKept});
    add("SetCallback off", Ready, nullptr,
        [] { MPEG_SetCallback(0, 0, nullptr); return 0.0; }, {0, 0});
    add("SetCallback of another kind", Ready, nullptr,
        [] { MPEG_SetCallback(1, 1, MPEG_CALLBACK_Stub); return 0.0; }, {0, 0});
    // Without a file the MPEG input answers -1 with error 5; this input mode answers a fixed 10000
    // and leaves the error alone.
    add("GetLength with IP_CDAudio and no file", Ready, [] { MPEG_SetInputMode(IP_CDAudio); },
        [] { return double(MPEG_GetLength()); }, {10000, kKept});
    // Error 6 is otherwise the answer without an engine; here an engine exists and the input mode
    // alone brings it.
    add("GetLength with IP_Wav", Ready, [] { MPEG_SetInputMode(IP_Wav); },
        [] { return double(MPEG_GetLength()); }, {-1, 6});
    add("GetPosition with IP_Wav", Ready, [] { MPEG_SetInputMode(IP_Wav); },
        [] { return double(MPEG_GetPosition()); }, {-1, 6});
    // The name is of a good file, so the refusal can only come from the input mode. With the MPEG
    // input even an open without a name returns 0 and moves to state 2.
    add("Open with IP_Wav does nothing", Ready,
        [=] { MPEG_SetInputFilename(file); MPEG_SetInputMode(IP_Wav); },
        [] { return double(MPEG_Open()); }, {-1, kKept}, PS_Ready);
    // The result 0 looks like success, so the state is checked too: it must still be Ready.
    add("Play with IP_Wav does nothing", Ready, [] { MPEG_SetInputMode(IP_Wav); },
        [] { return double(MPEG_Play()); }, {0, kKept}, PS_Ready);
    // The open counts as done and the state moves on; only error 5 tells that there is no stream.
    add("Open of a missing file", Ready, [=] { MPEG_SetInputFilename(missing); },
        [] { return double(MPEG_Open()); }, {0, 5}, PS_Opened);
    add("Close after opening a missing file", Ready,
        [=] { MPEG_SetInputFilename(missing); MPEG_Open(); },
        [] { return double(MPEG_Close()); }, {0, kKept}, PS_Ready);
    add("GetLayer of a missing file", Ready,
        [=] { MPEG_SetInputFilename(missing); MPEG_Open(); },
        [] { return double(MPEG_GetLayer()); }, {-1, 5});
    add("GetChannels of a mono stream", Ready,
        [=] { MPEG_SetInputFilename(mono); MPEG_Open(); },
        [] { return double(MPEG_GetChannels()); }, {3, 0});
    // Unlike the call in state 1, where no file is open and ERR_Engine is left, a file without a
    // tag is no error.
    add("GetID3Tag without a tag", Ready, [=] { MPEG_SetInputFilename(mono); MPEG_Open(); },
        [] { return P(MPEG_GetID3Tag()); }, {0, kKept});
    // Indexes 0 to 17 are valid; 18 and -1 lie just outside, and both answer 0 without an error.
    add("GetSubbandFloats(18)", Playing, nullptr,
        [] { return double(MPEG_GetSubbandFloats(18)); }, {0, 0});
    add("GetSubbandFloats(-1)", Playing, nullptr,
        [] { return double(MPEG_GetSubbandFloats(-1)); }, {0, 0});
    add("Seek into the stream", Playing, nullptr, [] { return double(MPEG_Seek(500)); }, {1, 0},
        PS_Playing);
    // No error is left here, so the result 0 is the only sign that the seek was not made.
    add("Seek past the length", Playing, nullptr, [] { return double(MPEG_Seek(60000)); },
        {0, 0});
    add("Open in state 2 builds a fresh decoder", Opened, nullptr,
        [] { return double(MPEG_Open()); }, {0, kKept}, PS_Opened);
    // The stop must drop the pause as well, or the new playback would answer 4.
    add("Pause, Stop, Play: not paused", Paused, [] { MPEG_Stop(); MPEG_Play(); },
        [] { return double(MPEG_GetPlayState()); }, {3, 0});
    add("Play twice", Playing, nullptr, [] { return double(MPEG_Play()); }, {-1, kKept},
        PS_Playing);
    // The file stays open after a stop, so a play may follow without another open.
    add("Stop goes back to state 2", Playing, nullptr, [] { return double(MPEG_Stop()); },
        {0, kKept}, PS_Opened);
    // A close needs no stop before it: from Playing, and in the next case from Paused, it goes
    // straight to Ready.
    add("Close while playing", Playing, nullptr, [] { return double(MPEG_Close()); },
        {0, kKept}, PS_Ready);
    add("Close while paused", Paused, nullptr, [] { return double(MPEG_Close()); }, {0, kKept},
        PS_Ready);
    // Init is called with a file open and no Deinit between; the state must be Ready again, not
    // Opened.
    add("Init again gives a fresh engine", Opened, [] { MPEG_Init(); },
        [] { return double(MPEG_GetPlayState()); }, {1, 0});
    // The exception among the calls without an engine: it succeeds and leaves no error 6.
    add("Deinit without an engine", NoEngine, nullptr, [] { return double(MPEG_Deinit()); },
        {1, 0});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " in state '" + kStartNames[c.start] + "'");
        Enter(c.start);
        // A failed ASSERT in Enter leaves only Enter, so the test has to stop here itself.
        if (HasFatalFailure()) return;
        if (c.before) c.before();
        // A known error code first, so that "kept" can be told from "cleared".
        if (c.start != NoEngine) MPEG_SetEqualizerValue(0, 0);
        const double result = c.call();
        if (c.expect.result != kAny) {
            EXPECT_NEAR(result, c.expect.result, 1e-6);
        }
        // Read before the state check below, because MPEG_GetPlayState clears the code.
        const int error = MPEG_LastError();
        if (c.start == NoEngine) {
            // Nothing could be planted without an engine, so the expected code is compared as it
            // stands.
            EXPECT_EQ(error, c.expect.error);
        } else {
            // The planted code is ERR_Engine: a kept error must still be that, while an expected 0
            // proves that the call cleared it.
            EXPECT_EQ(error, c.expect.error == kKept ? ERR_Engine : c.expect.error);
        }
        EXPECT_EQ(MPEG_LastError(), ERR_None);  // read and cleared
        if (c.stateAfter >= 0) {
            EXPECT_EQ(MPEG_GetPlayState(), c.stateAfter);
        }
    }
    MPEG_Deinit();
}

// The error of a call made without an engine must be kept outside the engine: it is there to be
// read once, and a later Init starts without one.
TEST_F(ExportTable, NoEngineErrorIsHeldUntilRead) {
    MPEG_Deinit();
    // Drops any code an earlier test left, so that the one read below comes from the call in
    // between.
    MPEG_LastError();
    EXPECT_EQ(MPEG_GetPlayState(), -1);
    EXPECT_EQ(MPEG_LastError(), ERR_NotInitialised);
    EXPECT_EQ(MPEG_LastError(), ERR_None);
    EXPECT_TRUE(MPEG_Deinit());
    ASSERT_TRUE(MPEG_Init());
    EXPECT_EQ(MPEG_LastError(), ERR_None);
    EXPECT_EQ(MPEG_GetPlayState(), PS_Ready);
    // After a Deinit the calls must be refused again just as before the first Init, with the same
    // result and code.
    EXPECT_TRUE(MPEG_Deinit());
    EXPECT_EQ(MPEG_GetPlayState(), -1);
    EXPECT_EQ(MPEG_LastError(), ERR_NotInitialised);
}

}  // namespace
