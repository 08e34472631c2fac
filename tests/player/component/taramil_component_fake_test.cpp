// TTaramil against the fake engine, scripted: loading and binding, error mapping, the
// exact engine calls of every transport method, file-name lifetime, the tag and polling.
#include "taramil_component.h"

#include "component_test_support.h"

#include <QFile>
#include <QTimer>
#include <QVariant>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The build passes these folders in. The library has the same file name in each variant, so the
// folder alone decides which one a test loads.
const std::string kFullDir = FAKE_FULL_DIR;
const std::string kNoGetChannelsDir = FAKE_NO_GET_CHANNELS_DIR;
const std::string kNoSetCallbackDir = FAKE_NO_SET_CALLBACK_DIR;
const std::string kMissingDir = FAKE_MISSING_DIR;

using Calls = std::vector<std::string>;

// The file an engine function was loaded from.
std::string LibraryOf(const void *function)
{
    // dladdr maps an address back to the file that contains it. A null or unknown address gives an
    // empty text, which then fails the comparison with a path instead of crashing.
    Dl_info info{};
    if (function == nullptr || dladdr(function, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

bool LibraryResident(const std::string &dir)
{
    const std::string file = dir + "/libtaramil2.so";
    // RTLD_NOLOAD returns a handle only when the library is already in the process, so asking does
    // not load it.
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// Runs `action` and returns the TMPEGError it throws; fails the test when none comes.
template <typename F> TMPEGError ExpectMPEGError(F &&action)
{
    // Only TMPEGError is caught; another exception type passes through and fails the test under
    // its own name.
    try {
        action();
    } catch (const TMPEGError &error) {
        return error;
    }
    ADD_FAILURE() << "no TMPEGError was thrown";
    return TMPEGError("(none)", 0);
}

// The control object and the player use the library in the same folder. The process holds it once,
// with one set of state, so what a test scripts through fake is what the player meets, and the
// player's calls appear in the log fake reads.
class ComponentWithFakeEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        fake = std::make_unique<FakeEngineControl>(kFullDir);
        // A fatal failure here keeps the test body from running, so tests may use fake without
        // checking it.
        ASSERT_TRUE(fake->Loaded()) << "fake engine missing: " << fake->Path();
        player = std::make_unique<TTaramil>();
        player->SetDLLPath(QString::fromStdString(kFullDir));
        // This value is static and outlives each component. Left over from an earlier test, it
        // could make a position look already reported.
        TTaramil::LastReportedPos = 0;
    }

    void TearDown() override
    {
        // The player goes first because destroying a loaded component still makes engine calls.
        player.reset();
        fake.reset();
    }

    // Loads with the given settings already stored, and forgets the load's calls.
    void Load()
    {
        // An exception from loading is not caught here and ends the calling test. Clearing the log
        // afterwards means tests see their own calls without the MPEG_Init of the load.
        player->LoadEngine();
        ASSERT_TRUE(player->EngineLoaded());
        fake->ClearLog();
    }

    std::unique_ptr<FakeEngineControl> fake;
    std::unique_ptr<TTaramil> player;
};

// --- Loading and binding -------------------------------------------------------------------

TEST(TTaramilBinding, LibraryPathAddsOneSeparatorOnlyWhenMissing)
{
    struct Case {
        const char *dllPath;
        const char *expected;
    };
    // An empty folder gives the bare file name, which leaves the finding to the dynamic loader.
    // The root folder already ends in a separator and must not get a second one.
    const Case cases[] = {
        {"", "libtaramil2.so"},
        {"/opt/orvane", "/opt/orvane/libtaramil2.so"},
        {"/opt/orvane/", "/opt/orvane/libtaramil2.so"},
        {"/", "/libtaramil2.so"},
        {"engines/v2", "engines/v2/libtaramil2.so"},
    };
    EnsureCoreApplication();
    TTaramil player;
    for (const Case &c : cases) {
        // One component serves all cases, which also shows that the path follows the latest folder
        // and is not fixed at the first use.
        player.SetDLLPath(QString::fromUtf8(c.dllPath));
        EXPECT_EQ(player.EngineLibraryPath().toStdString(), c.expected) << c.dllPath;
    }
    EXPECT_STREQ(kEngineLibraryName, "libtaramil2.so");
}

TEST_F(ComponentWithFakeEngine, LoadsFromTheFolderWithOrWithoutTrailingSeparator)
{
    // Each pass builds and unloads its own component, so the second load binds its functions again
    // instead of profiting from the first. The fixture's player stays unloaded throughout.
    for (const std::string &dllPath : {kFullDir, kFullDir + "/"}) {
        TTaramil other;
        other.SetDLLPath(QString::fromStdString(dllPath));
        other.LoadEngine();
        ASSERT_TRUE(other.EngineLoaded()) << dllPath;
        // Asking which file the bound function lies in proves more than a successful load: it
        // shows that the intended copy was picked.
        EXPECT_EQ(LibraryOf(reinterpret_cast<const void *>(other.EntryPoints().MPEG_Init)),
                  kFullDir + "/libtaramil2.so")
            << dllPath;
        other.UnloadEngine();
    }
}

// The test program's run path names the full fake's folder, as the player's names its own.
TEST(TTaramilBinding, EmptyDLLPathUsesTheLibrarySearch)
{
    EnsureCoreApplication();
    // This test does without the fixture, whose control object would keep the library in the
    // process. An already loaded copy could satisfy the bare name and hide a search that finds
    // nothing.
    ASSERT_FALSE(LibraryResident(kFullDir));
    TTaramil player;
    player.LoadEngine();
    ASSERT_TRUE(player.EngineLoaded());
    EXPECT_EQ(LibraryOf(reinterpret_cast<const void *>(player.EntryPoints().MPEG_Init)),
              kFullDir + "/libtaramil2.so");
    player.UnloadEngine();
    // Shows that unloading gives back the component's last reference to the library, not just its
    // own flag.
    EXPECT_FALSE(LibraryResident(kFullDir));
}

TEST(TTaramilBinding, MissingLibraryReportsLoadFailure)
{
    EnsureCoreApplication();
    TTaramil player;
    player.SetDLLPath(QString::fromStdString(kMissingDir));
    // A library that cannot be loaded and an operation attempted without one have different
    // messages, though both carry code 0. The second half of the test checks that the failed load
    // leaves the component in the plain unloaded state.
    const TMPEGError error = ExpectMPEGError([&] { player.LoadEngine(); });
    EXPECT_STREQ(error.what(), "Can't load dll file!");
    EXPECT_EQ(error.ErrorCode(), 0);
    EXPECT_FALSE(player.EngineLoaded());

    const TMPEGError later = ExpectMPEGError([&] { player.Play(); });
    EXPECT_STREQ(later.what(), "Can't load dynamic link library");
}

TEST(TTaramilBinding, MissingRequiredFunctionUnloadsTheLibrary)
{
    EnsureCoreApplication();
    TTaramil player;
    player.SetDLLPath(QString::fromStdString(kNoSetCallbackDir));
    // The library itself loads here, so the failure comes from binding. It is reported with the
    // message for a missing library, not with the one for a file that could not be loaded.
    const TMPEGError error = ExpectMPEGError([&] { player.LoadEngine(); });
    EXPECT_STREQ(error.what(), "Can't load dynamic link library");
    EXPECT_EQ(error.ErrorCode(), 0);
    EXPECT_FALSE(player.EngineLoaded());
    // A failed binding must release the library it had just opened; otherwise each attempt would
    // leave a reference behind.
    EXPECT_FALSE(LibraryResident(kNoSetCallbackDir));
    // No pointer into the unloaded library survives: the checking step stays silent.
    EXPECT_EQ(player.EntryPoints().MPEG_LastError, nullptr);
    // With no function bound the query answers 0 instead of calling through a null pointer, so
    // setters can share the checking step whether or not an engine is loaded.
    EXPECT_EQ(player.QueryLastError(), 0);
    EXPECT_NO_THROW(player.SetInputFilename("after.mp3"));
}

TEST(TTaramilBinding, MissingGetChannelsStillLoads)
{
    EnsureCoreApplication();
    TTaramil player;
    player.SetDLLPath(QString::fromStdString(kNoGetChannelsDir));
    ASSERT_NO_THROW(player.LoadEngine());
    EXPECT_TRUE(player.EngineLoaded());
    // The missing optional function stays null, so code that uses this entry has to test it first.
    // The next check shows that the other functions were still bound.
    EXPECT_EQ(player.EntryPoints().MPEG_GetChannels, nullptr);
    EXPECT_NE(player.EntryPoints().MPEG_GetID3Tag, nullptr);
    // State 1 is ready, which the fake reaches in MPEG_Init: loading went on to start the engine.
    EXPECT_EQ(player.GetPlayState(), 1);
    player.UnloadEngine();
}

TEST_F(ComponentWithFakeEngine, LoadBindsEveryNameAndOnlyInitialises)
{
    // Both settings are given before loading, so that the call log can show whether the load
    // passes them on.
    player->SetInputFilename("song.mp3");
    player->SetMMWaveDevice(3);
    player->LoadEngine();
    const TEngineEntryPoints &points = player->EntryPoints();
    // The list macro expands to one pointer per engine function. Its order has to match
    // kEngineEntryPointNames, because the loop below pairs the two by index.
    const void *bound[] = {
#define ORVANE_TEST_POINTER(name, result, params, required) reinterpret_cast<const void *>(points.name),
        ORVANE_ENGINE_ENTRY_POINTS(ORVANE_TEST_POINTER)
#undef ORVANE_TEST_POINTER
    };
    // RTLD_NOLOAD yields a handle to the copy the player already uses, so the addresses looked up
    // through it can be compared directly with the bound ones.
    void *library = dlopen((kFullDir + "/libtaramil2.so").c_str(), RTLD_NOLOAD | RTLD_NOW);
    ASSERT_NE(library, nullptr);
    for (std::size_t i = 0; i < kEngineEntryPointCount; ++i) {
        EXPECT_NE(bound[i], nullptr) << kEngineEntryPointNames[i].Name;
        // A pointer that is merely not null could still belong to another name; comparing it with
        // the address under its own name catches entries that were swapped.
        EXPECT_EQ(bound[i], dlsym(library, kEngineEntryPointNames[i].Name))
            << kEngineEntryPointNames[i].Name;
    }
    dlclose(library);
    // Nothing of the stored settings goes to the engine before a file is opened.
    EXPECT_EQ(fake->Calls(true), (Calls{"MPEG_Init"}));

    // A second load changes nothing.
    player->LoadEngine();
    // The log still holds the single MPEG_Init of the first load, so the second call neither
    // started the engine again nor asked for an error.
    EXPECT_EQ(fake->Calls(true), (Calls{"MPEG_Init"}));
}

TEST_F(ComponentWithFakeEngine, InitFailureReportsTheEngineCodeAndStaysUnloaded)
{
    // The first argument refuses the start and the second is the code that MPEG_LastError then
    // gives.
    fake->SetInitResult(0, 3);
    const TMPEGError error = ExpectMPEGError([&] { player->LoadEngine(); });
    EXPECT_STREQ(error.what(), "Global engine failure!");
    EXPECT_EQ(error.ErrorCode(), 3);
    EXPECT_EQ(player->LastErrorCode(), 3);
    EXPECT_FALSE(player->EngineLoaded());
    EXPECT_EQ(player->EntryPoints().MPEG_Init, nullptr);
    // With true the list includes the MPEG_LastError entries, which the plain form leaves out. No
    // MPEG_Deinit follows, as the engine was never started.
    EXPECT_EQ(fake->Calls(true), (Calls{"MPEG_Init", "MPEG_LastError"}));

    // The failed start removed the bound functions, so the component now answers like one that was
    // never loaded.
    const TMPEGError later = ExpectMPEGError([&] { player->GetPlayState(); });
    EXPECT_STREQ(later.what(), "Can't load dynamic link library");
    EXPECT_EQ(later.ErrorCode(), 0);
}

TEST_F(ComponentWithFakeEngine, UnloadWithoutLoadDoesNothing)
{
    EXPECT_NO_THROW(player->UnloadEngine());
    EXPECT_EQ(fake->LogCount(), 0);
}

TEST_F(ComponentWithFakeEngine, DestroyingALoadedComponentWindsTheEngineDown)
{
    Load();
    // Paused is the state with the longest way down, as playback is resumed before it is stopped,
    // closed and shut down.
    fake->SetPlayState(PS_Paused);
    player.reset();
    // The destructor takes the same steps as UnloadEngine from paused. The repeated state queries
    // come from the nested operations, each of which checks the state for itself. The log can
    // still be read because fake holds the library after the player is gone.
    EXPECT_EQ(fake->Calls(), (Calls{"MPEG_GetPlayState", "MPEG_GetPlayState", "MPEG_Resume",
                                    "MPEG_GetPlayState", "MPEG_Stop", "MPEG_GetPlayState",
                                    "MPEG_Close", "MPEG_Deinit"}));
    EXPECT_EQ(fake->EngineExists(), 0);
}

// --- Errors -------------------------------------------------------------------------------

TEST(TMPEGErrorTable, MessagesStandAsWritten)
{
    // The order of the rows matters: engine codes 1 to 6 have their text in row code + 1, so code
    // 3 is found in row 4, "Global engine failure!". Row 0 is for a missing library and row 1 for
    // codes without a text of their own.
    const std::array<const char *, 8> expected = {
        "Can't load dynamic link library", "Unknown Error!", "Global output failure!",
        "Memory allocation failure!", "Global engine failure!", "Internal error!",
        "Stream failure!", "Engine not initialized!"};
    for (std::size_t row = 0; row < expected.size(); ++row)
        EXPECT_STREQ(EngineErrorMessages[row], expected[row]) << "row " << row;
    EXPECT_STREQ(kLoadFailureMessage, "Can't load dll file!");

    // Built from a message alone, the error carries code 0.
    const TMPEGError own("Can't load dll file!");
    EXPECT_EQ(own.ErrorCode(), 0);
    // Reading the text through the base class shows that a handler for std::exception gets the
    // same message.
    const std::exception &base = own;
    EXPECT_STREQ(base.what(), "Can't load dll file!");
}

TEST_F(ComponentWithFakeEngine, EveryEngineCodeMapsToItsMessageAndCode)
{
    struct Case {
        int code;
        const char *message; // null: no exception
        int errorCode;
    };
    // Zero and negative codes raise nothing, and codes from 7 up share the unknown-error text. The
    // exception's code is limited to 255, so 300 arrives as 255, while 255 itself passes
    // unchanged.
    const Case cases[] = {
        {0, nullptr, 0},
        {-1, nullptr, 0},
        {1, "Global output failure!", 1},
        {2, "Memory allocation failure!", 2},
        {3, "Global engine failure!", 3},
        {4, "Internal error!", 4},
        {5, "Stream failure!", 5},
        {6, "Engine not initialized!", 6},
        {7, "Unknown Error!", 7},
        {255, "Unknown Error!", 255},
        {300, "Unknown Error!", 255},
    };
    Load();
    for (const Case &c : cases) {
        // Each pass replaces the code for the same function. A code of 0 must be scripted too, or
        // the previous case's failure would still apply.
        fake->FailCall("MPEG_GetPosition", c.code);
        if (c.message == nullptr) {
            EXPECT_NO_THROW(player->GetPosition()) << c.code;
        } else {
            const TMPEGError error = ExpectMPEGError([&] { player->GetPosition(); });
            EXPECT_STREQ(error.what(), c.message) << c.code;
            EXPECT_EQ(error.ErrorCode(), c.errorCode) << c.code;
        }
        // LastErrorCode keeps the engine's raw value even where the exception does not: after code
        // 300 it is 300, and after -1 it is -1 although nothing was thrown.
        EXPECT_EQ(player->LastErrorCode(), c.code);
    }
}

TEST_F(ComponentWithFakeEngine, PlayRefusedWithoutCodeIsUnknownErrorAndKeepsTheTimer)
{
    struct Case {
        int playResult;
        int code;
        const char *message;
        int errorCode;
    };
    // Play can fail through its result, through the error code, or through both. A result of -1
    // with no code becomes the unknown error with code 0, while any code given decides the
    // message, as in the last case.
    const Case cases[] = {
        {-1, 0, "Unknown Error!", 0},
        {0, 2, "Memory allocation failure!", 2},
        {-1, 1, "Global output failure!", 1},
    };
    Load();
    for (const Case &c : cases) {
        // The state must be set again for each case: with result 0 the fake moves to playing, and
        // Play does nothing when already playing.
        fake->SetPlayState(PS_Opened);
        fake->SetPlayResult(c.playResult);
        fake->FailCall("MPEG_Play", c.code);
        // Stopping the timer first makes the last check meaningful: if it is active afterwards,
        // this very Play started it and the failure did not stop it again.
        player->PollTimer()->stop();
        const TMPEGError error = ExpectMPEGError([&] { player->Play(); });
        EXPECT_STREQ(error.what(), c.message);
        EXPECT_EQ(error.ErrorCode(), c.errorCode);
        EXPECT_TRUE(player->PollTimer()->isActive());
    }
}

TEST_F(ComponentWithFakeEngine, WithoutLibraryEveryOperationReportsIt)
{
    // The lambdas put off each call until the loop runs it inside ExpectMPEGError, and the name
    // tells which operation failed a check.
    const std::vector<std::pair<const char *, std::function<void()>>> operations = {
        {"GetPlayState", [&] { player->GetPlayState(); }},
        {"GetPosition", [&] { player->GetPosition(); }},
        {"GetLength", [&] { player->GetLength(); }},
        {"GetEndOfStream", [&] { player->GetEndOfStream(); }},
        {"Open", [&] { player->Open(); }},
        {"Close", [&] { player->Close(); }},
        {"Play", [&] { player->Play(); }},
        {"Stop", [&] { player->Stop(); }},
        {"Pause", [&] { player->Pause(); }},
        {"Resume", [&] { player->Resume(); }},
        {"Seek", [&] { player->Seek(1000); }},
        {"TimerTick", [&] { player->TimerTick(); }},
    };
    for (const auto &[name, operation] : operations) {
        const TMPEGError error = ExpectMPEGError(operation);
        EXPECT_STREQ(error.what(), "Can't load dynamic link library") << name;
        EXPECT_EQ(error.ErrorCode(), 0) << name;
    }
    // The setters only store.
    EXPECT_NO_THROW(player->SetInputFilename("a.mp3"));
    EXPECT_NO_THROW(player->SetOutputFilename("a.wav"));
    EXPECT_NO_THROW(player->SetInputMode(TTaramil::IP_Wav));
    EXPECT_NO_THROW(player->SetOutputMode(TTaramil::OP_WaveFile));
    EXPECT_NO_THROW(player->SetMMWaveDevice(2));
    EXPECT_EQ(player->InputFilename(), "a.mp3");
    EXPECT_EQ(player->OutputMode(), TTaramil::OP_WaveFile);
    EXPECT_EQ(player->MMWaveDevice(), 2);
    // The fake is in memory through the control object, so an empty log proves that neither the
    // refused operations nor the setters reached the engine.
    EXPECT_EQ(fake->LogCount(), 0);
}

TEST_F(ComponentWithFakeEngine, RefusedSettingRaisesAfterStoring)
{
    // Once the engine is loaded, a setter passes its value on at once and can therefore throw,
    // unlike the same setter without an engine.
    Load();
    fake->FailCall("MPEG_SetInputMode", 3);
    const TMPEGError error = ExpectMPEGError([&] { player->SetInputMode(TTaramil::IP_Wav); });
    EXPECT_STREQ(error.what(), "Global engine failure!");
    EXPECT_EQ(error.ErrorCode(), 3);
    // The value is stored before the engine is asked, so after a refusal the property shows the
    // requested mode, not the one the engine still uses.
    EXPECT_EQ(player->InputMode(), TTaramil::IP_Wav);
    EXPECT_EQ(fake->Calls(true), (Calls{"MPEG_SetInputMode(2)", "MPEG_LastError"}));
}

TEST_F(ComponentWithFakeEngine, FailedOpenKeepsTheTagAndDoesNotPlay)
{
    const auto block = TagBlock("First", "A", "B", "2001", "C", ' ');
    fake->SetTag(block.data());
    // With AutoPlay on, the first Open also starts playing. Hence the Stop and Close before the
    // second attempt, and hence a failed Open that went on would show up as an MPEG_Play call.
    player->SetAutoPlay(true);
    Load();
    player->Open();
    ASSERT_TRUE(player->tagInfo().Valid);
    player->Stop();
    player->Close();

    // Now there is no tag to read. If the failed Open had gone on to read it, the stored tag would
    // have become invalid.
    fake->SetTag(nullptr);
    fake->FailCall("MPEG_Open", 5);
    fake->ClearLog();
    const TMPEGError error = ExpectMPEGError([&] { player->Open(); });
    EXPECT_STREQ(error.what(), "Stream failure!");
    EXPECT_EQ(error.ErrorCode(), 5);
    EXPECT_TRUE(player->tagInfo().Valid);
    EXPECT_EQ(player->tagInfo().Title.substr(0, 5), "First");
    EXPECT_FALSE(player->PollTimer()->isActive());
    const Calls calls = fake->Calls();
    // MPEG_Open as the last call shows that the failure ended the operation before the tag was
    // read and before AutoPlay could start.
    EXPECT_EQ(calls.back(), "MPEG_Open");
}

// --- The engine calls of each operation -------------------------------------------------------

struct CallOrderCase {
    const char *name;
    int state;            // the engine's play state before
    bool timerBefore;     // PollTimer active before
    // Runs before the engine is loaded, so what it sets is only stored and leaves no calls in the
    // log.
    std::function<void(TTaramil &)> setup;
    std::function<void(TTaramil &)> action;
    Calls expected;       // without the MPEG_LastError that follows each call
    // The timer is checked apart from the calls, because some operations leave it as they found it
    // and others start or stop it.
    bool timerAfter;
};

TEST_F(ComponentWithFakeEngine, EachOperationMakesExactlyItsEngineCalls)
{
    // Open passes the stored settings in this order, names before modes. The two modes are the
    // defaults, as the cases do not change them.
    const Calls pushSettings = {"MPEG_SetInputFilename(in.mp3)", "MPEG_SetWAVFilename(out.wav)",
                                "MPEG_SetInputMode(1)", "MPEG_SetOutputMode(1)"};
    auto join = [](std::initializer_list<Calls> parts) {
        Calls all;
        for (const Calls &part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    auto none = [](TTaramil &) {};
    auto autoPlay = [](TTaramil &p) { p.SetAutoPlay(true); };
    auto device7 = [](TTaramil &p) { p.SetMMWaveDevice(7); };
    auto open = [](TTaramil &p) { p.Open(); };
    auto play = [](TTaramil &p) { p.Play(); };
    auto close = [](TTaramil &p) { p.Close(); };
    auto unload = [](TTaramil &p) { p.UnloadEngine(); };
    auto stop = [](TTaramil &p) { p.Stop(); };
    auto pause = [](TTaramil &p) { p.Pause(); };
    auto resume = [](TTaramil &p) { p.Resume(); };
    auto seek = [](TTaramil &p) { p.Seek(2500); };
    // The engine's seek takes an unsigned number, so a negative position has to become 0 first;
    // passed on as it is, -5 would turn into a huge one.
    auto seekNegative = [](TTaramil &p) { p.Seek(-5); };
    auto length = [](TTaramil &p) { p.GetLength(); };

    // Each list shows the nested operations at work. Closing while playing asks for the state
    // twice, once in Close and once in the Stop it calls. A device other than 0 is passed in Open
    // and again in Play, so the AutoPlay case lists it twice, while device 0 is passed only by
    // Play. Stop from paused goes straight to MPEG_Stop, but Close and unload resume first.
    const std::vector<CallOrderCase> cases = {
        {"Open from ready", 1, false, none, open,
         join({{"MPEG_GetPlayState"}, pushSettings, {"MPEG_Open", "MPEG_GetID3Tag"}}), false},
        {"Open from opened closes first", 2, false, none, open,
         join({{"MPEG_GetPlayState", "MPEG_GetPlayState", "MPEG_Close"}, pushSettings,
               {"MPEG_Open", "MPEG_GetID3Tag"}}),
         false},
        // The engine takes a name given while a file plays as the file to follow it.
        {"Open from playing does not close", 3, true, none, open,
         join({{"MPEG_GetPlayState", "MPEG_SetInputFilename(in.mp3) [next]"},
               Calls(pushSettings.begin() + 1, pushSettings.end()), {"MPEG_Open", "MPEG_GetID3Tag"}}),
         true},
        {"Open with device and AutoPlay", 1, false,
         [&](TTaramil &p) { device7(p); autoPlay(p); }, open,
         join({{"MPEG_GetPlayState"}, pushSettings,
               {"MPEG_SetAudioDevice(7)", "MPEG_Open", "MPEG_GetID3Tag", "MPEG_GetPlayState",
                "MPEG_SetAudioDevice(7)", "MPEG_Play"}}),
         true},
        {"Play from opened", 2, false, none, play,
         {"MPEG_GetPlayState", "MPEG_SetAudioDevice(0)", "MPEG_Play"}, true},
        {"Play from playing", 3, false, none, play, {"MPEG_GetPlayState"}, false},
        {"Play from paused", 4, false, none, play, {"MPEG_GetPlayState"}, false},
        {"Close from ready", 1, false, none, close, {"MPEG_GetPlayState"}, false},
        {"Close from opened", 2, true, none, close, {"MPEG_GetPlayState", "MPEG_Close"}, true},
        {"Close from playing", 3, true, none, close,
         {"MPEG_GetPlayState", "MPEG_GetPlayState", "MPEG_Stop", "MPEG_Close"}, false},
        {"Close from paused", 4, true, none, close,
         {"MPEG_GetPlayState", "MPEG_GetPlayState", "MPEG_Resume", "MPEG_GetPlayState",
          "MPEG_Stop", "MPEG_Close"},
         false},
        {"Unload from ready", 1, false, none, unload, {"MPEG_GetPlayState", "MPEG_Deinit"}, false},
        {"Unload from opened", 2, false, none, unload,
         {"MPEG_GetPlayState", "MPEG_GetPlayState", "MPEG_Close", "MPEG_Deinit"}, false},
        {"Unload from playing", 3, true, none, unload,
         {"MPEG_GetPlayState", "MPEG_GetPlayState", "MPEG_Stop", "MPEG_GetPlayState",
          "MPEG_Close", "MPEG_Deinit"},
         false},
        {"Unload from paused", 4, true, none, unload,
         {"MPEG_GetPlayState", "MPEG_GetPlayState", "MPEG_Resume", "MPEG_GetPlayState",
          "MPEG_Stop", "MPEG_GetPlayState", "MPEG_Close", "MPEG_Deinit"},
         false},
        {"Stop from opened leaves the timer", 2, true, none, stop, {"MPEG_GetPlayState"}, true},
        {"Stop from playing", 3, true, none, stop, {"MPEG_GetPlayState", "MPEG_Stop"}, false},
        {"Stop from paused", 4, true, none, stop, {"MPEG_GetPlayState", "MPEG_Stop"}, false},
        // Paused, nothing moves: the poll rests until Resume starts it again.
        {"Pause from playing", 3, true, none, pause, {"MPEG_GetPlayState", "MPEG_Pause"}, false},
        {"Pause from opened", 2, false, none, pause, {"MPEG_GetPlayState"}, false},
        {"Resume from paused", 4, false, none, resume, {"MPEG_GetPlayState", "MPEG_Resume"}, true},
        {"Resume from playing", 3, true, none, resume, {"MPEG_GetPlayState"}, true},
        {"Seek while playing", 3, true, none, seek, {"MPEG_GetPlayState", "MPEG_Seek(2500)"}, true},
        {"Seek while paused", 4, false, none, seek, {"MPEG_GetPlayState"}, false},
        {"Seek while stopped", 2, false, none, seek, {"MPEG_GetPlayState"}, false},
        {"Seek before the start", 3, true, none, seekNegative,
         {"MPEG_GetPlayState", "MPEG_Seek(0)"}, true},
        {"Length with no file", 1, false, none, length, {"MPEG_GetPlayState"}, false},
        {"Length with a file", 2, false, none, length, {"MPEG_GetPlayState", "MPEG_GetLength"},
         false},
    };

    for (const CallOrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The old component goes before the reset, as its destructor still calls the engine; in
        // the other order those calls would land in the fresh state and log.
        player.reset();
        fake->Reset();
        player = std::make_unique<TTaramil>();
        player->SetDLLPath(QString::fromStdString(kFullDir));
        player->SetInputFilename("in.mp3");
        player->SetOutputFilename("out.wav");
        // Setup has to come before Load, which clears the log; after it, the setters would call
        // the engine and spoil the expected list.
        c.setup(*player);
        Load();
        // Loading sets the state to ready, so the case's state can be forced only after it.
        fake->SetPlayState(c.state);
        // No event loop runs in this test, so a started timer does not tick and adds no calls of
        // its own.
        if (c.timerBefore)
            player->PollTimer()->start();

        ASSERT_NO_THROW(c.action(*player));

        // Every engine call but MPEG_Deinit is followed by the checking step.
        Calls expected;
        // Writes the checking step into the list, which keeps the table short: MPEG_GetPlayState,
        // MPEG_Close becomes four entries with MPEG_LastError after each. MPEG_Deinit stands
        // alone, as the engine is gone by then.
        for (const std::string &call : c.expected) {
            expected.push_back(call);
            if (call != "MPEG_Deinit")
                expected.push_back("MPEG_LastError");
        }
        EXPECT_EQ(fake->Calls(true), expected);
        EXPECT_EQ(player->PollTimer()->isActive(), c.timerAfter);
    }
}

// Takes (and fills) many small blocks from the allocator while it lives, so that a text
// freed just before reads as garbage instead of its old content.
class MemoryScribble {
public:
    MemoryScribble()
    {
        // Sixteen rounds over the 32 sizes from 8 to 256 bytes make 512 blocks, so a freed text of
        // such a size is likely to be handed out again in one of them.
        for (int round = 0; round < 16; ++round) {
            for (std::size_t size = 8; size <= 256; size += 8) {
                void *block = std::malloc(size);
                std::memset(block, 'X', size);
                // The blocks are kept until the destructor. Freed at once, the same few addresses
                // would come back again and again and the others would stay untouched.
                blocks_.push_back(block);
            }
        }
    }
    ~MemoryScribble()
    {
        for (void *block : blocks_)
            std::free(block);
    }
    // A copy would hold the same raw pointers and free them a second time.
    MemoryScribble(const MemoryScribble &) = delete;
    MemoryScribble &operator=(const MemoryScribble &) = delete;

private:
    std::vector<void *> blocks_;
};

// --- File names handed to the engine --------------------------------------------------------

TEST_F(ComponentWithFakeEngine, EngineKeepsPointersToTheStoredNames)
{
    player->SetInputFilename("first.mp3");
    // An empty output name is chosen so that Open has to pass it, which shows what the engine gets
    // when no file is named.
    player->SetOutputFilename("");
    Load();
    player->Open();
    // The raw pointer is kept because the checks below compare the address as well as the text:
    // the fake stores what it was given without copying.
    const char *held = fake->HeldInputFilename();
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held, "first.mp3");
    // An empty name is an empty text, never a null pointer.
    ASSERT_NE(fake->HeldWAVFilename(), nullptr);
    EXPECT_STREQ(fake->HeldWAVFilename(), "");

    // Opening again with the same name hands the same text.
    player->Open();
    // This compares pointers, not characters. An equal text at a new address would mean that the
    // stored name had been rebuilt and the old one possibly freed.
    EXPECT_EQ(fake->HeldInputFilename(), held);

    // A name the engine refuses leaves it with the previous text, which stays alive.
    fake->FailCall("MPEG_SetInputFilename", 3);
    EXPECT_THROW(player->SetInputFilename("second-name-longer-than-any-short-buffer.mp3"),
                 TMPEGError);
    // A second refusal is the harder case. A component that kept only the current and the previous
    // name would now drop the first, which the engine still holds.
    EXPECT_THROW(player->SetInputFilename("third.mp3"), TMPEGError);
    EXPECT_EQ(fake->HeldInputFilename(), held);
    {
        // Freed memory would now be handed out again and overwritten.
        const MemoryScribble scribble;
        EXPECT_STREQ(fake->HeldInputFilename(), "first.mp3");
    }
    // The property gives the latest name asked for, even though the engine refused it and still
    // holds the first.
    EXPECT_EQ(player->InputFilename(), "third.mp3");

    // Names go in the local 8-bit file-name encoding.
    fake->ClearFailures();
    // The literal is split because a hex escape takes in all hex digits that follow; joined, the e
    // of the ending would become part of the last byte.
    const QString name = QString::fromUtf8("/music/Gr\xC3\xBC\xC3\x9F" "e.mp3");
    player->SetInputFilename(name);
    // Comparing with Qt's own encoding keeps the test independent of the locale it runs in.
    EXPECT_EQ(QByteArray(fake->HeldInputFilename()), QFile::encodeName(name));
}

// --- The tag ---------------------------------------------------------------------------------

TEST_F(ComponentWithFakeEngine, TagFieldsKeepEveryByte)
{
    // The album text has exactly 30 characters, so its field has no padding and no terminating
    // zero. Code that reads up to a zero would run on into the year.
    const auto spaced = TagBlock("Short title", "Some Artist", "An album name of thirty chars!",
                                 "1994", "Comment", ' ');
    // Zero padding puts zero bytes inside the fields, which a conversion through a plain C string
    // would cut off.
    const auto zeroed = TagBlock("Zero padded", "", "", "", "", '\0');
    // The length is given explicitly so that zero bytes count as content. The offsets are the ones
    // TagBlock writes to.
    auto field = [](const std::array<unsigned char, 128> &block, int offset, int width) {
        return std::string(reinterpret_cast<const char *>(block.data()) + offset,
                           static_cast<std::size_t>(width));
    };
    Load();
    for (const auto *block : {&spaced, &zeroed}) {
        fake->SetTag(block->data());
        player->Open();
        const TagInfo &tag = player->tagInfo();
        ASSERT_TRUE(tag.Valid);
        EXPECT_EQ(tag.Title, field(*block, 3, 30));
        EXPECT_EQ(tag.Artist, field(*block, 33, 30));
        EXPECT_EQ(tag.Album, field(*block, 63, 30));
        EXPECT_EQ(tag.Year, field(*block, 93, 4));
        EXPECT_EQ(tag.Comment, field(*block, 97, 30));
        // Padding belongs to the value: an 11-character title still has size 30, and whoever
        // displays it has to trim it.
        EXPECT_EQ(tag.Title.size(), 30u);
        EXPECT_EQ(tag.Year.size(), 4u);
        EXPECT_TRUE(player->property("TagValid").toBool());
        const QByteArray title = player->property("TagTitle").toByteArray();
        // The property is a byte array, compared by its size and not as a C string, so a zero byte
        // inside it would not hide a difference.
        EXPECT_EQ(std::string(title.constData(), static_cast<std::size_t>(title.size())), tag.Title);
        player->Close();
    }
    // The title has 11 characters and 19 zero bytes follow, 30 in all. The check comes after the
    // last Close, so closing does not clear the tag.
    EXPECT_EQ(player->tagInfo().Title, std::string("Zero padded") + std::string(19, '\0'));
    EXPECT_EQ(player->tagInfo().Album, std::string(30, '\0'));
}

TEST_F(ComponentWithFakeEngine, NoTagLeavesAllFieldsEmpty)
{
    auto notTag = TagBlock("Title", "Artist", "Album", "2000", "Comment", ' ');
    // The marker differs only in case, which shows that a block counts as a tag only with the
    // exact capital letters.
    std::memcpy(notTag.data(), "tag", 3);
    const auto valid = TagBlock("Title", "Artist", "Album", "2000", "Comment", ' ');
    Load();
    for (const void *block : {static_cast<const void *>(nullptr),
                              static_cast<const void *>(notTag.data())}) {
        // A valid tag is read first in each pass, so empty fields afterwards show that they were
        // cleared and not merely never filled.
        fake->SetTag(valid.data());
        player->Open();
        ASSERT_TRUE(player->tagInfo().Valid);
        player->Close();

        fake->SetTag(block);
        player->Open();
        const TagInfo &tag = player->tagInfo();
        EXPECT_FALSE(tag.Valid);
        EXPECT_TRUE(tag.Title.empty());
        EXPECT_TRUE(tag.Artist.empty());
        EXPECT_TRUE(tag.Album.empty());
        EXPECT_TRUE(tag.Year.empty());
        EXPECT_TRUE(tag.Comment.empty());
        // The property must follow the cleared tag as well and not keep the title of the previous
        // file.
        EXPECT_TRUE(player->property("TagTitle").toByteArray().isEmpty());
        player->Close();
    }
}

// --- Defaults, properties and polling -------------------------------------------------------

TEST_F(ComponentWithFakeEngine, ConstructionDefaults)
{
    EXPECT_FALSE(player->EngineLoaded());
    EXPECT_EQ(player->PollTimer()->interval(), 50);
    EXPECT_FALSE(player->PollTimer()->isActive());
    // As the component's child, the timer is deleted together with it by Qt.
    EXPECT_EQ(player->PollTimer()->parent(), player.get());
    EXPECT_EQ(player->InputMode(), TTaramil::IP_MPEG);
    EXPECT_EQ(player->OutputMode(), TTaramil::OP_WaveMapper);
    EXPECT_FALSE(player->AutoPlay());
    EXPECT_EQ(player->StartPos(), 0);
    EXPECT_EQ(player->EndPos(), 0);
    EXPECT_EQ(player->MMWaveDevice(), 0);
    EXPECT_FALSE(player->OnPosUpdate);
    EXPECT_FALSE(player->OnEndStream);
    EXPECT_FALSE(player->tagInfo().Valid);

    // The properties are reachable by name, as a stored form sets them.
    EXPECT_TRUE(player->setProperty("OutputMode", QVariant::fromValue(TTaramil::OP_WaveFile)));
    // setProperty returns true only for a declared property that accepts the value, so a misspelt
    // or undeclared name fails here.
    EXPECT_TRUE(player->setProperty("AutoPlay", true));
    EXPECT_TRUE(player->setProperty("EndPos", 5000));
    EXPECT_EQ(player->OutputMode(), TTaramil::OP_WaveFile);
    EXPECT_TRUE(player->AutoPlay());
    EXPECT_EQ(player->EndPos(), 5000);
}

// Counts the events of one component, by callback and by signal.
struct EventLog {
    // The handlers and connections capture this object's address, so it has to stay in place while
    // they are attached; that is why copying is ruled out below.
    explicit EventLog(TTaramil &player) : player_(player)
    {
        player.OnPosUpdate = [this](int pos) { positions.push_back(pos); };
        player.OnEndStream = [this] { ++ends; };
        // Callbacks and signals are recorded separately, so a test can tell whether both were
        // raised for the same event.
        connections_[0] = QObject::connect(&player, &TTaramil::posUpdate,
                                           [this](int pos) { signalled.push_back(pos); });
        connections_[1] = QObject::connect(&player, &TTaramil::endStream, [this] { ++endSignals; });
    }
    ~EventLog()
    {
        // The component outlives the log in these tests. Left attached, the next event would write
        // into a destroyed object.
        player_.OnPosUpdate = nullptr;
        player_.OnEndStream = nullptr;
        for (const auto &connection : connections_)
            QObject::disconnect(connection);
    }
    EventLog(const EventLog &) = delete;
    EventLog &operator=(const EventLog &) = delete;

    // The destructor uses this reference, so the component must still exist when the log goes
    // away.
    TTaramil &player_;
    QMetaObject::Connection connections_[2];
    std::vector<int> positions;
    std::vector<int> signalled;
    int ends = 0;
    int endSignals = 0;
};

TEST_F(ComponentWithFakeEngine, TimerTickReportsOnlyChangedPositions)
{
    Load();
    fake->SetPlayState(PS_Playing);
    EventLog events(*player);

    // The fixture sets the last reported position to 0 and the fake's position is 0 too, so this
    // tick has nothing to report.
    player->TimerTick(); // position 0, as last reported at start
    fake->SetPosition(1000);
    player->TimerTick();
    // The position is still 1000, so this second tick stays silent and the list below holds 1000
    // once.
    player->TimerTick();
    fake->SetPosition(1050);
    player->TimerTick();
    EXPECT_EQ(events.positions, (std::vector<int>{1000, 1050}));
    EXPECT_EQ(events.signalled, events.positions);
    EXPECT_EQ(events.ends, 0);
    EXPECT_EQ(TTaramil::LastReportedPos, 1050);

    // Without a handler the position is still recorded, and shared by every instance.
    player->OnPosUpdate = nullptr;
    fake->SetPosition(2000);
    player->TimerTick();
    EXPECT_EQ(TTaramil::LastReportedPos, 2000);
    // Both components talk to the same fake, which still answers 2000. As the last reported
    // position is static and already 2000, the second component sees no change, though it has
    // never reported anything.
    TTaramil other;
    other.SetDLLPath(QString::fromStdString(kFullDir));
    other.LoadEngine();
    int otherUpdates = 0;
    other.OnPosUpdate = [&](int) { ++otherUpdates; };
    other.TimerTick();
    EXPECT_EQ(otherUpdates, 0);
    other.UnloadEngine();
}

// The next file goes to the engine while a file plays; the poll takes it as the input
// file only once the engine names it as heard, and every name handed over stays alive
// while the engine may hold it.
TEST_F(ComponentWithFakeEngine, QueuedNextFileBecomesTheInputFileWhenHeard)
{
    player->SetInputFilename("one.mp3");
    Load();
    player->Open();
    // Not while stopped: the engine would take the name as the file to open.
    player->QueueNext("two.mp3");
    EXPECT_EQ(fake->NextInputFilename(), nullptr);
    player->Play();
    int changes = 0;
    player->OnTrackChange = [&] { ++changes; };

    player->QueueNext("two.mp3");
    ASSERT_NE(fake->NextInputFilename(), nullptr);
    EXPECT_STREQ(fake->NextInputFilename(), "two.mp3");
    const char *firstHanded = fake->NextInputFilename();
    // Named anew (the queue changed): the engine may have taken the first name already.
    player->QueueNext("three-with-a-name-longer-than-a-short-buffer.mp3");
    {
        const MemoryScribble scribble;
        EXPECT_STREQ(firstHanded, "two.mp3");
    }
    player->TimerTick();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(player->InputFilename(), "one.mp3");

    ASSERT_EQ(fake->HearNext(), 1);
    player->TimerTick();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(player->InputFilename(), "three-with-a-name-longer-than-a-short-buffer.mp3");
    EXPECT_TRUE(player->QueuedNext().isEmpty());
    player->TimerTick();
    EXPECT_EQ(changes, 1);

    // An empty name withdraws it; a stop forgets it.
    player->QueueNext("four.mp3");
    player->QueueNext("");
    EXPECT_EQ(fake->NextInputFilename(), nullptr);
    player->QueueNext("four.mp3");
    player->Stop();
    EXPECT_TRUE(player->QueuedNext().isEmpty());
    EXPECT_EQ(fake->NextInputFilename(), nullptr);
    EXPECT_EQ(changes, 1);
}

TEST_F(ComponentWithFakeEngine, TimerTickStopsAtEndPosAndAtTheEnd)
{
    // The expected number of end events is kept apart from whether the engine was stopped, since
    // one tick can raise two events for a single stop.
    struct Case {
        const char *name;
        int endPos;
        int position;
        bool endOfStream;
        int ends;     // OnEndStream raised
        bool stopped; // MPEG_Stop called
    };
    // EndPos is reached at equality: 4999 plays on and 5000 stops. Zero and negative values switch
    // the limit off. In the last case both conditions hold, 6000 being past 5000 and the stream at
    // its end, and each raises its own event, so two are expected.
    const Case cases[] = {
        {"before EndPos", 5000, 4999, false, 0, false},
        {"at EndPos", 5000, 5000, false, 1, true},
        {"past EndPos", 5000, 5100, false, 1, true},
        {"EndPos 0 never stops", 0, 999999, false, 0, false},
        {"negative EndPos never stops", -1, 999999, false, 0, false},
        {"end of stream", 0, 8000, true, 1, true},
        {"EndPos and end of stream in one tick", 5000, 6000, true, 2, true},
    };
    Load();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EventLog events(*player);
        // Stopping cases leave the fake in the opened state, so playing has to be set again for
        // each case.
        fake->SetPlayState(PS_Playing);
        fake->SetPosition(c.position);
        fake->SetEndOfStream(c.endOfStream);
        player->SetEndPos(c.endPos);
        // The timer is started only so that its stopping can be seen. The event loop does not run
        // here, so the explicit call below is the single tick.
        player->PollTimer()->start();
        // Every position in the table differs from 0, so each case must report its own, whatever
        // the case before it left behind.
        TTaramil::LastReportedPos = 0;
        fake->ClearLog();

        player->TimerTick();

        EXPECT_EQ(events.ends, c.ends);
        EXPECT_EQ(events.endSignals, c.ends);
        // The calls are copied before GetPlayState is used below, which would add entries of its
        // own to the log.
        const Calls calls = fake->Calls();
        const bool stopped = std::find(calls.begin(), calls.end(), "MPEG_Stop") != calls.end();
        EXPECT_EQ(stopped, c.stopped);
        EXPECT_EQ(player->PollTimer()->isActive(), !c.stopped);
        EXPECT_EQ(player->GetPlayState(), c.stopped ? PS_Opened : PS_Playing);
        // The tick runs in full: the position is reported even on the stopping tick.
        EXPECT_EQ(events.positions, (std::vector<int>{c.position}));
    }
}

TEST_F(ComponentWithFakeEngine, PollTimerDrivesTheTickAndHandsErrorsToTheHook)
{
    Load();
    // Play starts from opened; from the ready state the fake would refuse it.
    fake->SetPlayState(PS_Opened);
    EventLog events(*player);
    player->Play();
    ASSERT_TRUE(player->PollTimer()->isActive());

    fake->SetPosition(300);
    // The timer fires only while events are processed. At an interval of 50 ms, five seconds leave
    // ample room on a slow machine, and the wait ends as soon as a position arrives.
    ASSERT_TRUE(RunEventsUntil([&] { return !events.positions.empty(); }, 5000));
    EXPECT_EQ(events.positions.front(), 300);

    // An engine failure inside the tick reaches OnTimerError, not the event loop.
    std::vector<std::pair<std::string, int>> errors;
    player->OnTimerError = [&](const TMPEGError &e) { errors.emplace_back(e.what(), e.ErrorCode()); };
    // The script applies on each tick, not once. Waiting for two errors therefore shows that the
    // first failure did not stop the timer.
    fake->FailCall("MPEG_GetEndOfStream", 5);
    ASSERT_TRUE(RunEventsUntil([&] { return errors.size() >= 2; }, 5000));
    EXPECT_EQ(errors.front(), (std::pair<std::string, int>{"Stream failure!", 5}));
    EXPECT_TRUE(player->PollTimer()->isActive());

    // Unassigned, the hook drops the failure; a throwing handler is contained too.
    player->OnTimerError = nullptr;
    // With no hook there is nothing to observe but the log. Its growth shows that ticks go on
    // after a dropped failure. The count stops rising at 512 entries, so this works only while the
    // log has room.
    const int before = fake->LogCount();
    ASSERT_TRUE(RunEventsUntil([&] { return fake->LogCount() > before + 4; }, 5000));
    // An exception leaving a slot would pass into Qt's event loop, which does not support that, so
    // the component has to hold it back even when the handler itself throws.
    player->OnTimerError = [](const TMPEGError &) { throw std::runtime_error("handler"); };
    const int later = fake->LogCount();
    ASSERT_TRUE(RunEventsUntil([&] { return fake->LogCount() > later + 4; }, 5000));

    // The end of the stream stops playback and the timer.
    fake->ClearFailures();
    fake->SetEndOfStream(1);
    ASSERT_TRUE(RunEventsUntil([&] { return events.ends > 0; }, 5000));
    EXPECT_FALSE(player->PollTimer()->isActive());
    EXPECT_EQ(player->GetPlayState(), PS_Opened);
}

TEST_F(ComponentWithFakeEngine, UnloadStopsThePollTimer)
{
    Load();
    fake->SetPlayState(PS_Opened);
    // The refused start leaves the engine in the opened state with the timer running. Stop does
    // not touch the timer from that state, so UnloadEngine has to stop it itself; otherwise it
    // would go on ticking without an engine.
    fake->SetPlayResult(-1);
    EXPECT_THROW(player->Play(), TMPEGError); // a refused start leaves the timer running
    ASSERT_TRUE(player->PollTimer()->isActive());
    player->UnloadEngine();
    EXPECT_FALSE(player->EngineLoaded());
    EXPECT_FALSE(player->PollTimer()->isActive());
    EXPECT_EQ(fake->EngineExists(), 0);
}

} // namespace
