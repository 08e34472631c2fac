/*
 * play_with_callback: plays an MPEG audio file on the sound device through the engine's
 * 46 MPEG_* functions, and shows the level of each block the device has played, as the
 * engine's block-played callback hands it over.
 *
 *     cc play_with_callback.c $(pkg-config --cflags --libs taramil2) -o play_with_callback
 *     ./play_with_callback FILE.mp3 [SECONDS]
 *
 * SECONDS (optional) stops the playback after that long. Exit codes: 0 played, 1 the
 * engine refused (the message says why), 2 usage, 77 no sound device.
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "taramil2.h"

/* The callback runs on the engine's playback thread: it only counts and measures here
   (a real host would hand the block to its visualisation). `block` is valid only during
   the call. */
static volatile int blocks_played = 0;
static volatile int last_peak = 0;

static void TARAMIL2_CALL block_played(void *block, int *bits_per_sample, int *channels,
                                       unsigned int *frequency, unsigned int *buffer_size) {
    const short *samples = (const short *)block;
    const unsigned int count = *buffer_size / 2; /* 16-bit samples */
    int peak = 0;
    (void)bits_per_sample;
    (void)channels;
    (void)frequency;
    for (unsigned int i = 0; i < count; ++i) {
        const int s = samples[i] < 0 ? -samples[i] : samples[i];
        if (s > peak) peak = s;
    }
    last_peak = peak;
    ++blocks_played;
}

static void sleep_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

static int engine_failure(const char *what) {
    fprintf(stderr, "play_with_callback: %s: engine error %d\n", what, MPEG_LastError());
    MPEG_Deinit();
    return 1;
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: play_with_callback FILE [SECONDS]\n");
        return 2;
    }
    const long limit_ms = argc == 3 ? atol(argv[2]) * 1000 : -1;

    if (!MPEG_Init()) return engine_failure("start");
    MPEG_SetInputFilename(argv[1]); /* borrowed: argv lives until the end */
    MPEG_SetOutputMode(OP_WaveMapper);
    MPEG_SetCallback(0, 1, block_played);
    if (MPEG_Open() != 0) return engine_failure(argv[1]);
    printf("%s: layer %d, %d Hz, %d bit/s, %d ms\n", argv[1], MPEG_GetLayer(), MPEG_GetFrequency(),
           MPEG_GetBitrate(), MPEG_GetLength());
    if (MPEG_Play() != 0) {
        fprintf(stderr, "play_with_callback: no sound device (engine error %d)\n", MPEG_LastError());
        MPEG_Deinit();
        return 77;
    }
    /* Waits for the end of the stream, with a bound: the stream's length and a margin. */
    const long bound_ms = (limit_ms >= 0 ? limit_ms : MPEG_GetLength()) + 5000;
    long waited = 0;
    int shown = 0;
    while (!MPEG_GetEndOfStream() && MPEG_GetPlayState() == PS_Playing && waited < bound_ms &&
           (limit_ms < 0 || waited < limit_ms)) {
        sleep_ms(50);
        waited += 50;
        if (blocks_played != shown) {
            shown = blocks_played;
            printf("%6d ms  block %d  peak %5d\n", MPEG_GetPosition(), shown, last_peak);
        }
    }
    const int ended = MPEG_GetEndOfStream();
    if (MPEG_Stop() != 0) return engine_failure("stop");
    MPEG_Close();
    MPEG_Deinit();
    printf("%s after %d blocks\n", ended ? "played to the end" : "stopped", blocks_played);
    return blocks_played > 0 ? 0 : 1;
}
