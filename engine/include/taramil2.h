/*
 * taramil2 -- MPEG-1/2 audio engine (Layers I, II and III).
 *
 * One engine per process, reached through 46 flat C functions. Every call reports
 * failure through a fixed return value and an error code kept in the engine, read and
 * cleared with MPEG_LastError(). Nothing is ever thrown across this boundary.
 *
 * Text arguments are borrowed: the engine keeps the caller's pointer (it never copies
 * the file names), so the caller keeps the text alive and unchanged while it is in use.
 *
 * Units: milliseconds for positions and lengths, Hz for rates, bytes for buffer sizes.
 *
 * Threads: every function may be called from any thread. Calls from different threads
 * run one after the other (an engine-wide lock). While a file plays, the transport calls
 * (MPEG_Pause, MPEG_Resume, MPEG_Seek, MPEG_Stop, MPEG_Close) are carried out by the
 * playback thread between two frames: the call waits for its answer, at most 2 s (only
 * a system call that hangs, such as a write to a stalled disk, takes that long), and
 * fails with ERR_Engine without one. Such a call is then withdrawn if the thread has
 * not taken it yet (it is never carried out after the caller gave up), and the play
 * state stays as it was; a stop the thread had taken is finished once the system call
 * returns, after which MPEG_GetPlayState says 2 and the next call finds the engine
 * stopped. The playback thread completes the output itself as part of a stop (a WAV
 * file's last bytes and sizes, the sound device's reset and close), so no call waits
 * for a stalled disk or device longer than its bound; MPEG_Deinit and MPEG_Init leave a
 * thread that does not answer to stop and release the engine when it can. The read-outs (MPEG_GetPosition, MPEG_GetPlayState,
 * MPEG_GetEndOfStream, MPEG_GetAudioBufferLoad, MPEG_GetSubbandFloats, MPEG_LastError)
 * and the stream information (MPEG_GetLength, MPEG_GetFrequency, MPEG_GetBitrate,
 * MPEG_GetChannels, MPEG_GetLayer) read what the engine last published and never wait,
 * neither for the thread nor behind another call. The block-played callback
 * runs on the engine's playback thread and may call the functions too: those calls do
 * not take the lock (a host's call holding it may be waiting for that very thread), and
 * MPEG_Pause, MPEG_Resume and MPEG_Seek take effect at once, before the thread goes on.
 * The functions that wait for the thread to end stay refused there with ERR_Engine:
 * MPEG_Stop, MPEG_Close (while playing), MPEG_Init and MPEG_Deinit.
 *
 * Gapless playback: while a file plays (states 3 and 4), MPEG_SetInputFilename names the
 * file to follow it (NULL withdraws the name; the pointer is borrowed like any other).
 * When the playing stream ends, the playback thread opens that file itself and goes on
 * decoding it into the same output: on the sound device its first sample follows the
 * last sample of the stream before it, with nothing between them, and the device stays
 * open; at another sampling rate the device plays out what it holds and is opened anew
 * at the new rate. A file that cannot be opened as MPEG audio is passed over: the
 * stream ends as it would without a name (MPEG_GetEndOfStream turns true while
 * MPEG_GetInputFilename still names the file that ended). The change is made known
 * when it is heard: from the next file's first sample on the device (at once for the
 * other outputs), MPEG_GetInputFilename answers the new name, MPEG_GetPosition counts
 * from 0 in the new file, and MPEG_GetLength, the stream information and MPEG_GetID3Tag
 * describe it; MPEG_GetEndOfStream turns true only when the last file has been heard to
 * its end. MPEG_Stop withdraws a name not yet taken; a seek or stop after the change is
 * decoded but before it is heard acts on the new file. A host that names nothing gets the
 * behaviour of one file at a time.
 *
 * What the sound device plays: a file whose LAME/Info tag gives the encoder's delay and
 * padding is played without them (the samples the encoder added in front of the music,
 * with the synthesis' own delay of 529 samples, and after it), so files cut from one
 * recording join without a click; MPEG_GetLength and MPEG_GetPosition then count what
 * is heard. A WAV file keeps every decoded sample, and so does a file without the tag.
 *
 * Latency: volume, equaliser and seek act on the next frame decoded; on the sound device
 * they are heard after what the queue holds ahead of it (MPEG_SetAudioBuffers blocks of
 * MPEG_SetAudioBuffersize bytes; the device's own buffer is kept no longer than a block).
 * The defaults (12 blocks of 16384 bytes) hold about 1.1 s at 44.1 kHz; a player that
 * wants its controls heard within about 0.1 s uses 3 or 4 blocks of 4096 bytes.
 *
 * Errors: each call stores its own error code; an error the playback thread meets (an
 * output that cannot be written, say) is kept apart and handed on by the next
 * MPEG_LastError that finds no error of a call before it, so polling calls between do
 * not wipe it.
 */
#ifndef TARAMIL2_H
#define TARAMIL2_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#  define TARAMIL2_CALL __stdcall
#  if defined(TARAMIL2_BUILDING) || defined(TARAMIL2_STATIC)
     /* The module definition file taramil2.def names the DLL's exports: plain names
        on 32-bit as well, where dllexport would add the decorated Name@bytes forms.
        TARAMIL2_STATIC: the program links the engine's static archive, not the DLL. */
#    define TARAMIL2_API
#  else
#    define TARAMIL2_API __declspec(dllimport)
#  endif
#else
#  define TARAMIL2_CALL
#  define TARAMIL2_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Play states, as MPEG_GetPlayState() reports them. */
enum {
    PS_None = 0,    /* the record exists but initialisation has not finished */
    PS_Ready = 1,   /* initialised, no file open */
    PS_Opened = 2,  /* a file is open, not playing */
    PS_Playing = 3,
    PS_Paused = 4
};

/* Error codes, as MPEG_LastError() reports them. */
enum {
    ERR_None = 0,
    ERR_Output = 1,           /* wave device or WAV file failure, or no output sink */
    ERR_Memory = 2,           /* allocation failure, including a sink that cannot be created */
    ERR_Engine = 3,           /* call not allowed in this state or with this argument */
    ERR_Internal = 4,         /* defined for hosts; the engine never stores it */
    ERR_Stream = 5,           /* file cannot be read, invalid header, or no open stream */
    ERR_NotInitialised = 6    /* no engine (before MPEG_Init or after MPEG_Deinit) */
};

/* Output modes (TOutmode). Only OP_WaveMapper and OP_WaveFile produce output. */
enum {
    OP_None = 0,
    OP_WaveMapper = 1,  /* the sound device */
    OP_WaveFile = 2,    /* a RIFF WAV file named by MPEG_SetWAVFilename() */
    OP_Callback = 3,
    OP_DSound = 4,
    OP_Midas = 5
};

/* Input modes (TInputMode). Only IP_MPEG opens and plays anything. */
enum {
    IP_None = 0,
    IP_MPEG = 1,
    IP_Wav = 2,
    IP_Midi = 3,
    IP_CDAudio = 4,
    IP_Midas = 5
};

/* The ID3 version 1 tag of the open file: 128 bytes, owned by the engine, read only.
   Title, artist and album read as zero-terminated texts of at most 29 characters;
   the year as a 4-character text. */
typedef struct MPEG_ID3Tag {
    char tag[3];        /* "TAG" */
    char title[30];
    char artist[30];
    char album[30];
    char year[4];
    char comment[30];
    unsigned char genre; /* not read from the file */
} MPEG_ID3Tag;

/* Called on the playback thread with a copy of the block the sound device has just
   finished (bufferSize bytes of 16-bit PCM), valid only during the call. */
typedef void (TARAMIL2_CALL *MPEG_BlockPlayedCallback)(void *block, int *bitsPerSample,
                                                        int *channels, unsigned int *frequency,
                                                        unsigned int *bufferSize);

/* Life cycle */
TARAMIL2_API bool TARAMIL2_CALL MPEG_Init(void);
TARAMIL2_API bool TARAMIL2_CALL MPEG_Deinit(void);
TARAMIL2_API int TARAMIL2_CALL MPEG_LastError(void);

/* File and tag */
TARAMIL2_API void TARAMIL2_CALL MPEG_SetInputFilename(const char *name);
TARAMIL2_API const char *TARAMIL2_CALL MPEG_GetInputFilename(void);
/* MPEG_SetWAVFilename: the file OP_WaveFile writes, created (or replaced) by MPEG_Play
 * and completed by MPEG_Stop or MPEG_Close; a play that fails leaves no file behind.
 * 16-bit PCM with an 18-byte "fmt " chunk, in one of two layouts:
 * - a plain RIFF file with a 46-byte header. Its 32-bit sizes end at 4 GiB of file
 *   (4,294,967,256 bytes of PCM, 6 h 45 min of 44.1 kHz stereo): a stream that gets
 *   there ends the file with what fits, and the play goes on with ERR_Output;
 * - for a stream whose length (counted, or estimated from its bitrate) gives 1 GiB of PCM
 *   or more: an 82-byte header with a 36-byte "JUNK" chunk before "fmt ". A file that
 *   stays within 4 GiB is a plain RIFF file whose JUNK chunk readers skip; past 4 GiB it
 *   is completed as RF64 (EBU Tech 3306; sox and ffmpeg read it): the id "RF64", that
 *   chunk rewritten as "ds64" with the 64-bit RIFF and data sizes and the sample frame
 *   count, and the 32-bit RIFF and data sizes 0xFFFFFFFF.
 * Either way the sizes are those of the whole sample frames the file holds: a write
 * that fails (a full disk) drops what could not be written, keeps everything before it,
 * and is reported as ERR_Output. */
TARAMIL2_API void TARAMIL2_CALL MPEG_SetWAVFilename(const char *name);
TARAMIL2_API const char *TARAMIL2_CALL MPEG_GetWAVFilename(void);
TARAMIL2_API int TARAMIL2_CALL MPEG_Open(void);
TARAMIL2_API int TARAMIL2_CALL MPEG_Close(void);
TARAMIL2_API const MPEG_ID3Tag *TARAMIL2_CALL MPEG_GetID3Tag(void);

/* Transport */
TARAMIL2_API int TARAMIL2_CALL MPEG_Play(void);
TARAMIL2_API int TARAMIL2_CALL MPEG_Stop(void);
TARAMIL2_API bool TARAMIL2_CALL MPEG_Pause(void);
TARAMIL2_API bool TARAMIL2_CALL MPEG_Resume(void);
/* MPEG_Seek: false for a target under one frame or past the end of the stream (error
 * ERR_None). While the frames of a long file are still being counted, a target they have
 * not reached within 150 ms lands by the average frame length measured so far, and the
 * position is put right when the count gets there; a seek that cannot land that way
 * either is refused with ERR_Engine. ERR_Stream when the file fails while the frames up
 * to the target are read. */
TARAMIL2_API bool TARAMIL2_CALL MPEG_Seek(unsigned int milliseconds);
TARAMIL2_API bool TARAMIL2_CALL MPEG_GetEndOfStream(void);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetPlayState(void);

/* Settings */
TARAMIL2_API void TARAMIL2_CALL MPEG_SetOutputMode(int mode);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetOutputMode(void);
/* The same entry point as MPEG_GetOutputMode: it answers the output mode, not the
   device (MPEG_GetAudioDevice answers the device). */
TARAMIL2_API int TARAMIL2_CALL MPEG_GetOutputDevice(void);
TARAMIL2_API void TARAMIL2_CALL MPEG_SetInputMode(int mode);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetInputMode(void);
TARAMIL2_API void TARAMIL2_CALL MPEG_SetOutputDevice(int device);
TARAMIL2_API void TARAMIL2_CALL MPEG_SetAudioDevice(int device);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetAudioDevice(void);
TARAMIL2_API void TARAMIL2_CALL MPEG_SetAudioBuffersize(unsigned int bytes);
TARAMIL2_API void TARAMIL2_CALL MPEG_SetAudioBuffers(unsigned int count);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetAudioBuffersize(void);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetAudioBuffers(void);
/* The playback thread's priority from the next MPEG_Play on, as a Windows thread
   priority (0 normal, -1/-2 below normal/lowest, 1/2 above normal/highest, -15 idle,
   15 time-critical); elsewhere the thread gets the nearest nice value. A priority the
   system refuses leaves the thread at the normal one. */
TARAMIL2_API void TARAMIL2_CALL MPEG_SetPlayPriority(int priority);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetPlayPriority(void);
TARAMIL2_API void TARAMIL2_CALL MPEG_SetScaleFactor(int factor);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetScaleFactor(void);
TARAMIL2_API void TARAMIL2_CALL MPEG_SetEqualizer(int on);
TARAMIL2_API bool TARAMIL2_CALL MPEG_GetEqualizer(void);
TARAMIL2_API void TARAMIL2_CALL MPEG_SetEqualizerValue(int band, int value);
TARAMIL2_API float TARAMIL2_CALL MPEG_GetEqualizerValue(int band);
TARAMIL2_API void TARAMIL2_CALL MPEG_SetCallback(int kind, int enable,
                                                 MPEG_BlockPlayedCallback callback);

/* Stream information */
TARAMIL2_API int TARAMIL2_CALL MPEG_GetFrequency(void);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetBitrate(void);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetChannels(void);  /* channel mode 0..3, not a count */
TARAMIL2_API int TARAMIL2_CALL MPEG_GetLayer(void);
/* MPEG_GetLength: milliseconds. An estimate until the index of the frames is complete:
 * the frames counted so far plus the rest of the file (its sparse holes left out) at the
 * average frame length measured so far (a Xing or VBRI count when the file has one).
 * Exact once the count completes, which a long file reaches shortly after MPEG_Open, on
 * a thread of its own. */
TARAMIL2_API int TARAMIL2_CALL MPEG_GetLength(void);
TARAMIL2_API int TARAMIL2_CALL MPEG_GetPosition(void);

/* Read-outs during playback */
TARAMIL2_API int TARAMIL2_CALL MPEG_GetAudioBufferLoad(void);
TARAMIL2_API float TARAMIL2_CALL MPEG_GetSubbandFloats(int index);

#ifdef __cplusplus
}
#endif

#endif /* TARAMIL2_H */
