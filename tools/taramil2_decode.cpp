// taramil2-decode: reads the stream information of an MPEG audio file, or decodes it
// into a WAV file, through the engine library's exported functions alone.
//
//   taramil2-decode --info FILE
//   taramil2-decode [--volume N] [--eq BAND=VALUE ...] IN OUT.wav
//
// --volume sets the scale factor (32768 is unity gain); --eq BAND=VALUE turns the
// equaliser on and sets band 1..32 to VALUE/100 (whole hundreds: 0..99 mute the band).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "taramil2.h"

namespace {

// The engine's error codes in words, as the player shows them.
const char *ErrorMessage(int code) {
    switch (code) {
    case ERR_None: return "Unknown Error!";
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

int Fail(const char *what, int code) {
    std::fprintf(stderr, "taramil2-decode: %s: %s (error %d)\n", what, ErrorMessage(code), code);
    MPEG_Deinit();
    return 1;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: taramil2-decode --info FILE\n"
                 "       taramil2-decode [--volume N] [--eq BAND=VALUE ...] IN OUT.wav\n");
}

// A fixed-width tag field as text, without the padding after it.
std::string TagField(const char *field, size_t width) {
    std::string text(field, strnlen(field, width));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

int ShowInfo(const char *path) {
    if (!MPEG_Init()) return Fail("cannot start the engine", MPEG_LastError());
    MPEG_SetInputFilename(path);
    MPEG_SetInputMode(IP_MPEG);
    MPEG_Open();
    if (const int code = MPEG_LastError(); code != ERR_None) return Fail(path, code);

    const int layer = MPEG_GetLayer();
    const int frequency = MPEG_GetFrequency();
    const int mode = MPEG_GetChannels();
    const int bitrate = MPEG_GetBitrate();
    const int length = MPEG_GetLength();
    if (const int code = MPEG_LastError(); code != ERR_None) return Fail(path, code);

    std::printf("file:          %s\n", path);
    std::printf("layer:         %d\n", layer);
    std::printf("sampling rate: %d Hz\n", frequency);
    std::printf("channel mode:  %s (%d)\n", ModeName(mode), mode);
    std::printf("bitrate:       %d bit/s\n", bitrate);
    std::printf("length:        %d ms\n", length);

    if (const MPEG_ID3Tag *tag = MPEG_GetID3Tag()) {
        // The comment's first byte ends the year, so only its remaining 28 bytes hold text.
        std::printf("title:         %s\n", TagField(tag->title, sizeof tag->title).c_str());
        std::printf("artist:        %s\n", TagField(tag->artist, sizeof tag->artist).c_str());
        std::printf("album:         %s\n", TagField(tag->album, sizeof tag->album).c_str());
        std::printf("year:          %s\n", TagField(tag->year, sizeof tag->year).c_str());
        std::printf("comment:       %s\n", TagField(tag->comment + 1, 28).c_str());
    } else {
        std::printf("ID3v1 tag:     none\n");
    }
    MPEG_LastError();
    MPEG_Close();
    MPEG_Deinit();
    return 0;
}

int Decode(const char *in, const char *out, bool setVolume, int volume,
           const std::vector<std::pair<int, int>> &bands) {
    if (!MPEG_Init()) return Fail("cannot start the engine", MPEG_LastError());
    MPEG_SetInputFilename(in);
    MPEG_SetWAVFilename(out);
    MPEG_SetInputMode(IP_MPEG);
    MPEG_SetOutputMode(OP_WaveFile);
    if (setVolume) MPEG_SetScaleFactor(volume);
    if (!bands.empty()) {
        MPEG_SetEqualizer(1);
        for (const auto &[band, value] : bands) MPEG_SetEqualizerValue(band, value);
    }
    if (const int code = MPEG_LastError(); code != ERR_None) return Fail("settings", code);

    MPEG_Open();
    if (const int code = MPEG_LastError(); code != ERR_None) return Fail(in, code);
    if (MPEG_Play() != 0) {
        const int code = MPEG_LastError();
        MPEG_Close();
        return Fail(out, code);
    }
    while (!MPEG_GetEndOfStream() && MPEG_GetPlayState() == PS_Playing)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int position = MPEG_GetPosition();
    MPEG_LastError();
    MPEG_Stop();  // completes the WAV file
    const int stopCode = MPEG_LastError();
    MPEG_Close();
    MPEG_Deinit();
    if (stopCode != ERR_None) return Fail(out, stopCode);
    std::printf("%s -> %s: %d ms\n", in, out, position);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--info") == 0) return ShowInfo(argv[2]);

    bool setVolume = false;
    int volume = 32768;
    std::vector<std::pair<int, int>> bands;
    std::vector<const char *> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--volume") == 0 && i + 1 < argc) {
            setVolume = true;
            volume = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--eq") == 0 && i + 1 < argc) {
            int band = 0, value = 0;
            if (std::sscanf(argv[++i], "%d=%d", &band, &value) != 2 || band < 1 || band > 32) {
                std::fprintf(stderr, "taramil2-decode: --eq wants BAND=VALUE, band 1..32\n");
                return 2;
            }
            bands.emplace_back(band, value);
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            Usage();
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        Usage();
        return 2;
    }
    return Decode(files[0], files[1], setVolume, volume, bands);
}
