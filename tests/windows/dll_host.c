/* A Windows host of taramil2.dll, run under Wine by the Linux test suite (and usable on
   Windows as it is). It loads the DLL by path with LoadLibraryA and binds every entry
   point with GetProcAddress, as hosts of the engine do, then:
     1. checks the DLL's export directory: exactly the 46 names, none decorated, and
        MPEG_GetOutputDevice the same code as MPEG_GetOutputMode;
     2. calls a few exports before and after MPEG_Init (on 32-bit every call goes through
        a __stdcall pointer, so a calling-convention mismatch would wreck the stack);
     3. decodes the conformance streams to WAV files (OP_WaveFile) and compares them with
        their reference PCM;
     4. runs the transport calls with output mode OP_None;
     5. plays on the wave output device: with no device, MPEG_Play fails and the engine
        stays opened; with one, a short stream plays to its end, the block-played
        callback reporting the output format.

   dll_host.exe DLL [VECTORS_DIR [WORK_DIR [device]]]
   Without VECTORS_DIR (or when the folder is absent) steps 3 to 5 are skipped. WAV files
   go to WORK_DIR (default: the current folder). With "device", steps 3 and 4 are left
   out. Exit status 0 when every check holds. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <mmsystem.h>
#include <tlhelp32.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "taramil2.h"

static int failures;

#define CHECK(cond, ...)                                                       \
    do {                                                                       \
        if (!(cond)) {                                                         \
            printf("FAIL %s:%d: %s: ", __FILE__, __LINE__, #cond);             \
            printf(__VA_ARGS__);                                               \
            printf("\n");                                                      \
            ++failures;                                                        \
        }                                                                      \
    } while (0)

/* ------------------------------------------------------------------ binding */

/* One pointer per export, typed from the header's own declaration (so it carries the
   header's calling convention), filled by GetProcAddress. */
#define ENTRY_POINTS(X)                                                                   \
    X(MPEG_Init) X(MPEG_Deinit) X(MPEG_LastError) X(MPEG_SetInputFilename)                \
    X(MPEG_GetInputFilename) X(MPEG_SetWAVFilename) X(MPEG_GetWAVFilename) X(MPEG_Open)   \
    X(MPEG_Close) X(MPEG_GetID3Tag) X(MPEG_Play) X(MPEG_Stop) X(MPEG_Pause)               \
    X(MPEG_Resume) X(MPEG_Seek) X(MPEG_GetEndOfStream) X(MPEG_GetPlayState)               \
    X(MPEG_SetOutputMode) X(MPEG_GetOutputMode) X(MPEG_GetOutputDevice)                   \
    X(MPEG_SetInputMode) X(MPEG_GetInputMode) X(MPEG_SetOutputDevice)                     \
    X(MPEG_SetAudioDevice) X(MPEG_GetAudioDevice) X(MPEG_SetAudioBuffersize)              \
    X(MPEG_SetAudioBuffers) X(MPEG_GetAudioBuffersize) X(MPEG_GetAudioBuffers)            \
    X(MPEG_SetPlayPriority) X(MPEG_GetPlayPriority) X(MPEG_SetScaleFactor)                \
    X(MPEG_GetScaleFactor) X(MPEG_SetEqualizer) X(MPEG_GetEqualizer)                      \
    X(MPEG_SetEqualizerValue) X(MPEG_GetEqualizerValue) X(MPEG_SetCallback)               \
    X(MPEG_GetFrequency) X(MPEG_GetBitrate) X(MPEG_GetChannels) X(MPEG_GetLayer)          \
    X(MPEG_GetLength) X(MPEG_GetPosition) X(MPEG_GetAudioBufferLoad)                      \
    X(MPEG_GetSubbandFloats)

#define DECLARE(name) static __typeof__(name) *p_##name;
ENTRY_POINTS(DECLARE)
#undef DECLARE

#define NAME(name) #name,
static const char *const kNames[] = {ENTRY_POINTS(NAME)};
#undef NAME
enum { kNameCount = sizeof kNames / sizeof kNames[0] };

static int Bind(HMODULE library) {
    int missing = 0;
#define BIND(name)                                                             \
    p_##name = (__typeof__(name) *)(void *)GetProcAddress(library, #name);     \
    if (!p_##name) {                                                           \
        printf("FAIL: GetProcAddress(%s) found nothing\n", #name);             \
        ++missing;                                                             \
    }
    ENTRY_POINTS(BIND)
#undef BIND
    failures += missing;
    return missing == 0;
}

/* The export directory of the loaded image: every name one of the 46, each once. */
static void CheckExportDirectory(HMODULE library) {
    const BYTE *base = (const BYTE *)library;
    const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)base;
    const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY *entry =
        &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    CHECK(entry->VirtualAddress != 0, "no export directory");
    if (entry->VirtualAddress == 0) return;
    const IMAGE_EXPORT_DIRECTORY *exports =
        (const IMAGE_EXPORT_DIRECTORY *)(base + entry->VirtualAddress);
    const DWORD *names = (const DWORD *)(base + exports->AddressOfNames);
    CHECK(exports->NumberOfNames == kNameCount, "%lu named exports, want %d",
          (unsigned long)exports->NumberOfNames, kNameCount);
    CHECK(exports->NumberOfFunctions == kNameCount, "%lu exported functions, want %d",
          (unsigned long)exports->NumberOfFunctions, kNameCount);
    int seen[kNameCount] = {0};
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const char *name = (const char *)(base + names[i]);
        int known = -1;
        for (int k = 0; k < kNameCount; ++k)
            if (strcmp(name, kNames[k]) == 0) known = k;
        CHECK(known >= 0, "unexpected export %s", name);
        if (known >= 0) ++seen[known];
    }
    for (int k = 0; k < kNameCount; ++k)
        CHECK(seen[k] == 1, "%s exported %d times", kNames[k], seen[k]);
    printf("exports: %lu names, %lu functions\n", (unsigned long)exports->NumberOfNames,
           (unsigned long)exports->NumberOfFunctions);
}

/* ------------------------------------------------------------------ calls */

static void CheckCalls(void) {
    /* No engine yet: failure values, error 6 read once. */
    CHECK(p_MPEG_GetPlayState() == -1, "state before init");
    CHECK(p_MPEG_LastError() == ERR_NotInitialised, "error before init");
    CHECK(p_MPEG_LastError() == ERR_None, "error read twice");

    CHECK(p_MPEG_Init(), "init");
    CHECK(p_MPEG_GetPlayState() == PS_Ready, "state after init");
    CHECK(p_MPEG_GetAudioBuffersize() == 16384, "default block size");
    CHECK(p_MPEG_GetAudioBuffers() == 12, "default block count");
    CHECK(p_MPEG_GetScaleFactor() == 32768, "default scale factor");

    /* Arguments of every width the exports take, through the stack. */
    p_MPEG_SetOutputMode(OP_WaveFile);
    p_MPEG_SetOutputDevice(5);
    CHECK(p_MPEG_GetOutputDevice() == OP_WaveFile, "output device answers the mode");
    CHECK(p_MPEG_GetAudioDevice() == 5, "audio device");
    p_MPEG_SetAudioDevice(0);
    p_MPEG_SetEqualizerValue(1, 150);
    CHECK(p_MPEG_GetEqualizerValue(1) == 1.0f, "equaliser band 1");
    p_MPEG_SetEqualizerValue(33, 100);
    CHECK(p_MPEG_LastError() == ERR_Engine, "equaliser band 33");
    p_MPEG_SetAudioBuffersize(0);
    CHECK(p_MPEG_GetAudioBuffersize() == 16384, "block size 0 keeps the size");
    CHECK(p_MPEG_GetSubbandFloats(18) == 0.0f, "read-out index 18");
    p_MPEG_SetInputMode(IP_CDAudio);
    CHECK(p_MPEG_GetLength() == 10000, "length with CD input");
    p_MPEG_SetInputMode(IP_MPEG);

    p_MPEG_SetInputFilename("Z:\\no such folder\\no such file.mp3");
    CHECK(p_MPEG_Open() == 0, "open of a missing file returns 0");
    CHECK(p_MPEG_LastError() == ERR_Stream, "open of a missing file: stream error");
    CHECK(p_MPEG_GetPlayState() == PS_Opened, "state after a failed open");
    CHECK(p_MPEG_Close() == 0, "close");
    CHECK(p_MPEG_GetPlayState() == PS_Ready, "state after close");
    CHECK(p_MPEG_Deinit(), "deinit");
    CHECK(p_MPEG_GetPlayState() == -1, "state after deinit");
    CHECK(p_MPEG_LastError() == ERR_NotInitialised, "error after deinit");
}

/* ------------------------------------------------------------------ files */

typedef struct {
    unsigned char *data;
    size_t size;
} Bytes;

static Bytes ReadAll(const char *path) {
    Bytes b = {NULL, 0};
    FILE *f = fopen(path, "rb");
    if (!f) return b;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    if (size > 0) {
        b.data = malloc((size_t)size);
        if (b.data && fread(b.data, 1, (size_t)size, f) == (size_t)size) {
            b.size = (size_t)size;
        } else {
            free(b.data);
            b.data = NULL;
        }
    }
    fclose(f);
    return b;
}

static int Exists(const char *path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES;
}

static unsigned U32(const unsigned char *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24;
}
static unsigned U16(const unsigned char *p) { return p[0] | p[1] << 8; }
static int S16(const unsigned char *p) { return (short)(unsigned short)U16(p); }

/* The PCM of a 16-bit stereo WAV file at `rate` Hz; the data chunk's size must agree
   with the file's. Returns NULL with a reason when the file is not that. */
static const unsigned char *WavData(const Bytes *wav, unsigned rate, size_t *bytes,
                                    const char **problem) {
    *problem = "not a RIFF WAVE file";
    if (wav->size < 12 || memcmp(wav->data, "RIFF", 4) || memcmp(wav->data + 8, "WAVE", 4))
        return NULL;
    if (U32(wav->data + 4) != wav->size - 8) {
        *problem = "RIFF size differs from the file's";
        return NULL;
    }
    int formatOk = 0;
    size_t at = 12;
    while (at + 8 <= wav->size) {
        const unsigned char *chunk = wav->data + at;
        const size_t size = U32(chunk + 4);
        if (!memcmp(chunk, "fmt ", 4) && size >= 16) {
            formatOk = U16(chunk + 8) == 1 && U16(chunk + 10) == 2 && U32(chunk + 12) == rate &&
                       U16(chunk + 22) == 16;
            if (!formatOk) {
                *problem = "not 16-bit stereo PCM at the stream's rate";
                return NULL;
            }
        } else if (!memcmp(chunk, "data", 4)) {
            if (!formatOk || at + 8 + size != wav->size) {
                *problem = "data chunk before the format or not up to the file's end";
                return NULL;
            }
            *bytes = size;
            *problem = NULL;
            return chunk + 8;
        }
        at += 8 + size + (size & 1);
    }
    *problem = "no data chunk";
    return NULL;
}

/* ------------------------------------------------------------------ conformance */

typedef struct {
    const char *path;  /* under the vectors folder, without the extension */
    const char *ext;
    int frames;        /* frames the engine decodes */
    int channels;      /* channels of the reference */
} Stream;

/* The streams the Linux conformance table compares with their references as a whole
   (l3-he_mode, whose reference changes its channel count from frame to frame, is left
   to that table). */
static const Stream kStreams[] = {
    {"l1-fl1", ".bit", 49, 2},   {"l1-fl2", ".bit", 49, 2},   {"l1-fl3", ".bit", 49, 2},
    {"l1-fl4", ".bit", 49, 1},   {"l1-fl5", ".bit", 49, 2},   {"l1-fl6", ".bit", 49, 2},
    {"l2-fl10", ".bit", 49, 2},  {"l2-fl11", ".bit", 49, 2},  {"l2-fl12", ".bit", 49, 2},
    {"l2-fl13", ".bit", 49, 1},  {"l2-test32", ".bit", 63, 2},
    {"l3-compl", ".bit", 217, 1}, {"l3-he_32khz", ".bit", 150, 1},
    {"l3-he_48khz", ".bit", 150, 1}, {"l3-si", ".bit", 118, 1},
    {"l3-si_block", ".bit", 64, 1}, {"l3-si_huff", ".bit", 75, 1},
    {"l3-sin1k0db", ".bit", 316, 2}, {"M2L3_compl24", ".bit", 212, 1},
    {"M2L3_noise", ".bit", 386, 2}, {"l3-test45", ".bit", 822, 2},
    {"extra/m25_8k_mono", ".mp3", 58, 1}, {"extra/m25_11k_joint", ".mp3", 79, 2},
    {"extra/m25_12k_stereo", ".mp3", 86, 2}, {"extra/m2_16k_joint", ".mp3", 114, 2},
    {"extra/m1_44k_joint_transients", ".mp3", 155, 2},
    {"extra/m1_44k_joint_320", ".mp3", 155, 2},
};
enum { kStreamCount = sizeof kStreams / sizeof kStreams[0] };

/* Limits of the Linux conformance table. */
enum { kMaxDiff = 2 };
static const double kMaxRms = 1.0;

/* Waits up to `seconds` for the end of the stream. */
static int WaitForEnd(double seconds) {
    const DWORD start = GetTickCount();
    while (!p_MPEG_GetEndOfStream()) {
        if (GetTickCount() - start > (DWORD)(seconds * 1000)) return 0;
        Sleep(2);
    }
    return 1;
}

static void DecodeAndCompare(const char *vectors, const char *work, const Stream *s) {
    char in[MAX_PATH], ref[MAX_PATH], out[MAX_PATH];
    snprintf(in, sizeof in, "%s/%s%s", vectors, s->path, s->ext);
    snprintf(ref, sizeof ref, "%s/%s.pcm", vectors, s->path);
    const char *name = strrchr(s->path, '/') ? strrchr(s->path, '/') + 1 : s->path;
    snprintf(out, sizeof out, "%s/%s.wav", work, name);
    if (!Exists(in) || !Exists(ref)) {
        printf("%-28s (missing)\n", name);
        return;
    }

    CHECK(p_MPEG_Init(), "init for %s", name);
    p_MPEG_SetInputFilename(in);
    p_MPEG_SetWAVFilename(out);
    p_MPEG_SetOutputMode(OP_WaveFile);
    p_MPEG_Open();
    int error = p_MPEG_LastError();
    CHECK(error == ERR_None, "%s: open: error %d", name, error);
    const int rate = p_MPEG_GetFrequency();
    const int layer = p_MPEG_GetLayer();
    CHECK(p_MPEG_Play() == 0, "%s: play: error %d", name, p_MPEG_LastError());
    CHECK(WaitForEnd(120), "%s: no end of stream within 120 s", name);
    p_MPEG_Stop();
    p_MPEG_Close();
    p_MPEG_Deinit();

    Bytes wav = ReadAll(out);
    Bytes reference = ReadAll(ref);
    size_t bytes = 0;
    const char *problem = NULL;
    const unsigned char *pcm = WavData(&wav, (unsigned)rate, &bytes, &problem);
    CHECK(pcm != NULL, "%s: WAV file: %s", name, problem ? problem : "");
    if (pcm) {
        const size_t decoded = bytes / 4; /* stereo sample pairs */
        const int perFrame = layer == 1 ? 384 : (layer == 3 && rate < 32000) ? 576 : 1152;
        CHECK(decoded == (size_t)s->frames * perFrame, "%s: %u samples, want %u", name,
              (unsigned)decoded, (unsigned)(s->frames * perFrame));
        const size_t refSamples = reference.size / (2 * (size_t)s->channels);
        const size_t n = decoded < refSamples ? decoded : refSamples;
        int maxDiff = 0;
        double sum = 0;
        size_t count = 0;
        int leftEqualsRight = 1;
        for (size_t i = 0; i < n; ++i) {
            const int left = S16(pcm + 4 * i), right = S16(pcm + 4 * i + 2);
            if (left != right) leftEqualsRight = 0;
            for (int ch = 0; ch < s->channels; ++ch) {
                const int got = ch == 0 ? left : right;
                const int want = S16(reference.data + 2 * (i * s->channels + ch));
                const int diff = abs(got - want);
                if (diff > maxDiff) maxDiff = diff;
                sum += (double)diff * diff;
                ++count;
            }
        }
        const double rms = count ? sqrt(sum / (double)count) : 0.0;
        printf("%-28s %8u %6d %8.3f\n", name, (unsigned)decoded, maxDiff, rms);
        CHECK(n > 0, "%s: nothing compared", name);
        CHECK(maxDiff <= kMaxDiff, "%s: max |diff| %d", name, maxDiff);
        CHECK(rms <= kMaxRms, "%s: RMS %.3f", name, rms);
        /* A one-channel stream is played on both channels. */
        if (s->channels == 1) CHECK(leftEqualsRight, "%s: channels differ", name);
    }
    free(wav.data);
    free(reference.data);
    DeleteFileA(out);
}

/* ------------------------------------------------------------------ transport */

/* Threads of this process other than the calling one that run at `priority`. */
static int OtherThreadsAt(int priority) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() ||
            entry.th32ThreadID == GetCurrentThreadId())
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        if (GetThreadPriority(thread) == priority) ++count;
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return count;
}

static void CheckTransportWithoutOutput(const char *stream) {
    CHECK(p_MPEG_Init(), "init");
    p_MPEG_SetInputFilename(stream);
    p_MPEG_SetOutputMode(OP_None);
    /* The playback thread runs at the host's priority. */
    p_MPEG_SetPlayPriority(THREAD_PRIORITY_LOWEST);
    CHECK(p_MPEG_GetPlayPriority() == THREAD_PRIORITY_LOWEST, "play priority");
    CHECK(p_MPEG_Open() == 0 && p_MPEG_LastError() == ERR_None, "open");
    CHECK(OtherThreadsAt(THREAD_PRIORITY_LOWEST) == 0, "a thread at the lowest priority before play");
    CHECK(p_MPEG_Play() == 0, "play");
    CHECK(p_MPEG_GetPlayState() == PS_Playing, "playing");
    CHECK(p_MPEG_Pause(), "pause");
    CHECK(p_MPEG_GetPlayState() == PS_Paused, "paused");
    {
        int lowest = 0;
        for (int tries = 0; tries < 100 && lowest < 1; ++tries, Sleep(10))
            lowest = OtherThreadsAt(THREAD_PRIORITY_LOWEST);
        printf("threads at the lowest priority while playing: %d\n", lowest);
        CHECK(lowest == 1, "the playback thread's priority");
    }
    CHECK(!p_MPEG_Pause(), "a second pause");
    CHECK(p_MPEG_Resume(), "resume");
    CHECK(p_MPEG_GetPlayState() == PS_Playing, "playing again");
    /* No sink that reads out anything: the seek goes through, the load reads 0. */
    CHECK(p_MPEG_Seek(500), "seek");
    CHECK(p_MPEG_LastError() == ERR_None, "seek error");
    CHECK(WaitForEnd(60), "no end of stream");
    CHECK(p_MPEG_GetPosition() > 0, "position at the end");
    CHECK(p_MPEG_Stop() == 0, "stop");
    CHECK(p_MPEG_GetPlayState() == PS_Opened, "opened after stop");
    CHECK(p_MPEG_Stop() == -1, "a second stop");
    CHECK(p_MPEG_Close() == 0, "close");
    CHECK(p_MPEG_Deinit(), "deinit");
    printf("transport with OP_None: done\n");
}

/* ------------------------------------------------------------------ device */

static volatile LONG CallbackCalls;
static volatile LONG CallbackFormatOk = 1;
static unsigned ExpectedRate;

static void TARAMIL2_CALL BlockPlayed(void *block, int *bitsPerSample, int *channels,
                                     unsigned int *frequency, unsigned int *bufferSize) {
    InterlockedIncrement(&CallbackCalls);
    if (!block || *bitsPerSample != 16 || *channels != 2 || *frequency != ExpectedRate ||
        *bufferSize != 16384)
        InterlockedExchange(&CallbackFormatOk, 0);
}

static void CheckDevice(const char *stream) {
    const UINT devices = waveOutGetNumDevs();
    printf("wave output devices: %u\n", devices);
    CHECK(p_MPEG_Init(), "init");
    p_MPEG_SetInputFilename(stream);
    p_MPEG_SetOutputMode(OP_WaveMapper);
    p_MPEG_SetCallback(0, 1, BlockPlayed);
    CHECK(p_MPEG_Open() == 0 && p_MPEG_LastError() == ERR_None, "open");
    ExpectedRate = (unsigned)p_MPEG_GetFrequency();
    const DWORD start = GetTickCount();
    const int played = p_MPEG_Play();
    if (devices == 0) {
        /* No device to open: an output failure. */
        const int error = p_MPEG_LastError();
        printf("no device: MPEG_Play = %d, error %d, after %lu ms\n", played, error,
               (unsigned long)(GetTickCount() - start));
        CHECK(played == -1, "play without a device");
        CHECK(error == ERR_Output, "error %d", error);
        CHECK(p_MPEG_GetPlayState() == PS_Opened, "state after the failed play");
        CHECK(GetTickCount() - start < 2000, "the failed play took %lu ms",
              (unsigned long)(GetTickCount() - start));
    } else {
        CHECK(played == 0, "play on the device: error %d", p_MPEG_LastError());
        /* A pause with blocks queued, then a stop while paused: the device is reset and
           closed at once, every queued block handed back. */
        Sleep(300);
        CHECK(p_MPEG_Pause(), "pause on the device");
        Sleep(200);
        DWORD t0 = GetTickCount();
        CHECK(p_MPEG_Stop() == 0, "stop while paused");
        printf("device: stop while paused took %lu ms\n", (unsigned long)(GetTickCount() - t0));
        CHECK(GetTickCount() - t0 < 1000, "stop while paused took %lu ms",
              (unsigned long)(GetTickCount() - t0));
        CHECK(p_MPEG_GetPlayState() == PS_Opened, "state after stop");
        /* Played again; a seek cuts the queue (a reset with blocks in flight). */
        CHECK(p_MPEG_Play() == 0, "second play: error %d", p_MPEG_LastError());
        Sleep(200);
        t0 = GetTickCount();
        CHECK(p_MPEG_Seek(300), "seek on the device: error %d", p_MPEG_LastError());
        printf("device: seek took %lu ms\n", (unsigned long)(GetTickCount() - t0));
        int load = 0, maxLoad = 0;
        while (played == 0 && !p_MPEG_GetEndOfStream() && GetTickCount() - t0 < 30000) {
            load = p_MPEG_GetAudioBufferLoad();
            if (load > maxLoad) maxLoad = load;
            CHECK(load >= 0 && load <= 91, "load %d", load);
            Sleep(20);
        }
        const DWORD took = GetTickCount() - t0;
        const int length = p_MPEG_GetLength();
        printf("device: played from 300 ms to the end (%d ms) in %lu ms, highest load %d%%, "
               "%ld callbacks\n", length, (unsigned long)took, maxLoad, (long)CallbackCalls);
        CHECK(p_MPEG_GetEndOfStream(), "no end of stream on the device within 30 s");
        CHECK(CallbackCalls > 0, "no block-played callback");
        CHECK(CallbackFormatOk, "callback arguments");
        /* Paced by the device: the rest after the seek is not played much faster than
           real time. */
        CHECK(took + 500 >= (DWORD)(length - 300), "played %d ms in %lu ms", length - 300,
              (unsigned long)took);
        CHECK(p_MPEG_Stop() == 0, "stop");
    }
    CHECK(p_MPEG_Close() == 0, "close");
    CHECK(p_MPEG_Deinit(), "deinit");
}

/* ------------------------------------------------------------------ main */

int main(int argc, char **argv) {
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc < 2) {
        fprintf(stderr, "usage: dll_host DLL [VECTORS_DIR [WORK_DIR]]\n");
        return 2;
    }
    printf("host: %d-bit\n", (int)(sizeof(void *) * 8));
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library) {
        printf("FAIL: LoadLibraryA(%s): error %lu\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    CheckExportDirectory(library);
    if (!Bind(library)) {
        FreeLibrary(library);
        return 1;
    }
    CHECK((void *)p_MPEG_GetOutputDevice == (void *)p_MPEG_GetOutputMode,
          "MPEG_GetOutputDevice is not MPEG_GetOutputMode's entry point");
    CheckCalls();

    const char *vectors = argc > 2 ? argv[2] : NULL;
    const char *work = argc > 3 ? argv[3] : ".";
    const int deviceOnly = argc > 4 && strcmp(argv[4], "device") == 0;
    if (!vectors || !Exists(vectors)) {
        printf("SKIP: no conformance streams%s%s\n", vectors ? " at " : "", vectors ? vectors : "");
    } else {
        if (!deviceOnly) {
            printf("%-28s %8s %6s %8s\n", "stream", "samples", "max", "rms");
            for (int i = 0; i < kStreamCount; ++i) DecodeAndCompare(vectors, work, &kStreams[i]);
        }
        char stream[MAX_PATH];
        snprintf(stream, sizeof stream, "%s/l2-fl11.bit", vectors);
        if (Exists(stream)) {
            if (!deviceOnly) CheckTransportWithoutOutput(stream);
            CheckDevice(stream);
        } else {
            printf("SKIP: transport and device checks: no %s\n", stream);
        }
    }

    FreeLibrary(library);
    printf("%s: %d failure(s)\n", failures ? "FAILED" : "PASSED", failures);
    return failures ? 1 : 0;
}
