// taramil2-decode: tells what an MPEG audio file holds, or decodes it into a WAV file.
//
//   taramil2-decode --info FILE
//   taramil2-decode [--volume N] [--eq BAND=VALUE ...] [--raw] IN OUT.wav
//
// Decoding goes through the engine's exported functions and its playback thread, as any
// host's does; --raw decodes in this thread with the stream decoder instead and writes
// through the same WAV writer (the same samples, without the playback thread). --volume sets the scale factor
// (32768 is unity gain); --eq BAND=VALUE turns the equaliser on and sets band 1..32 to
// VALUE/100 (whole hundreds: 0..99 mute the band).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>  // access(); mingw-w64 has it too

#include "decoder/stream_decoder.h"
#include "input/input_stream.h"
#include "output/wav_file_sink.h"
#include "platform/file_access.h"
#include "taramil2.h"

namespace {

using namespace taramil;

// Exit codes, one per kind of failure.
enum Exit {
    kOk = 0,
    kEngineFailure = 1,  // the engine refused (state, memory): not the file's fault
    kUsage = 2,
    kCannotRead = 3,     // the input is missing, unreadable or not a regular file
    kNoAudio = 4,        // the input holds no MPEG audio stream
    kCannotWrite = 5,    // the output cannot be created or written
};

const char *kUsageText =
    "usage: taramil2-decode --info FILE\n"
    "       taramil2-decode [--volume N] [--eq BAND=VALUE ...] [--raw] IN OUT.wav\n"
    "\n"
    "  --info FILE     what FILE holds: layer, rate, channel mode, bitrate (the average for\n"
    "                  a variable bitrate), frames, exact length, tags and header frames\n"
    "  --volume N      scale factor, 32768 = unity gain, 16384 = half, 0 = silence\n"
    "  --eq BAND=VALUE equaliser band 1..32 at VALUE/100 (0..99 mute the band)\n"
    "  --raw           decode in this thread with the stream decoder, not the playback thread\n"
    "  OUT.wav         a regular file; /dev/null decodes without writing anything (for\n"
    "                  timing)\n"
    "\n"
    "exit codes: 0 done, 1 engine failure, 2 usage, 3 input cannot be read,\n"
    "            4 no MPEG audio in the input, 5 output cannot be written\n";

// The engine's error codes in words, as the player shows them.
const char *ErrorMessage(int code) {
    switch (code) {
    case ERR_Output: return "Global output failure!";
    case ERR_Memory: return "Memory allocation failure!";
    case ERR_Engine: return "Global engine failure!";
    case ERR_Internal: return "Internal error!";
    case ERR_Stream: return "Stream failure!";
    case ERR_NotInitialised: return "Engine not initialized!";
    default: return "Unknown Error!";
    }
}

const char *FileProblem(platform::FileError error) {
    switch (error) {
    case platform::FileError::NotFound: return "no such file";
    case platform::FileError::NoAccess: return "permission denied";
    case platform::FileError::NotRegular: return "not a regular file";
    default: return "cannot be read";
    }
}

const char *ModeName(int mode) {
    switch (mode) {
    case 0: return "stereo";
    case 1: return "joint stereo";
    case 2: return "dual channel";
    case 3: return "single channel";
    default: return "unknown";
    }
}

int Fail(const char *what, const char *why, int exitCode) {
    std::fprintf(stderr, "taramil2-decode: %s: %s\n", what, why);
    return exitCode;
}

int EngineFail(const char *what, int code, int exitCode = kEngineFailure) {
    std::fprintf(stderr, "taramil2-decode: %s: %s (error %d)\n", what, ErrorMessage(code), code);
    MPEG_Deinit();
    return exitCode;
}

// A fixed-width tag field as text, without the padding after it.
std::string TagField(const uint8_t *field, size_t width) {
    std::string text(reinterpret_cast<const char *>(field),
                     strnlen(reinterpret_cast<const char *>(field), width));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Opens the input for a first look; null after a message when it cannot be read or
// holds no stream (`exitCode` then says which).
std::unique_ptr<InputStream> OpenInput(const char *path, FrameHeader &first, int &exitCode) {
    platform::FileError error = platform::FileError::None;
    std::unique_ptr<InputStream> input = InputStream::OpenFile(path, error);
    if (!input || !input->IsOpen()) {
        exitCode = Fail(path, FileProblem(error), kCannotRead);
        return nullptr;
    }
    ReadResult r;
    do {
        r = input->ReadFrame(first);
    } while (r != ReadResult::kFrame && !IsEnd(r) && !input->reader.AtEndOfFile());
    if (r != ReadResult::kFrame) {
        exitCode = Fail(path, "no MPEG audio stream found", kNoAudio);
        return nullptr;
    }
    return input;
}

// Says why the output cannot be written, once the engine has failed to create it. Only
// looks: nothing is created or truncated here.
int OutputProblem(const char *out, const char *otherwise) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(out);
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) return Fail(out, "is a folder", kCannotWrite);
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::exists(status) && !fs::is_directory(folder, ec))
        return Fail(out, "no such folder", kCannotWrite);
    const fs::path asked = fs::exists(status) ? path : folder;
    if (access(asked.string().c_str(), W_OK) != 0 && errno == EACCES)
        return Fail(out, "permission denied", kCannotWrite);
    return Fail(out, otherwise, kCannotWrite);
}

int ShowInfo(const char *path) {
    FrameHeader h;
    int exitCode = kOk;
    std::unique_ptr<InputStream> input = OpenInput(path, h, exitCode);
    if (!input) return exitCode;
    const FrameHeader first = h;

    // Every frame, read (not decoded) to the end: the frame count, the exact length and
    // the average bitrate.
    uint64_t frames = 0, bytes = 0, samples = 0;
    int lowest = 15, highest = 0;
    bool rateChanges = false;
    for (ReadResult r = ReadResult::kFrame; !IsEnd(r);) {
        if (r == ReadResult::kFrame) {
            ++frames;
            bytes += input->bits.dataLength + 4;
            samples += SamplesPerFrame(h);
            lowest = std::min(lowest, int(h.bitrateIndex));
            highest = std::max(highest, int(h.bitrateIndex));
            rateChanges |= h.samplingIndex != first.samplingIndex;
        } else if (input->reader.AtEndOfFile()) {
            break;
        }
        r = input->ReadFrame(h);
    }
    const uint32_t rate = FrequencyTable[first.samplingIndex];
    const double seconds = double(samples) / rate;
    const bool vbr = lowest != highest;

    std::printf("file:          %s\n", path);
    std::printf("version:       MPEG-%s Layer %d\n",
                first.mpeg25 ? "2.5" : first.lsf ? "2" : "1", first.layer);
    std::printf("sampling rate: %u Hz%s\n", rate, rateChanges ? " (changes within the file)" : "");
    std::printf("channel mode:  %s (%d)\n", ModeName(first.mode), first.mode);
    if (vbr)
        std::printf("bitrate:       %.0f bit/s average (VBR, %u to %u kbit/s)\n",
                    seconds > 0 ? double(bytes) * 8 / seconds : 0.0,
                    unsigned(BitrateTable[first.lsf][first.layer - 1][lowest]),
                    unsigned(BitrateTable[first.lsf][first.layer - 1][highest]));
    else
        std::printf("bitrate:       %u bit/s\n",
                    unsigned(BitrateTable[first.lsf][first.layer - 1][first.bitrateIndex]) * 1000);
    std::printf("frames:        %llu\n", static_cast<unsigned long long>(frames));
    std::printf("length:        %.3f s (%llu samples per channel)\n", seconds,
                static_cast<unsigned long long>(samples));
    std::printf("CRC:           %s\n", first.hasCrc ? "yes" : "no");

    const TagLayout &tags = input->Tags();
    const VbrHeader &vbrHeader = input->reader.Vbr();
    std::printf("ID3v2 tag:     %s\n", tags.id3v2Bytes ? "yes" : "none");
    std::printf("APE tag:       %s\n", tags.apeBytes ? "yes" : "none");
    if (tags.appendedId3v2) std::printf("ID3v2 at end:  yes\n");
    const char *header = vbrHeader.kind == VbrHeader::kXing   ? "Xing"
                         : vbrHeader.kind == VbrHeader::kInfo ? "Info"
                         : vbrHeader.kind == VbrHeader::kVbri ? "VBRI"
                                                              : "none";
    std::printf("header frame:  %s", header);
    if (vbrHeader.frames) std::printf(" (%u frames)", vbrHeader.frames);
    std::printf("\n");
    if (vbrHeader.encoderDelay >= 0)
        std::printf("encoder delay: %d samples, padding %d samples\n", vbrHeader.encoderDelay,
                    vbrHeader.encoderPadding);
    if (const uint8_t *tag = input->GetTag()) {
        // The comment's first byte ends the year, so only its remaining 28 bytes hold text.
        std::printf("ID3v1 tag:     yes\n");
        std::printf("title:         %s\n", TagField(tag + 3, 30).c_str());
        std::printf("artist:        %s\n", TagField(tag + 33, 30).c_str());
        std::printf("album:         %s\n", TagField(tag + 63, 30).c_str());
        std::printf("year:          %s\n", TagField(tag + 93, 4).c_str());
        std::printf("comment:       %s\n", TagField(tag + 98, 28).c_str());
    } else {
        std::printf("ID3v1 tag:     none\n");
    }
    return kOk;
}

// The output is the null device: the samples are decoded and dropped. The engine writes
// WAV files into regular files only, so this name is not handed to it.
bool DiscardsOutput(const char *out) {
#ifdef _WIN32
    return _stricmp(out, "NUL") == 0;
#else
    return std::strcmp(out, "/dev/null") == 0;
#endif
}

struct Settings {
    bool setVolume = false;
    int volume = 32768;
    std::vector<std::pair<int, int>> bands;  // band 1..32, value
};

// Through the exports and the playback thread, as a host decodes.
int DecodeWithEngine(const char *in, const char *out, const Settings &s) {
    if (!MPEG_Init()) return EngineFail("cannot start the engine", MPEG_LastError());
    MPEG_SetInputFilename(in);
    MPEG_SetWAVFilename(out);
    MPEG_SetInputMode(IP_MPEG);
    MPEG_SetOutputMode(DiscardsOutput(out) ? OP_None : OP_WaveFile);
    if (s.setVolume) MPEG_SetScaleFactor(s.volume);
    if (!s.bands.empty()) {
        MPEG_SetEqualizer(1);
        for (const auto &[band, value] : s.bands) MPEG_SetEqualizerValue(band, value);
    }
    if (const int code = MPEG_LastError(); code != ERR_None) return EngineFail("settings", code);

    MPEG_Open();
    if (const int code = MPEG_LastError(); code != ERR_None) {
        // The engine reports a file that cannot be read and one without MPEG audio
        // alike, as a stream failure: a look of our own tells them apart. A stream the
        // engine refuses all the same is the engine's failure.
        FrameHeader first;
        int exitCode = kOk;
        if (!OpenInput(in, first, exitCode)) {
            MPEG_Deinit();
            return exitCode;
        }
        return EngineFail(in, code);
    }
    if (MPEG_Play() != 0) {
        const int code = MPEG_LastError();
        MPEG_Close();
        MPEG_Deinit();
        const std::string why = "cannot create the WAV file (engine error " + std::to_string(code) + ")";
        return OutputProblem(out, why.c_str());
    }
    while (!MPEG_GetEndOfStream() && MPEG_GetPlayState() == PS_Playing)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const int position = MPEG_GetPosition();
    // A write failure on the playback thread stays recorded until read here.
    const int playCode = MPEG_LastError();
    MPEG_Stop();  // completes the WAV file
    const int stopCode = MPEG_LastError();
    MPEG_Close();
    MPEG_Deinit();
    if (playCode == ERR_Output || stopCode != ERR_None)
        return EngineFail(out, stopCode != ERR_None ? stopCode : playCode, kCannotWrite);
    std::printf("%s -> %s: %d ms\n", in, out, position);
    return kOk;
}

// In this thread through the stream decoder, into the WAV file sink.
int DecodeRaw(const char *in, const char *out, const Settings &s) {
    platform::FileError error = platform::FileError::None;
    std::unique_ptr<StreamDecoder> decoder = StreamDecoder::OpenFile(in, error);
    if (!decoder) return Fail(in, FileProblem(error), kCannotRead);
    decoder->Decoder().SetVolume(s.volume);
    float gains[2][32];
    for (auto &channel : gains)
        for (float &g : channel) g = 1.0f;
    for (const auto &[band, value] : s.bands) gains[0][band - 1] = gains[1][band - 1] = float(value / 100);
    if (!s.bands.empty()) decoder->Decoder().SetEqualizer(gains);

    StreamDecoder::Frame frame = decoder->Next();
    if (frame.status != StreamDecoder::Status::kFrame) return Fail(in, "no MPEG audio stream found", kNoAudio);
    OutputSettings settings;
    settings.wavFilename = out;
    settings.frequency = FrequencyTable[decoder->Header().samplingIndex];
    int32_t sinkError = ERR_None;
    std::unique_ptr<WavFileSink> sink;
    if (!DiscardsOutput(out)) {
        sink = WavFileSink::Open(settings, sinkError);
        if (!sink) return OutputProblem(out, "cannot create the WAV file");
    }
    uint64_t samples = 0;
    for (; frame.status == StreamDecoder::Status::kFrame; frame = decoder->Next()) {
        if (sink && !frame.pcm.empty() && sink->Write(frame.pcm.data(), uint32_t(frame.pcm.size())) < 0)
            return Fail(out, "write failed", kCannotWrite);
        samples += frame.pcm.size() / 4;
    }
    if (sink && !sink->Close()) return Fail(out, "write failed", kCannotWrite);
    std::printf("%s -> %s: %llu ms\n", in, out,
                static_cast<unsigned long long>(samples * 1000 / settings.frequency));
    return kOk;
}

int Usage(FILE *to, int exitCode) {
    std::fputs(kUsageText, to);
    return exitCode;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout, kOk);
    if (argc == 3 && std::strcmp(argv[1], "--info") == 0) return ShowInfo(argv[2]);

    Settings settings;
    bool raw = false;
    std::vector<const char *> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--volume") == 0 && i + 1 < argc) {
            settings.setVolume = true;
            settings.volume = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--eq") == 0 && i + 1 < argc) {
            int band = 0, value = 0;
            if (std::sscanf(argv[++i], "%d=%d", &band, &value) != 2 || band < 1 || band > 32) {
                std::fprintf(stderr, "taramil2-decode: --eq wants BAND=VALUE, band 1..32\n");
                return kUsage;
            }
            settings.bands.emplace_back(band, value);
        } else if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Usage(stderr, kUsage);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return Usage(stderr, kUsage);
    // Either way tells an unreadable input, one without MPEG audio and an output that
    // cannot be written apart.
    return raw ? DecodeRaw(files[0], files[1], settings) : DecodeWithEngine(files[0], files[1], settings);
}
