/*
 * taramil2dec -- decoding MPEG-1/2 audio (Layers I, II and III) into PCM in memory.
 *
 * A small C interface beside the engine's 46 MPEG_* functions: no playback thread, no
 * sound device, no file written. A program opens a stream (a file, bytes in memory, or
 * its own read and seek functions), asks what it holds, and pulls PCM from it, 16-bit
 * or float, as fast as it likes.
 *
 *     taramil2dec *dec;
 *     int err = taramil2dec_open_file("in.mp3", 0, &dec);
 *     if (err != TARAMIL2DEC_OK) { fprintf(stderr, "%s\n", taramil2dec_error_text(err)); ... }
 *     taramil2dec_info info;
 *     taramil2dec_get_info(dec, &info);
 *     int16_t pcm[4096 * 2];
 *     size_t frames;
 *     while (taramil2dec_read_s16(dec, pcm, 4096, &frames) == TARAMIL2DEC_OK && frames > 0)
 *         consume(pcm, frames * info.output_channels);
 *     taramil2dec_close(dec);
 *
 * Link with -ltaramil2dec (pkg-config: taramil2dec). Every name this library exports
 * begins with taramil2dec_; it is independent of libtaramil2 (which need not be loaded).
 *
 * Threads: the library keeps no global state. Any number of decoders may be open at
 * once and each may be used on any thread, but one decoder must not be called from two
 * threads at the same time (give it a lock of your own if it is shared). Functions that
 * take no decoder (taramil2dec_error_text, taramil2dec_version) may be called anywhere.
 * A decoder may start a thread of its own to index the stream's frames for a seek; it
 * ends with taramil2dec_close. Callbacks (see taramil2dec_io) are called on the thread
 * of the decoder call that needs the bytes, and by that index thread: never two at the
 * same time for one decoder.
 *
 * Units: sample frames (one sample per output channel) for lengths, positions and
 * buffer sizes of reads; Hz for rates; bit/s for bitrates; bytes for memory sizes.
 *
 * Ownership: a decoder owns everything it allocates and frees it on taramil2dec_close.
 * Pointers it hands out (tag texts) stay valid until the decoder is closed. Memory given
 * to taramil2dec_open_memory stays the caller's (see there).
 *
 * Errors: every function that can fail returns a taramil2dec_error code;
 * taramil2dec_error_text gives the text of each. Nothing is ever thrown across this
 * interface, and a failed call leaves the decoder usable (it may be closed or used on).
 *
 * Output: interleaved PCM, channel 0 (left) first. By default every stream gives two
 * channels (a one-channel stream gives each sample to both), as the engine plays it;
 * TARAMIL2DEC_NATIVE_CHANNELS gives a one-channel stream one channel. The 16-bit
 * samples are the engine's own (the same bits as its WAV output at unity volume without
 * the equaliser; TARAMIL2DEC_ROUND_S16 rounds them to nearest instead). The float
 * samples are the synthesis's own values before any rounding or clipping, scaled so that
 * 1.0 is full scale: a loud stream keeps its peaks above 1.0 (headroom), and the 16-bit
 * samples are these values times 32768, cut toward zero and saturated.
 *
 * Gapless: an encoder puts silence in front of the sound (its delay) and after it (its
 * padding, up to the end of the last frame). When the stream says how much (the LAME
 * tag of a Xing or Info frame), the decoder leaves both out, so the output has exactly
 * as many samples as the encoder's input; lengths and positions count these samples.
 * TARAMIL2DEC_NO_GAPLESS turns this off: every decoded sample is given.
 *
 * Frames that give no sound (a damaged Layer III frame, or one whose bit reservoir lies
 * before the start of the data) give no samples, as in the engine's playback.
 */
#ifndef TARAMIL2_DECODER_H
#define TARAMIL2_DECODER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(TARAMIL2DEC_BUILDING)
#    define TARAMIL2DEC_API __declspec(dllexport)
#  elif defined(TARAMIL2DEC_STATIC)
#    define TARAMIL2DEC_API
#  else
#    define TARAMIL2DEC_API __declspec(dllimport)
#  endif
#else
#  define TARAMIL2DEC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface: major * 10000 + minor * 100 + patch. */
#define TARAMIL2DEC_VERSION 10100
TARAMIL2DEC_API int taramil2dec_version(void);

/* Error codes. 0 is success; every other value names one cause. */
typedef enum taramil2dec_error {
    TARAMIL2DEC_OK = 0,
    /* A null pointer where one is needed, an unknown flag, a size of 0 or a negative
       volume: the call did nothing. */
    TARAMIL2DEC_ERR_BAD_ARGUMENT = 1,
    /* No file of that name (or a folder on its path is missing). */
    TARAMIL2DEC_ERR_NOT_FOUND = 2,
    /* The file exists but may not be read (permission denied). */
    TARAMIL2DEC_ERR_NO_ACCESS = 3,
    /* The name is a folder, a device, a pipe or a socket: only regular files are read by
       name (open a pipe with taramil2dec_open_callbacks). */
    TARAMIL2DEC_ERR_NOT_A_FILE = 4,
    /* The system or the read callback reported a failure while reading. */
    TARAMIL2DEC_ERR_UNREADABLE = 5,
    /* The data holds no MPEG audio stream: empty, text, uncompressed WAV, tags only. */
    TARAMIL2DEC_ERR_NO_AUDIO = 6,
    /* The stream ended before its header frame (Xing, Info or VBRI) said it would: the
       file is cut short. Reported once, by the read that reaches the end, after all the
       sound there is has been given; the reads after it report the end as usual. */
    TARAMIL2DEC_ERR_TRUNCATED = 7,
    /* Memory ran out. The decoder (if any) is unchanged. */
    TARAMIL2DEC_ERR_OUT_OF_MEMORY = 8,
    /* A seek to a position at or past the end of the stream. The position is unchanged. */
    TARAMIL2DEC_ERR_SEEK_RANGE = 9,
    /* The stream could not be positioned: the frames before the target are missing or
       damaged, or the read callback failed on the way. The position is unchanged if the
       stream could be put back; otherwise reads go on from the start. */
    TARAMIL2DEC_ERR_SEEK_FAILED = 10,
    /* Frames in the middle of the stream were damaged or missing: bytes that are no
       frame stood between frames, and were passed over; the stream itself was not cut
       short. Like _TRUNCATED, reported once, by the read that reaches the end, after all
       the sound there is has been given: a program that reads on while the reads give
       samples loses nothing. taramil2dec_get_damage tells how much was left out, at any
       time, and also counts frames that are there but whose data cannot be decoded
       (those alone do not make a read report this code). */
    TARAMIL2DEC_ERR_DAMAGED = 11,
    /* Not a failure: the sampling rate changes here (a stream joined from files of
       different rates). The read gives no samples; taramil2dec_get_format now tells the
       new rate, and the next read gives samples at it. The read before gave the last
       samples at the old rate (fewer than asked, where the change stands): no read ever
       mixes two rates. A program that cannot follow the change may stop, or resample. */
    TARAMIL2DEC_FORMAT_CHANGED = 12,
    /* A seek on a stream without end (taramil2dec_open_stream): it cannot be positioned.
       The position is unchanged. */
    TARAMIL2DEC_ERR_NOT_SEEKABLE = 13
} taramil2dec_error;

/* The text of an error code, in English, for messages ("no such file", ...). Never
   null; an unknown code gives "unknown error". The text is static: never freed. */
TARAMIL2DEC_API const char *taramil2dec_error_text(int code);

/* Flags for the open functions, combined with |. */
enum {
    /* Give every decoded sample: no encoder delay or padding left out. */
    TARAMIL2DEC_NO_GAPLESS = 1,
    /* A stream whose first frame has one channel gives one channel (later frames with
       two give their left channel); others give two. */
    TARAMIL2DEC_NATIVE_CHANNELS = 2,
    /* taramil2dec_open_memory copies the bytes, so the caller may free them at once. */
    TARAMIL2DEC_COPY_MEMORY = 4,
    /* 16-bit samples rounded to the nearest value (then saturated) instead of the
       engine's own (cut toward zero): half a step closer to the exact sound on average,
       but no longer the same bits as the engine's output. Float samples are unchanged. */
    TARAMIL2DEC_ROUND_S16 = 8
};

/* The opaque decoder. */
typedef struct taramil2dec taramil2dec;

/* Opens the regular file `path` (the name goes to the system as it is: on Windows to its
   narrow-character functions, in the ANSI code page). On success *out is the new
   decoder; on failure *out is null and the code says why: TARAMIL2DEC_ERR_NOT_FOUND,
   _NO_ACCESS, _NOT_A_FILE, _UNREADABLE, _NO_AUDIO, _OUT_OF_MEMORY, _BAD_ARGUMENT. */
TARAMIL2DEC_API int taramil2dec_open_file(const char *path, unsigned flags, taramil2dec **out);

/* Opens `size` bytes at `data`. Without TARAMIL2DEC_COPY_MEMORY they are borrowed: the
   caller keeps them alive and unchanged until taramil2dec_close. Errors as for a file
   (_NO_AUDIO, _OUT_OF_MEMORY, _BAD_ARGUMENT). */
TARAMIL2DEC_API int taramil2dec_open_memory(const void *data, size_t size, unsigned flags,
                                            taramil2dec **out);

/* The program's own source of bytes. */
typedef struct taramil2dec_io {
    /* Reads up to `count` bytes into `to`: the bytes read, 0 at the end of the stream
       only, or a negative value on a failure. Required. */
    long (*read)(void *user, void *to, size_t count);
    /* Moves to `offset` bytes from the start (whence 0), from the current position
       (whence 1) or from the end (whence 2), as fseek does: the new offset from the start,
       or a negative value on a failure. NULL for a stream that cannot seek (a pipe, a
       socket): taramil2dec_open_callbacks then reads it to its end at the open and keeps
       it in memory (seeking, the length and the tags at the end work as for a file);
       taramil2dec_open_stream decodes it as it comes instead. */
    int64_t (*seek)(void *user, int64_t offset, int whence);
} taramil2dec_io;

/**
 * Opens a stream read through the program's own functions.
 *
 * Without a seek function the stream is read to its end at the open and kept in memory;
 * taramil2dec_open_stream decodes such a stream as it comes instead.
 *
 * @param io     the read and seek functions (copied: the caller's struct need not live
 *               on); read is required.
 * @param user   passed to every callback; it stays the caller's. The callbacks are
 *               called until taramil2dec_close returns.
 * @param flags  as for taramil2dec_open_file.
 * @param out    set to the new decoder, or null on failure.
 * @return TARAMIL2DEC_OK, or as for a file: _BAD_ARGUMENT, _NO_AUDIO, _OUT_OF_MEMORY, and
 *         _UNREADABLE when a callback fails at the open.
 */
TARAMIL2DEC_API int taramil2dec_open_callbacks(const taramil2dec_io *io, void *user,
                                               unsigned flags, taramil2dec **out);

/**
 * Opens a stream without end (a pipe, a socket, internet radio) read through `io`.
 *
 * The open returns as soon as the first frame has been read; the reads then read the
 * stream as they need it, so that decoding starts at once and memory stays bounded (a few
 * MB) however long the stream runs. `io->seek` is not used. Its length is unknown:
 * taramil2dec_get_info tells the first frame's figures with length_unknown set, and
 * taramil2dec_seek answers TARAMIL2DEC_ERR_NOT_SEEKABLE. Tags at the end are not read.
 * The reads end when the read callback reports the end of the stream (0).
 *
 * @param io            the program's read function (copied; read is required).
 * @param user          passed to every call of io->read; stays the caller's.
 * @param flags         as for taramil2dec_open_file.
 * @param icy_interval  the bytes of audio between two ICY metadata blocks (the
 *                      icy-metaint header of a SHOUTcast or Icecast server that was asked
 *                      for them with Icy-MetaData: 1), or 0 when the stream has none. The
 *                      blocks are taken out of the audio; their StreamTitle is told by
 *                      taramil2dec_stream_title.
 * @param out           set to the new decoder, or null on failure.
 * @return TARAMIL2DEC_OK, or TARAMIL2DEC_ERR_BAD_ARGUMENT (no io, no read function, no
 *         `out`, an unknown flag), _UNREADABLE (the read callback failed before the first
 *         frame), _NO_AUDIO (no MPEG audio in the stream's first bytes), _OUT_OF_MEMORY.
 */
TARAMIL2DEC_API int taramil2dec_open_stream(const taramil2dec_io *io, void *user, unsigned flags,
                                            uint32_t icy_interval, taramil2dec **out);

/**
 * Tells the title a stream's ICY metadata gave last (see taramil2dec_open_stream).
 *
 * The title is the one in the bytes read so far: the reads run ahead of what a player has
 * played by what it holds in its buffers.
 *
 * @param dec      the decoder.
 * @param changes  set to how many times the title has changed (0 while none came), so
 *                 that a program sees a change by the count; may be null.
 * @return the title in UTF-8 (Latin-1 titles are converted), valid until the next call
 *         of this function or taramil2dec_close; null when none came yet, for a decoder
 *         not opened by taramil2dec_open_stream, and for a null decoder.
 */
TARAMIL2DEC_API const char *taramil2dec_stream_title(taramil2dec *dec, uint64_t *changes);

/* Closes the decoder and frees all it holds. Null is ignored. */
TARAMIL2DEC_API void taramil2dec_close(taramil2dec *dec);

/* What the stream is. */
typedef struct taramil2dec_info {
    int layer;            /* 1, 2 or 3 */
    int version;          /* 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5 */
    int sample_rate;      /* Hz, of the first frame (see taramil2dec_get_format) */
    int channels;         /* of the first frame: 1 or 2 */
    int output_channels;  /* in every read: 2, or 1 with TARAMIL2DEC_NATIVE_CHANNELS */
    int mode;             /* 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel */
    int bitrate;          /* bit/s, of the first frame */
    int average_bitrate;  /* bit/s over the whole stream (its frames' bytes over its time) */
    int vbr;              /* 1 when the bitrate changes from frame to frame */
    int has_crc;          /* 1 when the first frame carries a CRC word */
    int rate_changes;     /* 1 when frames of another sampling rate follow */
    uint64_t frames;      /* audio frames in the stream (a Xing/Info/VBRI frame not counted) */
    /* The exact length: sample frames the reads give from the start to the end, after
       the encoder delay and padding are left out (with gapless on and a LAME tag). When
       the rate changes, each part counts its own samples at its own rate. */
    uint64_t length;
    /* The stream's own figures from its LAME tag, in sample frames, or -1 when it has
       none: the silence the encoder put in front and after the sound. */
    int encoder_delay;
    int encoder_padding;
    int gapless;          /* 1 when the output leaves the delay and padding out */
    /* The header frame in front: 0 none, 1 Xing, 2 Info, 3 VBRI. */
    int header_frame;
    /* The audio frames it announces (0 when it gives no count). */
    uint64_t header_frame_frames;
    int min_bitrate;      /* bit/s, the lowest and highest of all frames */
    int max_bitrate;
    /* The tags the stream carries (1 or 0), whether or not they hold text. */
    int has_id3v2;        /* in front */
    int has_ape;
    int has_id3v1;
    int has_appended_id3v2;  /* an ID3v2 tag at the end */
    /* 1 for a stream without end (taramil2dec_open_stream): its length is unknown, and
       frames, length, the bitrates and the tags at the end are those of its first frame
       or 0; else 0. */
    int length_unknown;
    int reserved[7];      /* 0; room for figures of later versions */
} taramil2dec_info;

/**
 * Tells what the stream is.
 *
 * The first call reads through all the frames (without decoding them) to count them;
 * later calls cost nothing (taramil2dec_get_format tells the rate and channels without
 * that). For a stream without end (taramil2dec_open_stream) nothing is read: the figures
 * are the first frame's, with length_unknown set.
 *
 * @param dec   the decoder.
 * @param info  filled with the figures.
 * @return TARAMIL2DEC_OK, or TARAMIL2DEC_ERR_BAD_ARGUMENT (a null pointer),
 *         _UNREADABLE (the source failed on the way), _OUT_OF_MEMORY.
 */
TARAMIL2DEC_API int taramil2dec_get_info(taramil2dec *dec, taramil2dec_info *info);

/**
 * Tells the format of the samples the reads give now.
 *
 * Known from the open on without reading further. The rate is the first frame's until a
 * read reports TARAMIL2DEC_FORMAT_CHANGED, then the new one's (after a seek, the rate of
 * the part the position lies in, once the first read after it has reported the change).
 * The output channels never change: 2, or 1 for a one-channel stream opened with
 * TARAMIL2DEC_NATIVE_CHANNELS (see there).
 *
 * @param dec          the decoder.
 * @param sample_rate  the sampling rate in Hz; may be null.
 * @param channels     the output channels of every read; may be null.
 * @return TARAMIL2DEC_OK, or TARAMIL2DEC_ERR_BAD_ARGUMENT for a null decoder.
 */
TARAMIL2DEC_API int taramil2dec_get_format(const taramil2dec *dec, int *sample_rate, int *channels);

/* Tags, as text. `source` is "ID3v1", "ID3v2" or "APE"; `key` the field's name in its
   tag: "title", "artist", "album", "year", "comment", "track" and "genre" (a number) for
   ID3v1, the four-letter frame name for ID3v2 text frames ("TIT2", "TPE1", ...; TXXX
   frames as "TXXX:description"), the item's key for APE text items. `value` is UTF-8,
   zero-terminated (values of a frame with several are joined by "/"). All three stay
   valid until the decoder is closed. Fields come in the order ID3v2, APE, ID3v1. */
TARAMIL2DEC_API int taramil2dec_tag_count(taramil2dec *dec);
/* The tag field at `index` (0 .. count - 1); _BAD_ARGUMENT for an index out of range. */
TARAMIL2DEC_API int taramil2dec_tag(taramil2dec *dec, int index, const char **source,
                                    const char **key, const char **value);
/* The first value of `key` from any source (ID3v2 names and ID3v1 names both work), or
   null when there is none. */
TARAMIL2DEC_API const char *taramil2dec_tag_value(taramil2dec *dec, const char *key);

/**
 * Reads up to `max_frames` sample frames of interleaved 16-bit PCM (native byte order).
 *
 * A program reads on while a read gives samples: TARAMIL2DEC_ERR_TRUNCATED and
 * TARAMIL2DEC_ERR_DAMAGED come with the stream's last samples (write *frames_read of
 * them before stopping), and TARAMIL2DEC_FORMAT_CHANGED with none (the read before gave
 * the last samples at the old rate).
 *
 * @param dec          the decoder.
 * @param pcm          room for max_frames * output_channels samples.
 * @param max_frames   sample frames wanted.
 * @param frames_read  set to the sample frames given: fewer than asked only at the end
 *                     of the stream or where its sampling rate changes, 0 once it has
 *                     ended.
 * @return TARAMIL2DEC_OK; TARAMIL2DEC_FORMAT_CHANGED (not a failure: see there);
 *         TARAMIL2DEC_ERR_TRUNCATED or _DAMAGED, once, by the read that reaches the end;
 *         _UNREADABLE (the source failed: the sound before the failure has been given, the
 *         next read goes on after it); _OUT_OF_MEMORY; _BAD_ARGUMENT (a null decoder or
 *         frames_read, or a null pcm with max_frames above 0).
 */
TARAMIL2DEC_API int taramil2dec_read_s16(taramil2dec *dec, int16_t *pcm, size_t max_frames,
                                         size_t *frames_read);
/**
 * Reads up to `max_frames` sample frames of interleaved float PCM into `pcm`, as
 * taramil2dec_read_s16 reads 16-bit ones (the same counts, codes and positions; the two
 * may be mixed on one decoder).
 *
 * The samples are the synthesis's own values, before any rounding or clipping, scaled so
 * that 1.0 is full scale (the 16-bit sample 32768): finer than 16 bits, and beyond
 * [-1, 1) where the stream is louder than full scale (nothing is clipped: scale or limit
 * them before converting to a format that clips).
 *
 * @param dec          the decoder.
 * @param pcm          room for max_frames * output_channels floats.
 * @param max_frames   sample frames wanted.
 * @param frames_read  set to the sample frames given (see taramil2dec_read_s16).
 * @return TARAMIL2DEC_OK, TARAMIL2DEC_FORMAT_CHANGED, or an error as for
 *         taramil2dec_read_s16: _BAD_ARGUMENT, _UNREADABLE, _TRUNCATED, _DAMAGED,
 *         _OUT_OF_MEMORY.
 */
TARAMIL2DEC_API int taramil2dec_read_f32(taramil2dec *dec, float *pcm, size_t max_frames,
                                         size_t *frames_read);

/**
 * Puts the decoder at sample frame `position`, counted from the start of the output as
 * the reads count (each part of a stream whose sampling rate changes counts its own
 * samples at its own rate).
 *
 * The next read gives exactly the samples that reading from the start would give there.
 * The frames just before the target are decoded again (and dropped) so the decoder's state
 * is the one a continuous decoding has. The first seek may wait while the frames of the
 * stream are indexed. When the target lies in a part of another rate than the samples
 * given before, the next read reports TARAMIL2DEC_FORMAT_CHANGED first.
 *
 * @param dec       the decoder.
 * @param position  the sample frame the next read gives.
 * @return TARAMIL2DEC_OK; TARAMIL2DEC_ERR_SEEK_RANGE (at or past the end: the position is
 *         unchanged); _SEEK_FAILED (see there); _NOT_SEEKABLE (a stream without end);
 *         _UNREADABLE and _OUT_OF_MEMORY (while indexing); _BAD_ARGUMENT (a null decoder).
 */
TARAMIL2DEC_API int taramil2dec_seek(taramil2dec *dec, uint64_t position);
/* The sample frame the next read gives. */
TARAMIL2DEC_API uint64_t taramil2dec_tell(const taramil2dec *dec);

/** What damage the reads have met so far (see taramil2dec_get_damage). Counts in frames
    of the stream, bytes, and sample frames of output. */
typedef struct taramil2dec_damage {
    /** Frames read whose data could not be decoded: they gave none (or only part) of
        their sound. */
    uint64_t damaged_frames;
    /** Frames passed over where the stream lost its synchronisation (bytes that are no
        frame stood there): estimated from skipped_bytes at the length of the frame found
        after them, at least one per stretch. */
    uint64_t skipped_frames;
    /** Bytes passed over in those stretches. */
    uint64_t skipped_bytes;
    /** Sample frames of output that the damaged and skipped frames would have given. */
    uint64_t samples_left_out;
    /** 1 once the reads have reached the end and found the stream cut short (see
        TARAMIL2DEC_ERR_TRUNCATED), else 0. */
    int cut_short;
    /** 0; room for figures of later versions. */
    int reserved[7];
} taramil2dec_damage;

/**
 * Tells what damage the reads have met so far.
 *
 * The counts grow as the reads reach damaged places; each frame counts once, however
 * often a seek makes the reads pass it again, and a stretch that a seek jumped over is not
 * counted. Callable at any time, also while reading.
 *
 * @param dec     the decoder.
 * @param damage  filled with the counts.
 * @return TARAMIL2DEC_OK, or TARAMIL2DEC_ERR_BAD_ARGUMENT when either pointer is null.
 */
TARAMIL2DEC_API int taramil2dec_get_damage(const taramil2dec *dec, taramil2dec_damage *damage);

/* The volume of the samples that follow: a factor, 32768 for unity (the default), 16384
   for half, 0 for silence; at most 1048576. Errors: _BAD_ARGUMENT. */
TARAMIL2DEC_API int taramil2dec_set_volume(taramil2dec *dec, int32_t scale);
/**
 * Sets the equaliser for the frames that follow.
 *
 * @param dec    the decoder.
 * @param gains  a gain per subband (32 bands of equal width from 0 Hz to half the
 *               sampling rate): 1.0 leaves the band unchanged, 0 mutes it; each must be
 *               finite and not negative. Null turns the equaliser off (the default).
 * @return TARAMIL2DEC_OK, or TARAMIL2DEC_ERR_BAD_ARGUMENT for a null decoder or when any
 *         gain is negative, infinite or NaN: then no gain is taken and the equaliser
 *         stays as it was.
 */
TARAMIL2DEC_API int taramil2dec_set_equalizer(taramil2dec *dec, const float gains[32]);

#ifdef __cplusplus
}
#endif

#endif /* TARAMIL2_DECODER_H */
