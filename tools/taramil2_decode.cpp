// taramil2-decode: tells what an MPEG audio file holds, or decodes it into a WAV file.
//
//   taramil2-decode --info FILE...
//   taramil2-decode [--volume N] [--eq BAND=VALUE ...] [--raw] [--gapless | --no-gapless]
//                   [--float] IN... OUT.wav
//
// Decoding goes through the engine's exported functions and its playback thread, as any
// host's does. --raw decodes in this thread through the decoding library
// (taramil2_decoder.h) instead: the same samples without the playback thread, and with
// the encoder's delay and padding left out unless --no-gapless says otherwise; --gapless
// and --float (a 32-bit float WAV file) decode that way too, as do several inputs, which
// are joined into the one WAV file. --volume sets the scale factor (32768 is unity gain);
// --eq BAND=VALUE turns the equaliser on and sets band 1..32 to VALUE/100 (whole
// hundreds: 0..99 mute the band). Only the public headers are used.
#include <cerrno>
#include <cstdint>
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

#include "taramil2.h"
#include "taramil2_decoder.h"

namespace {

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
    "usage: taramil2-decode --info FILE...\n"
    "       taramil2-decode [--volume N] [--eq BAND=VALUE ...] [--raw] [--gapless | --no-gapless]\n"
    "                       [--float] IN... OUT.wav\n"
    "\n"
    "  --info FILE...  what each FILE holds: layer, rate, channel mode, bitrate (the average\n"
    "                  for a variable bitrate), frames, exact length, tags and header frames\n"
    "  --volume N      scale factor, 32768 = unity gain, 16384 = half, 0 = silence\n"
    "  --eq BAND=VALUE equaliser band 1..32 at VALUE/100 (0..99 mute the band)\n"
    "  --raw           decode in this thread with the decoding library, not the playback thread\n"
    "  --gapless       leave out the encoder's delay and padding (a LAME tag's figures); the\n"
    "                  default of --raw. --no-gapless keeps every decoded sample\n"
    "  --float         write 32-bit float samples\n"
    "  IN...           several inputs are decoded one after the other into OUT.wav (they\n"
    "                  must share one sampling rate)\n"
    "  OUT.wav         a regular file; /dev/null decodes without writing anything (for\n"
    "                  timing)\n"
    "\n"
    "exit codes: 0 done, 1 engine failure, 2 usage, 3 input cannot be read,\n"
    "            4 no MPEG audio in the input, 5 output cannot be written (or is an input)\n";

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

// Opens the input through the decoding library; null after a message when it cannot be
// read or holds no stream (`exitCode` then says which).
taramil2dec *OpenInput(const char *path, unsigned flags, int &exitCode) {
    taramil2dec *dec = nullptr;
    const int code = taramil2dec_open_file(path, flags, &dec);
    switch (code) {
    case TARAMIL2DEC_OK: return dec;
    case TARAMIL2DEC_ERR_NO_AUDIO: exitCode = Fail(path, taramil2dec_error_text(code), kNoAudio); break;
    case TARAMIL2DEC_ERR_OUT_OF_MEMORY:
    case TARAMIL2DEC_ERR_BAD_ARGUMENT: exitCode = Fail(path, taramil2dec_error_text(code), kEngineFailure); break;
    default: exitCode = Fail(path, taramil2dec_error_text(code), kCannotRead); break;
    }
    return nullptr;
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
    int exitCode = kOk;
    // Every decoded sample counts: the length is the stream's own.
    taramil2dec *dec = OpenInput(path, TARAMIL2DEC_NO_GAPLESS, exitCode);
    if (!dec) return exitCode;
    taramil2dec_info info{};
    if (const int code = taramil2dec_get_info(dec, &info); code != TARAMIL2DEC_OK) {
        taramil2dec_close(dec);
        return Fail(path, taramil2dec_error_text(code), kCannotRead);
    }
    const double seconds = double(info.length) / info.sample_rate;

    std::printf("file:          %s\n", path);
    std::printf("version:       MPEG-%s Layer %d\n",
                info.version == 25 ? "2.5" : info.version == 2 ? "2" : "1", info.layer);
    std::printf("sampling rate: %d Hz%s\n", info.sample_rate,
                info.rate_changes ? " (changes within the file)" : "");
    std::printf("channel mode:  %s (%d)\n", ModeName(info.mode), info.mode);
    if (info.vbr)
        std::printf("bitrate:       %d bit/s average (VBR, %d to %d kbit/s)\n", info.average_bitrate,
                    info.min_bitrate / 1000, info.max_bitrate / 1000);
    else
        std::printf("bitrate:       %d bit/s\n", info.bitrate);
    std::printf("frames:        %llu\n", static_cast<unsigned long long>(info.frames));
    std::printf("length:        %.3f s (%llu samples per channel)\n", seconds,
                static_cast<unsigned long long>(info.length));
    std::printf("CRC:           %s\n", info.has_crc ? "yes" : "no");
    std::printf("ID3v2 tag:     %s\n", info.has_id3v2 ? "yes" : "none");
    std::printf("APE tag:       %s\n", info.has_ape ? "yes" : "none");
    if (info.has_appended_id3v2) std::printf("ID3v2 at end:  yes\n");
    static const char *const kHeaderFrames[] = {"none", "Xing", "Info", "VBRI"};
    std::printf("header frame:  %s", kHeaderFrames[info.header_frame & 3]);
    if (info.header_frame_frames)
        std::printf(" (%llu frames)", static_cast<unsigned long long>(info.header_frame_frames));
    std::printf("\n");
    if (info.encoder_delay >= 0)
        std::printf("encoder delay: %d samples, padding %d samples\n", info.encoder_delay,
                    info.encoder_padding);
    if (info.has_id3v1) {
        std::printf("ID3v1 tag:     yes\n");
        auto field = [&](const char *key) {
            for (int i = 0; i < taramil2dec_tag_count(dec); ++i) {
                const char *source = nullptr, *name = nullptr, *value = nullptr;
                if (taramil2dec_tag(dec, i, &source, &name, &value) == TARAMIL2DEC_OK &&
                    std::strcmp(source, "ID3v1") == 0 && std::strcmp(name, key) == 0)
                    return value;
            }
            return "";
        };
        std::printf("title:         %s\n", field("title"));
        std::printf("artist:        %s\n", field("artist"));
        std::printf("album:         %s\n", field("album"));
        std::printf("year:          %s\n", field("year"));
        std::printf("comment:       %s\n", field("comment"));
    } else {
        std::printf("ID3v1 tag:     none\n");
    }
    // Text fields of the other tags.
    for (int i = 0; i < taramil2dec_tag_count(dec); ++i) {
        const char *source = nullptr, *name = nullptr, *value = nullptr;
        if (taramil2dec_tag(dec, i, &source, &name, &value) == TARAMIL2DEC_OK && std::strcmp(source, "ID3v1") != 0)
            std::printf("%-5s %-8s %s\n", source, name, value);
    }
    taramil2dec_close(dec);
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
    bool gapless = true;
    bool asFloat = false;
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
        // alike, as a stream failure: the decoding library tells them apart. A stream the
        // engine refuses all the same is the engine's failure.
        int exitCode = kOk;
        taramil2dec *dec = OpenInput(in, 0, exitCode);
        if (!dec) {
            MPEG_Deinit();
            return exitCode;
        }
        taramil2dec_close(dec);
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

// A WAV file written front to back, its sizes set at the end: the layouts the engine
// writes (an 18-byte format chunk), for 16-bit or 32-bit float samples. Plain (a 46-byte
// header) unless the samples are expected to pass 1 GiB: then an 82-byte header with a
// 36-byte JUNK chunk, which the close turns into RF64's "ds64" chunk when the file ends
// up past 4 GiB (the 32-bit sizes then 0xFFFFFFFF). A plain file stops at its 4 GiB
// limit with the whole sample frames that fit.
class WavWriter {
public:
    static constexpr uint64_t kLargeFromBytes = uint64_t{1} << 30;

    bool Open(const char *path, int rate, int channels, bool asFloat, uint64_t expectedBytes) {
        m_file = std::fopen(path, "wb");
        if (!m_file) return false;
        m_bytesPerSample = asFloat ? 4 : 2;
        m_frameBytes = m_bytesPerSample * size_t(channels);
        m_headerBytes = expectedBytes >= kLargeFromBytes ? 82 : 46;
        const uint64_t most = m_headerBytes == 82 ? UINT64_MAX / 2 : 0xFFFFFFFFull - 38;
        m_limit = most - most % m_frameBytes;
        uint8_t h[82] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        uint8_t *at = h + 12;
        if (m_headerBytes == 82) {
            std::memcpy(at, "JUNK", 4);
            Put32(at + 4, 28);
            at += 36;
        }
        std::memcpy(at, "fmt ", 4);
        Put32(at + 4, 18);
        Put16(at + 8, asFloat ? 3 : 1);
        Put16(at + 10, uint32_t(channels));
        Put32(at + 12, uint32_t(rate));
        Put32(at + 16, uint32_t(rate * channels * int(m_bytesPerSample)));
        Put16(at + 20, uint32_t(m_frameBytes));
        Put16(at + 22, uint32_t(8 * m_bytesPerSample));
        Put16(at + 24, 0);
        std::memcpy(at + 26, "data", 4);
        return std::fwrite(h, 1, m_headerBytes, m_file) == m_headerBytes;
    }
    // Samples in native byte order (little-endian on every system this runs on). False
    // when they cannot all be written: a write error, or a plain file's 4 GiB limit
    // (`full` then), after the whole sample frames that fit.
    bool Write(const void *samples, size_t count) {
        uint64_t bytes = uint64_t(count) * m_bytesPerSample;
        if (bytes > m_limit - m_dataBytes) {
            full = true;
            bytes = m_limit - m_dataBytes;
        }
        const size_t frames = size_t(bytes / m_frameBytes);
        const size_t put = std::fwrite(samples, m_frameBytes, frames, m_file);
        m_dataBytes += uint64_t(put) * m_frameBytes;
        return put == frames && !full;
    }
    bool Close() {
        if (!m_file) return false;
        bool ok = std::fflush(m_file) == 0;
        // Whatever reached the file in part of a sample frame is not counted.
        // A stream that cannot seek (a pipe) keeps the sizes of 0.
        if (std::fseek(m_file, 0, SEEK_SET) == 0) {
            const uint64_t riff = m_headerBytes - 8 + m_dataBytes;
            uint8_t size[4];
            if (riff <= 0xFFFFFFFFull) {
                Put32(size, uint32_t(m_dataBytes));
                ok &= std::fseek(m_file, long(m_headerBytes - 4), SEEK_SET) == 0 &&
                      std::fwrite(size, 1, 4, m_file) == 4;
                Put32(size, uint32_t(riff));
                ok &= std::fseek(m_file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, m_file) == 4;
            } else {
                uint8_t ds64[36] = {'d', 's', '6', '4'};
                Put32(ds64 + 4, 28);
                Put64(ds64 + 8, riff);
                Put64(ds64 + 16, m_dataBytes);
                Put64(ds64 + 24, m_dataBytes / m_frameBytes);
                Put32(size, 0xFFFFFFFFu);
                ok &= std::fseek(m_file, 12, SEEK_SET) == 0 &&
                      std::fwrite(ds64, 1, sizeof ds64, m_file) == sizeof ds64;
                ok &= std::fseek(m_file, long(m_headerBytes - 4), SEEK_SET) == 0 &&
                      std::fwrite(size, 1, 4, m_file) == 4;
                ok &= std::fseek(m_file, 0, SEEK_SET) == 0 && std::fwrite("RF64", 1, 4, m_file) == 4 &&
                      std::fwrite(size, 1, 4, m_file) == 4;
            }
        }
        ok &= std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }
    ~WavWriter() {
        if (m_file) std::fclose(m_file);
    }

    bool full = false;  // a plain file reached its 4 GiB limit

private:
    static void Put16(uint8_t *at, uint32_t v) {
        at[0] = uint8_t(v);
        at[1] = uint8_t(v >> 8);
    }
    static void Put32(uint8_t *at, uint32_t v) {
        for (int k = 0; k < 4; ++k) at[k] = uint8_t(v >> (8 * k));
    }
    static void Put64(uint8_t *at, uint64_t v) {
        for (int k = 0; k < 8; ++k) at[k] = uint8_t(v >> (8 * k));
    }
    FILE *m_file = nullptr;
    size_t m_bytesPerSample = 2;
    size_t m_frameBytes = 4;
    uint32_t m_headerBytes = 46;
    uint64_t m_limit = 0;
    uint64_t m_dataBytes = 0;
};

// The bytes of 16-bit (or float) stereo PCM the inputs give, from their frame counts (a
// walk over the frames, no decoding); 0 when one cannot be counted.
uint64_t ExpectedBytes(const std::vector<const char *> &inputs, unsigned flags, uint64_t bytesPerSample) {
    uint64_t bytes = 0;
    for (const char *in : inputs) {
        taramil2dec *dec = nullptr;
        if (taramil2dec_open_file(in, flags, &dec) != TARAMIL2DEC_OK) return 0;
        taramil2dec_info info{};
        const bool counted = taramil2dec_get_info(dec, &info) == TARAMIL2DEC_OK;
        taramil2dec_close(dec);
        if (!counted) return 0;
        bytes += uint64_t(info.length) * 2 * bytesPerSample;
    }
    return bytes;
}

// In this thread through the decoding library: each input after the other into `out`.
int DecodeRaw(const std::vector<const char *> &inputs, const char *out, const Settings &s) {
    float gains[32];
    for (float &g : gains) g = 1.0f;
    for (const auto &[band, value] : s.bands) gains[band - 1] = float(value / 100);
    const unsigned flags = s.gapless ? 0 : TARAMIL2DEC_NO_GAPLESS;

    WavWriter wav;
    bool opened = false;
    int rate = 0;
    uint64_t samples = 0;
    std::vector<int16_t> pcm(2 * 4096);
    std::vector<float> floats(s.asFloat ? 2 * 4096 : 0);
    for (const char *in : inputs) {
        int exitCode = kOk;
        taramil2dec *dec = OpenInput(in, flags, exitCode);
        if (!dec) return exitCode;
        taramil2dec_set_volume(dec, s.volume);
        if (!s.bands.empty()) taramil2dec_set_equalizer(dec, gains);
        // The rate of the first frame: nothing else needs the whole stream read first.
        int inputRate = 0;
        taramil2dec_get_format(dec, &inputRate, nullptr);
        size_t frames = 0;
        int code = s.asFloat ? taramil2dec_read_f32(dec, floats.data(), 4096, &frames)
                             : taramil2dec_read_s16(dec, pcm.data(), 4096, &frames);
        if (!opened) {
            rate = inputRate;
            if (!wav.Open(out, rate, 2, s.asFloat, ExpectedBytes(inputs, flags, s.asFloat ? 4 : 2))) {
                taramil2dec_close(dec);
                return OutputProblem(out, "cannot create the WAV file");
            }
            opened = true;
        } else if (inputRate != rate) {
            taramil2dec_close(dec);
            wav.Close();
            return Fail(in, "another sampling rate than the first input's: cannot share one WAV file", kUsage);
        }
        for (;;) {
            if (frames > 0 && !(s.asFloat ? wav.Write(floats.data(), 2 * frames) : wav.Write(pcm.data(), 2 * frames))) {
                taramil2dec_close(dec);
                // What was written stays, with its sizes.
                wav.Close();
                return Fail(out, wav.full ? "the WAV file's 4 GiB limit is reached" : "write failed",
                            kCannotWrite);
            }
            samples += frames;
            if (code == TARAMIL2DEC_FORMAT_CHANGED) {
                // One WAV file has one rate: the part at another rate is left out.
                int changed = 0;
                taramil2dec_get_format(dec, &changed, nullptr);
                std::fprintf(stderr, "taramil2-decode: %s: the sampling rate changes to %d Hz: the rest is left out\n",
                             in, changed);
                break;
            }
            if (code != TARAMIL2DEC_OK && code != TARAMIL2DEC_ERR_TRUNCATED && code != TARAMIL2DEC_ERR_DAMAGED) {
                taramil2dec_close(dec);
                return Fail(in, taramil2dec_error_text(code), kCannotRead);
            }
            if (code == TARAMIL2DEC_ERR_TRUNCATED || code == TARAMIL2DEC_ERR_DAMAGED)
                std::fprintf(stderr, "taramil2-decode: %s: %s\n", in, taramil2dec_error_text(code));
            if (frames == 0) break;
            code = s.asFloat ? taramil2dec_read_f32(dec, floats.data(), 4096, &frames)
                             : taramil2dec_read_s16(dec, pcm.data(), 4096, &frames);
        }
        taramil2dec_close(dec);
    }
    if (!wav.Close()) return Fail(out, "write failed", kCannotWrite);
    std::printf("%s -> %s: %llu ms\n", inputs.size() == 1 ? inputs[0] : "inputs", out,
                static_cast<unsigned long long>(samples * 1000 / uint64_t(rate)));
    return kOk;
}

// `a` and `b` name the same file: the same device and file number once every link is
// followed (std::filesystem::equivalent), not merely the same spelling. False when either
// does not exist (an output about to be created is no input).
bool SameFile(const char *a, const char *b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

int Usage(FILE *to, int exitCode) {
    std::fputs(kUsageText, to);
    return exitCode;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout, kOk);
    if (argc >= 3 && std::strcmp(argv[1], "--info") == 0) {
        int exitCode = kOk;
        for (int i = 2; i < argc; ++i) {
            if (i > 2) std::printf("\n");
            const int code = ShowInfo(argv[i]);
            if (exitCode == kOk) exitCode = code;
        }
        return exitCode;
    }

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
        } else if (std::strcmp(argv[i], "--gapless") == 0 || std::strcmp(argv[i], "--no-gapless") == 0) {
            raw = true;
            settings.gapless = argv[i][2] == 'g';
        } else if (std::strcmp(argv[i], "--float") == 0) {
            raw = true;
            settings.asFloat = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Usage(stderr, kUsage);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() < 2) return Usage(stderr, kUsage);
    const char *out = files.back();
    files.pop_back();
    // Creating the output empties it: an output that is one of the inputs (by the same
    // name, a symbolic link or a hard link) would destroy that input before it is read.
    for (const char *in : files)
        if (SameFile(in, out))
            return Fail(out, (std::string("is the input ") + in + ": it would be overwritten").c_str(),
                        kCannotWrite);
    // Either way tells an unreadable input, one without MPEG audio and an output that
    // cannot be written apart.
    if (raw || files.size() > 1) return DecodeRaw(files, out, settings);
    return DecodeWithEngine(files[0], out, settings);
}
