// The test's side of the fake engine library (fake_engine.cpp): its control functions,
// bound from the library file in a given folder, and the call log in two readings.
//
// Holding a FakeEngineControl keeps the library resident, so its state and call log
// survive the player's own loading and unloading of it. The folders of the built
// variants come from the build: FAKE_FULL_DIR, FAKE_NO_GET_CHANNELS_DIR and
// FAKE_NO_SET_CALLBACK_DIR.
#ifndef ORVANE_FAKE_ENGINE_CONTROL_H
#define ORVANE_FAKE_ENGINE_CONTROL_H

#include <dlfcn.h>

#include <set>
#include <string>
#include <vector>

class FakeEngineControl {
public:
    explicit FakeEngineControl(const std::string &dir) : Dir(dir)
    {
        Handle = dlopen(Path().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (Handle == nullptr)
            return;
        const bool bound =
            Bind(Reset, "Fake_Reset") && Bind(SetEngineRules, "Fake_SetEngineRules") &&
            Bind(FailCall, "Fake_FailCall") && Bind(FailNext, "Fake_FailNext") &&
            Bind(ClearFailures, "Fake_ClearFailures") &&
            Bind(SetInitResult, "Fake_SetInitResult") && Bind(SetPlayState, "Fake_SetPlayState") &&
            Bind(State, "Fake_PlayState") && Bind(SetPlayResult, "Fake_SetPlayResult") &&
            Bind(SetPosition, "Fake_SetPosition") && Bind(SetLength, "Fake_SetLength") &&
            Bind(SetEndOfStream, "Fake_SetEndOfStream") && Bind(SetTag, "Fake_SetTag") &&
            Bind(OutputMode, "Fake_OutputMode") && Bind(ScaleFactor, "Fake_ScaleFactor") &&
            Bind(LogCount, "Fake_LogCount") && Bind(LogEntry, "Fake_LogEntry") &&
            Bind(ClearLog, "Fake_ClearLog") && Bind(HeldInputFilename, "Fake_HeldInputFilename") &&
            Bind(HeldWAVFilename, "Fake_HeldWAVFilename") &&
            Bind(EngineExists, "Fake_EngineExists") && Bind(EqualizerOn, "Fake_EqualizerOn") &&
            Bind(EqualizerValue, "Fake_EqualizerValue") && Bind(PlayBlock, "Fake_PlayBlock") &&
            Bind(NextInputFilename, "Fake_NextInputFilename") && Bind(HearNext, "Fake_HearNext");
        if (!bound) {
            dlclose(Handle);
            Handle = nullptr;
            return;
        }
        Reset();
    }
    ~FakeEngineControl()
    {
        if (Handle != nullptr)
            dlclose(Handle);
    }
    FakeEngineControl(const FakeEngineControl &) = delete;
    FakeEngineControl &operator=(const FakeEngineControl &) = delete;

    // False when the library or one of its control functions is missing.
    bool Loaded() const { return Handle != nullptr; }
    std::string Folder() const { return Dir; }
    std::string Path() const { return Dir + "/libtaramil2.so"; }

    // Every call since the log was cleared, with its arguments ("MPEG_Seek(2500)");
    // MPEG_LastError only when asked for.
    std::vector<std::string> Calls(bool withLastError = false) const
    {
        std::vector<std::string> calls;
        for (int i = 0; i < LogCount(); ++i) {
            std::string entry = LogEntry(i);
            if (withLastError || entry != "MPEG_LastError")
                calls.push_back(std::move(entry));
        }
        return calls;
    }

    // The calls that change something, in one line without the "MPEG_" prefix:
    // "Init SetInputFilename(/a.mp3) Open Play Seek(30000)". Queries, the other settings,
    // the error reads and the names of the files to follow the playing one (logged with
    // " [next]") are left out.
    std::string Log() const
    {
        static const std::set<std::string> kChanging = {
            "Init", "Deinit", "SetInputFilename", "Open", "Close",
            "Play", "Stop",   "Pause",            "Resume", "Seek"};
        std::string line;
        for (const std::string &call : Calls()) {
            const std::string bare = call.substr(5); // without "MPEG_"
            if (kChanging.count(bare.substr(0, bare.find('('))) == 0 ||
                bare.find(" [next]") != std::string::npos)
                continue;
            if (!line.empty())
                line += ' ';
            line += bare;
        }
        return line;
    }

    void (*Reset)(void) = nullptr;
    void (*SetEngineRules)(int on) = nullptr;
    void (*FailCall)(const char *name, int code) = nullptr;
    void (*FailNext)(const char *name, int code) = nullptr;
    void (*ClearFailures)(void) = nullptr;
    void (*SetInitResult)(int succeeds, int code) = nullptr;
    void (*SetPlayState)(int state) = nullptr;
    int (*State)(void) = nullptr;
    void (*SetPlayResult)(int result) = nullptr;
    void (*SetPosition)(int ms) = nullptr;
    void (*SetLength)(int ms) = nullptr;
    void (*SetEndOfStream)(int ended) = nullptr;
    void (*SetTag)(const void *block128) = nullptr;
    int (*OutputMode)(void) = nullptr;
    int (*ScaleFactor)(void) = nullptr;
    int (*LogCount)(void) = nullptr;
    const char *(*LogEntry)(int index) = nullptr;
    void (*ClearLog)(void) = nullptr;
    const char *(*HeldInputFilename)(void) = nullptr;
    const char *(*HeldWAVFilename)(void) = nullptr;
    int (*EngineExists)(void) = nullptr;
    int (*EqualizerOn)(void) = nullptr;
    int (*EqualizerValue)(int band) = nullptr; // 1..32: 100 x the gain
    int (*PlayBlock)(const void *pcm, unsigned int bytes, unsigned int frequency) = nullptr;
    // The file named to follow the playing one (null: none), and its first sample heard.
    const char *(*NextInputFilename)(void) = nullptr;
    int (*HearNext)(void) = nullptr;

private:
    template <typename F> bool Bind(F &slot, const char *name)
    {
        slot = reinterpret_cast<F>(dlsym(Handle, name));
        return slot != nullptr;
    }

    std::string Dir;
    void *Handle = nullptr;
};

#endif
