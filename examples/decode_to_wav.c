/*
 * decode_to_wav: decodes an MPEG audio file with the decoding library (taramil2dec_*):
 * once from the file into a WAV file, once from the file's bytes in memory into a buffer
 * in memory, and checks that both give the same samples.
 *
 *     cc decode_to_wav.c $(pkg-config --cflags --libs taramil2dec) -o decode_to_wav
 *     ./decode_to_wav IN.mp3 OUT.wav
 *
 * A stream cut short or damaged in the middle is decoded all the same: the read that
 * reaches its end reports it (TARAMIL2DEC_ERR_TRUNCATED, TARAMIL2DEC_ERR_DAMAGED) and
 * gives the last samples with it, which are written before the loop stops; the WAV
 * header is written again at the end with the sample frames the file really holds.
 *
 * A WAV file has one sampling rate: where the stream's rate changes (files of different
 * rates joined), the read reports TARAMIL2DEC_FORMAT_CHANGED and the file ends there.
 *
 * Exit codes: 0 done, 1 the input cannot be decoded or the two decodings differ, 2 usage,
 * 3 the output cannot be written, 4 done, but the stream was cut short or damaged (the
 * WAV file holds all the sound there was; the message says what was left out) or its
 * rate changes (the WAV file holds the part before the change).
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "taramil2_decoder.h"

static void put16(unsigned char *at, unsigned v) {
    at[0] = (unsigned char)v;
    at[1] = (unsigned char)(v >> 8);
}
static void put32(unsigned char *at, uint32_t v) {
    for (int k = 0; k < 4; ++k) at[k] = (unsigned char)(v >> (8 * k));
}

/* A 44-byte WAV header for `frames` sample frames of 16-bit PCM. */
static void wav_header(unsigned char *h, const taramil2dec_info *info, uint64_t frames) {
    const uint32_t data = (uint32_t)(frames * (uint64_t)info->output_channels * 2);
    memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, (unsigned)info->output_channels);
    put32(h + 24, (uint32_t)info->sample_rate);
    put32(h + 28, (uint32_t)info->sample_rate * (uint32_t)info->output_channels * 2);
    put16(h + 32, (unsigned)info->output_channels * 2);
    put16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put32(h + 40, data);
}

static int fail(const char *what, int code) {
    fprintf(stderr, "decode_to_wav: %s: %s\n", what, taramil2dec_error_text(code));
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: decode_to_wav IN OUT.wav\n");
        return 2;
    }

    /* 1. From the file into a WAV file, a piece at a time. The exact length is known
          before decoding, so the header is written first. */
    taramil2dec *dec = NULL;
    int code = taramil2dec_open_file(argv[1], 0, &dec);
    if (code != TARAMIL2DEC_OK) return fail(argv[1], code);
    taramil2dec_info info;
    code = taramil2dec_get_info(dec, &info);
    if (code != TARAMIL2DEC_OK) return taramil2dec_close(dec), fail(argv[1], code);
    printf("%s: MPEG-%s layer %d, %d Hz, %d channel(s), %d bit/s%s, %llu samples%s\n", argv[1],
           info.version == 25 ? "2.5" : info.version == 2 ? "2" : "1", info.layer, info.sample_rate,
           info.channels, info.average_bitrate, info.vbr ? " (VBR)" : "", (unsigned long long)info.length,
           info.gapless ? " (gapless)" : "");
    const char *title = taramil2dec_tag_value(dec, "title");
    if (title) printf("title: %s\n", title);

    FILE *out = fopen(argv[2], "wb");
    if (!out) return taramil2dec_close(dec), fprintf(stderr, "decode_to_wav: cannot create %s\n", argv[2]), 3;
    unsigned char header[44];
    wav_header(header, &info, info.length);
    int ok = fwrite(header, 1, sizeof header, out) == sizeof header;
    int16_t pcm[4096 * 2];
    size_t frames = 0;
    uint64_t written = 0;
    int stream_code = TARAMIL2DEC_OK; /* how the stream ended */
    for (;;) {
        code = taramil2dec_read_s16(dec, pcm, 4096, &frames);
        /* Samples come with any code: write them first. */
        ok &= fwrite(pcm, sizeof pcm[0] * (size_t)info.output_channels, frames, out) == frames;
        written += frames;
        if (code == TARAMIL2DEC_FORMAT_CHANGED) {
            /* A WAV file has one rate: it ends with the part before the change. */
            int rate = 0;
            taramil2dec_get_format(dec, &rate, NULL);
            printf("%s: the sampling rate changes to %d Hz after %llu samples: only those are written\n",
                   argv[1], rate, (unsigned long long)written);
            stream_code = code;
            break;
        }
        if (code != TARAMIL2DEC_OK) {
            stream_code = code;
            if (code != TARAMIL2DEC_ERR_TRUNCATED && code != TARAMIL2DEC_ERR_DAMAGED) break;
        }
        if (frames == 0) break;
    }
    taramil2dec_damage damage;
    taramil2dec_get_damage(dec, &damage);
    taramil2dec_close(dec);
    /* The header again, with what the file holds (less than the length when frames were
       lost). */
    wav_header(header, &info, written);
    ok &= fseek(out, 0, SEEK_SET) == 0 && fwrite(header, 1, sizeof header, out) == sizeof header;
    ok &= fclose(out) == 0;
    if (!ok) return fprintf(stderr, "decode_to_wav: cannot write %s\n", argv[2]), 3;
    if (stream_code != TARAMIL2DEC_OK && stream_code != TARAMIL2DEC_ERR_TRUNCATED &&
        stream_code != TARAMIL2DEC_ERR_DAMAGED && stream_code != TARAMIL2DEC_FORMAT_CHANGED)
        return fail(argv[1], stream_code);
    printf("%s: %llu samples\n", argv[2], (unsigned long long)written);
    if (stream_code == TARAMIL2DEC_ERR_TRUNCATED || stream_code == TARAMIL2DEC_ERR_DAMAGED)
        printf("%s: %s: %llu frames damaged, %llu skipped (%llu bytes), %llu samples left out\n", argv[1],
               taramil2dec_error_text(stream_code), (unsigned long long)damage.damaged_frames,
               (unsigned long long)damage.skipped_frames, (unsigned long long)damage.skipped_bytes,
               (unsigned long long)damage.samples_left_out);

    /* 2. From the bytes in memory into a buffer in memory, as much as the length says
          (and a piece more, which must stay empty). */
    FILE *in = fopen(argv[1], "rb");
    if (!in) return fprintf(stderr, "decode_to_wav: cannot read %s\n", argv[1]), 1;
    fseek(in, 0, SEEK_END);
    const long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    unsigned char *bytes = malloc(size > 0 ? (size_t)size : 1);
    if (!bytes || fread(bytes, 1, (size_t)size, in) != (size_t)size) return fclose(in), free(bytes), 1;
    fclose(in);
    code = taramil2dec_open_memory(bytes, (size_t)size, 0, &dec); /* borrows `bytes` */
    if (code != TARAMIL2DEC_OK) return free(bytes), fail("memory", code);
    const size_t room = (size_t)info.length + 4096;
    int16_t *all = malloc(room * (size_t)info.output_channels * sizeof *all);
    size_t held = 0;
    int memory_code = all ? TARAMIL2DEC_OK : TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    while (all && held < room) {
        code = taramil2dec_read_s16(dec, all + held * (size_t)info.output_channels, room - held, &frames);
        held += frames;
        if (code != TARAMIL2DEC_OK) memory_code = code;
        if (frames == 0 || code == TARAMIL2DEC_FORMAT_CHANGED) break;
    }
    frames = held;
    taramil2dec_close(dec);
    free(bytes);
    if (memory_code != stream_code) return free(all), fail("memory", memory_code);

    /* The same samples as the WAV file's. */
    out = fopen(argv[2], "rb");
    int same = out != NULL && frames == written;
    if (same) {
        fseek(out, 44, SEEK_SET);
        for (size_t at = 0; same && at < frames; at += 4096) {
            const size_t n = frames - at < 4096 ? frames - at : 4096;
            same = fread(pcm, sizeof pcm[0] * (size_t)info.output_channels, n, out) == n &&
                   memcmp(pcm, all + at * (size_t)info.output_channels, n * sizeof pcm[0] * (size_t)info.output_channels) == 0;
        }
    }
    if (out) fclose(out);
    free(all);
    printf("memory: %llu samples, %s\n", (unsigned long long)frames, same ? "the same as the file's" : "DIFFERENT");
    if (!same) return 1;
    return stream_code == TARAMIL2DEC_OK ? 0 : 4;
}
