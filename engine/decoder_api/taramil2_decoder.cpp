// The taramil2dec_ functions: argument checks and the C boundary around PcmDecoder.
// Nothing is thrown across it: the decoder reports memory failures as codes, and a
// std::bad_alloc that escapes it anyway becomes one here.
#include "taramil2_decoder.h"

#include <memory>
#include <new>

#include "decoder_api/pcm_decoder.h"

// Gives C callers an opaque handle that owns one decoder, and forwards their calls to it. An open
// checks its arguments, then Wrap makes the handle and a PcmDecoder factory fills it. The handle
// reaches the caller only after TARAMIL2DEC_OK, so later calls test the handle for null but not
// the decoder inside. Nothing here locks, so calls on one handle must come one at a time.
struct taramil2dec {
    std::unique_ptr<taramil::PcmDecoder> decoder;
};

namespace {

using taramil::PcmDecoder;

// A flag bit outside this set makes an open fail instead of being ignored, so a new flag must be
// added here before it can reach the decoder.
constexpr unsigned kKnownFlags =
    TARAMIL2DEC_NO_GAPLESS | TARAMIL2DEC_NATIVE_CHANNELS | TARAMIL2DEC_COPY_MEMORY | TARAMIL2DEC_ROUND_S16;

// Runs `open` on a fresh handle. `*out` is null until the open has succeeded, and the unique_ptr
// frees the handle on an error code or a throw, so a failed open leaves nothing to close.
template <typename Open>
int Wrap(taramil2dec **out, unsigned flags, Open open) {
    if (!out) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    *out = nullptr;
    if (flags & ~kKnownFlags) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    try {
        std::unique_ptr<taramil2dec> dec(new taramil2dec);
        const int code = open(dec->decoder);
        if (code != TARAMIL2DEC_OK) return code;
        *out = dec.release();
        return TARAMIL2DEC_OK;
    } catch (const std::bad_alloc &) {
        return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    }
}

// Passes the call's own code through unchanged, TARAMIL2DEC_FORMAT_CHANGED included.
template <typename Call>
int Guard(Call call) {
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return TARAMIL2DEC_ERR_OUT_OF_MEMORY;
    }
}

}  // namespace

extern "C" {

int taramil2dec_version(void) { return TARAMIL2DEC_VERSION; }

const char *taramil2dec_error_text(int code) {
    switch (code) {
    case TARAMIL2DEC_OK: return "no error";
    case TARAMIL2DEC_ERR_BAD_ARGUMENT: return "bad argument";
    case TARAMIL2DEC_ERR_NOT_FOUND: return "no such file";
    case TARAMIL2DEC_ERR_NO_ACCESS: return "permission denied";
    case TARAMIL2DEC_ERR_NOT_A_FILE: return "not a regular file";
    case TARAMIL2DEC_ERR_UNREADABLE: return "the input cannot be read";
    case TARAMIL2DEC_ERR_NO_AUDIO: return "no MPEG audio stream found";
    case TARAMIL2DEC_ERR_TRUNCATED: return "the stream is cut short";
    case TARAMIL2DEC_ERR_OUT_OF_MEMORY: return "out of memory";
    case TARAMIL2DEC_ERR_SEEK_RANGE: return "position past the end of the stream";
    case TARAMIL2DEC_ERR_SEEK_FAILED: return "the stream cannot be positioned there";
    case TARAMIL2DEC_ERR_DAMAGED: return "damaged frames in the stream were left out";
    case TARAMIL2DEC_FORMAT_CHANGED: return "the sampling rate changes here";
    case TARAMIL2DEC_ERR_NOT_SEEKABLE: return "the stream cannot seek";
    default: return "unknown error";
    }
}

int taramil2dec_open_file(const char *path, unsigned flags, taramil2dec **out) {
    // This return comes before Wrap, so it has to null `*out` itself to keep the rule that a
    // failed open leaves a null handle.
    if (!path) {
        if (out) *out = nullptr;
        return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    }
    return Wrap(out, flags, [&](std::unique_ptr<PcmDecoder> &d) { return PcmDecoder::OpenFile(path, flags, d); });
}

int taramil2dec_open_memory(const void *data, size_t size, unsigned flags, taramil2dec **out) {
    if (!data && size != 0) {
        if (out) *out = nullptr;
        return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    }
    // Null with size 0 counts as an empty input. It gets a real address, static so that it
    // outlives this call, while the size stays 0.
    static const unsigned char kNothing = 0;
    if (!data) data = &kNothing;
    return Wrap(out, flags,
                [&](std::unique_ptr<PcmDecoder> &d) { return PcmDecoder::OpenMemory(data, size, flags, d); });
}

int taramil2dec_open_callbacks(const taramil2dec_io *io, void *user, unsigned flags, taramil2dec **out) {
    if (!io || !io->read) {
        if (out) *out = nullptr;
        return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    }
    // Copied before a callback can run, so the open works from one fixed set of functions. Only
    // `read` is required here; the other members go on as given.
    const taramil2dec_io copy = *io;
    return Wrap(out, flags,
                [&](std::unique_ptr<PcmDecoder> &d) { return PcmDecoder::OpenCallbacks(copy, user, flags, d); });
}

int taramil2dec_open_stream(const taramil2dec_io *io, void *user, unsigned flags, uint32_t icy_interval,
                            taramil2dec **out) {
    if (!io || !io->read) {
        if (out) *out = nullptr;
        return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    }
    const taramil2dec_io copy = *io;
    return Wrap(out, flags, [&](std::unique_ptr<PcmDecoder> &d) {
        return PcmDecoder::OpenStream(copy, user, flags, icy_interval, d);
    });
}

// `changes` is 0 for a null handle and when memory runs out; the latter looks the same as a stream
// with no title yet.
const char *taramil2dec_stream_title(taramil2dec *dec, uint64_t *changes) {
    if (changes) *changes = 0;
    if (!dec) return nullptr;
    try {
        uint64_t count = 0;
        const char *title = dec->decoder->StreamTitle(count);
        if (changes) *changes = count;
        return title;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void taramil2dec_close(taramil2dec *dec) { delete dec; }

int taramil2dec_get_info(taramil2dec *dec, taramil2dec_info *info) {
    if (!dec || !info) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    return Guard([&] { return dec->decoder->GetInfo(*info); });
}

int taramil2dec_get_format(const taramil2dec *dec, int *sample_rate, int *channels) {
    if (!dec) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    if (sample_rate) *sample_rate = dec->decoder->SampleRate();
    if (channels) *channels = dec->decoder->OutputChannels();
    return TARAMIL2DEC_OK;
}

int taramil2dec_tag_count(taramil2dec *dec) {
    return dec ? int(dec->decoder->Tags().Fields().size()) : 0;
}

int taramil2dec_tag(taramil2dec *dec, int index, const char **source, const char **key, const char **value) {
    // The handle is tested first because the last test goes through it. With 3 fields, indexes 0
    // to 2 pass and 3 is refused.
    if (!dec || index < 0 || size_t(index) >= dec->decoder->Tags().Fields().size())
        return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    const taramil::TagField &f = dec->decoder->Tags().Fields()[size_t(index)];
    // The key and value point into the decoder's own tags, so the caller must not free them or use
    // them after the close.
    if (source) *source = f.source;
    if (key) *key = f.key.c_str();
    if (value) *value = f.value.c_str();
    return TARAMIL2DEC_OK;
}

// Case is ignored, and the first match in reading order wins: ID3v2, then APE, then ID3v1. With
// TIT2 "A" and an ID3v1 title "B", "title" gives "A"; asking for "TIT2" matches that key alone.
const char *taramil2dec_tag_value(taramil2dec *dec, const char *key) {
    if (!dec || !key) return nullptr;
    return dec->decoder->Tags().Value(key);
}

int taramil2dec_read_s16(taramil2dec *dec, int16_t *pcm, size_t max_frames, size_t *frames_read) {
    // Set before the checks, so a refused call also reports 0 frames.
    if (frames_read) *frames_read = 0;
    if (!dec || !frames_read || (!pcm && max_frames != 0)) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    // The pointer's type picks the 16-bit Read. `max_frames` counts sample frames, so 1152 of them
    // in stereo need room for 2304 values.
    return Guard([&] { return dec->decoder->Read(pcm, max_frames, *frames_read); });
}

int taramil2dec_read_f32(taramil2dec *dec, float *pcm, size_t max_frames, size_t *frames_read) {
    if (frames_read) *frames_read = 0;
    if (!dec || !frames_read || (!pcm && max_frames != 0)) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    return Guard([&] { return dec->decoder->Read(pcm, max_frames, *frames_read); });
}

// `position` counts output samples: with a front trim of 1105, position 0 is raw sample 1105.
int taramil2dec_seek(taramil2dec *dec, uint64_t position) {
    if (!dec) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    return Guard([&] { return dec->decoder->Seek(position); });
}

uint64_t taramil2dec_tell(const taramil2dec *dec) { return dec ? dec->decoder->Tell() : 0; }

int taramil2dec_get_damage(const taramil2dec *dec, taramil2dec_damage *damage) {
    if (!dec || !damage) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    dec->decoder->GetDamage(*damage);
    return TARAMIL2DEC_OK;
}

int taramil2dec_set_volume(taramil2dec *dec, int32_t scale) {
    if (!dec) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    return dec->decoder->SetVolume(scale);
}

// The 32 in the parameter is not enforced by the language, which passes a plain pointer; a null
// one goes on to SetEqualizer.
int taramil2dec_set_equalizer(taramil2dec *dec, const float gains[32]) {
    if (!dec) return TARAMIL2DEC_ERR_BAD_ARGUMENT;
    return dec->decoder->SetEqualizer(gains);
}

}  // extern "C"
