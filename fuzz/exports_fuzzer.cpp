// Fuzz target: the engine through its exports, as a host drives it. The input chooses a
// sequence of calls (open, play, pause, resume, seek, stop, close, settings, getters,
// init and deinit at any point) on the file the rest of the input becomes; output goes
// nowhere (OP_None and the modes without output) or into a WAV file, never to the sound
// device, so the playback thread runs at full speed. Every run ends with MPEG_Deinit, so
// no run inherits an engine from the one before. The input layout is in export_calls.h.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "export_calls.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "taramil2.h"

namespace {

namespace fs = std::filesystem;
using taramil::fuzz::ExportCall;
using taramil::fuzz::FuzzInput;

// The files of this process: the stream the engine opens and the WAV file it writes, in
// a folder of their own that goes away at exit. The engine borrows the names, so they
// live as long as the process.
struct Files {
    fs::path folder;
    std::string stream, wav, missing, inMissingFolder, folderName;
    Files() {
        folder = fs::temp_directory_path() / ("taramil-fuzz-" + std::to_string(getpid()));
        fs::create_directories(folder);
        stream = (folder / "stream.mp3").string();
        wav = (folder / "out.wav").string();
        missing = (folder / "missing.mp3").string();
        inMissingFolder = (folder / "missing" / "out.wav").string();
        folderName = folder.string();
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Files &TheFiles() {
    static Files files;
    return files;
}

bool WriteFile(const std::string &path, std::span<const uint8_t> bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

uint32_t Le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A WAV file whose sink has been closed: its header's RIFF and data sizes describe the
// file, and the data holds whole 16-bit stereo sample frames.
void CheckClosedWav(const std::string &path) {
    std::vector<uint8_t> bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    FUZZ_REQUIRE(bytes.size() >= 46);
    FUZZ_REQUIRE(std::memcmp(bytes.data(), "RIFF", 4) == 0);
    FUZZ_REQUIRE(Le32(&bytes[4]) == bytes.size() - 8);
    FUZZ_REQUIRE(std::memcmp(&bytes[38], "data", 4) == 0);
    FUZZ_REQUIRE(Le32(&bytes[42]) == bytes.size() - 46);
    FUZZ_REQUIRE((bytes.size() - 46) % 4 == 0);
}

void TARAMIL2_CALL OnBlockPlayed(void *block, int *bits, int *channels, unsigned *frequency,
                                 unsigned *bytes) {
    // Touches what the engine hands over, so the sanitizers see a wrong size.
    uint32_t sum = 0;
    for (unsigned k = 0; k < *bytes; ++k) sum += static_cast<const uint8_t *>(block)[k];
    static std::atomic<uint32_t> seen;
    seen.fetch_add(sum + uint32_t(*bits) + uint32_t(*channels) + *frequency);
}

// Every getter and read-out; what they answer is checked where the engine promises it.
void CallGetters(uint8_t arg) {
    const int state = MPEG_GetPlayState();
    FUZZ_REQUIRE(state == -1 || (state >= PS_Ready && state <= PS_Paused));
    (void)MPEG_GetEndOfStream();
    (void)MPEG_GetInputFilename();
    (void)MPEG_GetWAVFilename();
    if (const MPEG_ID3Tag *tag = MPEG_GetID3Tag()) {
        FUZZ_REQUIRE(std::memcmp(tag->tag, "TAG", 3) == 0);
        FUZZ_REQUIRE(std::memchr(tag->title, 0, 30) && std::memchr(tag->artist, 0, 30) &&
                     std::memchr(tag->album, 0, 30));
    }
    (void)MPEG_GetOutputMode();
    (void)MPEG_GetOutputDevice();
    (void)MPEG_GetInputMode();
    (void)MPEG_GetAudioDevice();
    (void)MPEG_GetAudioBuffersize();
    (void)MPEG_GetAudioBuffers();
    (void)MPEG_GetPlayPriority();
    (void)MPEG_GetScaleFactor();
    (void)MPEG_GetEqualizer();
    (void)MPEG_GetEqualizerValue(int(arg % 35) - 1);
    (void)MPEG_GetFrequency();
    (void)MPEG_GetBitrate();
    const int channels = MPEG_GetChannels();
    FUZZ_REQUIRE(channels >= -1 && channels <= 3);
    const int layer = MPEG_GetLayer();
    FUZZ_REQUIRE(layer == -1 || (layer >= 1 && layer <= 3));
    (void)MPEG_GetLength();
    (void)MPEG_GetPosition();
    const int load = MPEG_GetAudioBufferLoad();
    FUZZ_REQUIRE(load >= -1 && load <= 100);
    (void)MPEG_GetSubbandFloats(int(arg % 20) - 1);
    (void)MPEG_LastError();
}

class Run {
public:
    explicit Run(Files &files) : m_files(files) {}

    void Call(ExportCall call, uint8_t arg) {
        switch (call) {
        case ExportCall::kInit:
            MPEG_Init();
            Released();
            // The sound device plays in real time: never here.
            MPEG_SetOutputMode(OP_None);
            m_outputMode = OP_None;
            m_wavName = nullptr;
            break;
        case ExportCall::kDeinit:
            MPEG_Deinit();
            Released();
            break;
        case ExportCall::kOpen: MPEG_Open(); break;
        case ExportCall::kClose:
            if (MPEG_Close() == 0) Released();
            break;
        case ExportCall::kPlay: {
            // Only an open file (state 2, so IP_MPEG) starts playing on a 0.
            const bool opened = MPEG_GetPlayState() == PS_Opened;
            if (MPEG_Play() == 0 && opened) {
                m_playing = true;
                m_wavPlaying = m_outputMode == OP_WaveFile && m_wavName == m_files.wav.c_str();
            }
            break;
        }
        case ExportCall::kStop:
            if (MPEG_Stop() == 0) Released();
            break;
        case ExportCall::kPause: MPEG_Pause(); break;
        case ExportCall::kResume: MPEG_Resume(); break;
        case ExportCall::kSeek: MPEG_Seek(arg < 128 ? arg * 10u : (arg - 128u) * 500u); break;
        case ExportCall::kSetOutputMode: {
            static constexpr int kModes[] = {OP_None, OP_WaveFile, OP_Callback, OP_DSound,
                                             OP_Midas, -1, 99};
            const int mode = kModes[arg % std::size(kModes)];
            if (Settable()) m_outputMode = mode;
            MPEG_SetOutputMode(mode);
            break;
        }
        case ExportCall::kSetInputMode: MPEG_SetInputMode(arg % 8 < 6 ? arg % 8 : IP_MPEG); break;
        case ExportCall::kSetInputFilename: {
            const char *names[] = {m_files.stream.c_str(), m_files.missing.c_str(),
                                   m_files.folderName.c_str(), nullptr};
            MPEG_SetInputFilename(names[arg % 4]);
            break;
        }
        case ExportCall::kSetWavFilename: {
            const char *names[] = {m_files.wav.c_str(), nullptr, m_files.folderName.c_str(),
                                   m_files.inMissingFolder.c_str()};
            const char *name = names[arg % 4];
            if (Settable()) m_wavName = name;
            MPEG_SetWAVFilename(name);
            break;
        }
        case ExportCall::kSetAudioBuffersize: {
            static constexpr unsigned kSizes[] = {0,    1,    2,    127,   128,   129,
                                                  4095, 4608, 4609, 16384, 65536, 1u << 20};
            MPEG_SetAudioBuffersize(kSizes[arg % std::size(kSizes)]);
            break;
        }
        case ExportCall::kSetAudioBuffers: MPEG_SetAudioBuffers(arg); break;
        case ExportCall::kSetScaleFactor: {
            static constexpr int kFactors[] = {32768, 0, 1, -1, 65536, INT_MAX, INT_MIN, 16384};
            MPEG_SetScaleFactor(arg < 8 ? kFactors[arg] : int(arg) * 257);
            break;
        }
        case ExportCall::kSetEqualizer: MPEG_SetEqualizer((arg & 1) ? int(arg) : 0x100); break;
        case ExportCall::kSetEqualizerValue: {
            static constexpr int kValues[] = {0, 99, 100, 250, -100, INT_MAX, INT_MIN};
            MPEG_SetEqualizerValue(int(arg % 35) - 1, kValues[(arg / 35) % std::size(kValues)]);
            break;
        }
        case ExportCall::kSetCallback:
            MPEG_SetCallback((arg & 1) ? 0 : arg >> 1, arg & 2, OnBlockPlayed);
            break;
        case ExportCall::kSetPlayPriority: MPEG_SetPlayPriority(int8_t(arg)); break;
        case ExportCall::kSetAudioDevice:
            if (arg & 1) MPEG_SetOutputDevice(int8_t(arg));
            else MPEG_SetAudioDevice(int8_t(arg));
            break;
        case ExportCall::kGetters: CallGetters(arg); break;
        case ExportCall::kSleep: std::this_thread::sleep_for(std::chrono::milliseconds(arg % 4)); break;
        case ExportCall::kWaitForEnd: {
            // Only a playback that runs comes to an end (a paused one waits for a resume).
            if (!m_playing || MPEG_GetPlayState() != PS_Playing) break;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
            while (!MPEG_GetEndOfStream() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            break;
        }
        case ExportCall::kCallCount: break;
        }
    }

    // The end of every run: no engine, no error left for the next run.
    void Finish() {
        MPEG_Deinit();
        Released();
        (void)MPEG_LastError();
    }

private:
    // Settings are taken in states 1 and 2. (The setters store an error of their own,
    // so asking the state first loses nothing.)
    static bool Settable() {
        const int state = MPEG_GetPlayState();
        return state == PS_Ready || state == PS_Opened;
    }

    // The playback has ended and its sink has been closed.
    void Released() {
        if (m_playing && m_wavPlaying) CheckClosedWav(m_files.wav);
        m_playing = m_wavPlaying = false;
    }

    Files &m_files;
    int m_outputMode = OP_None;
    const char *m_wavName = nullptr;
    bool m_playing = false;     // a playback started and not yet ended by a call
    bool m_wavPlaying = false;  // ... into this run's WAV file
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Files &files = TheFiles();
    FuzzInput in({data, size});
    const int calls = in.Byte() % (taramil::fuzz::kMostCalls + 1);
    std::vector<std::pair<ExportCall, uint8_t>> sequence;
    for (int k = 0; k < calls; ++k) {
        const auto call = ExportCall(in.Byte() % uint8_t(ExportCall::kCallCount));
        sequence.emplace_back(call, in.Byte());
    }
    FUZZ_REQUIRE(WriteFile(files.stream, in.Rest()));

    Run run(files);
    run.Call(ExportCall::kInit, 0);
    MPEG_SetInputFilename(files.stream.c_str());
    for (const auto &[call, arg] : sequence) run.Call(call, arg);
    run.Finish();
    return 0;
}
