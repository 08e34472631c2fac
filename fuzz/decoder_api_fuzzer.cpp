// Fuzz target: the decoding library (taramil2_decoder.h) over a file in memory, as a
// program uses it: the open with flags, the tags, the figures, reads in pieces of
// different sizes as 16-bit or float samples, and seeks to positions taken from the
// input, each followed by reading on. Besides "no crash": no read gives more than asked,
// a seek lands where asked, and a decoding from the start gives at most the length the
// figures tell.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "taramil2_decoder.h"

namespace {

// FNV-1a: the input's own number, for the choices that must not take bytes of the file.
uint32_t Hash(std::span<const uint8_t> bytes) {
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

uint32_t Next(uint32_t &state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Reads to the end (or `most` sample frames); the sample frames given.
uint64_t ReadOn(taramil2dec *dec, uint32_t &state, int channels, uint64_t most) {
    std::vector<int16_t> pcm(2 * 1500);
    std::vector<float> floats(2 * 1500);
    uint64_t total = 0;
    while (total < most) {
        const size_t asked = 1 + Next(state) % 1500;
        size_t got = 0;
        const bool asFloat = Next(state) & 1;
        const int code = asFloat ? taramil2dec_read_f32(dec, floats.data(), asked, &got)
                                 : taramil2dec_read_s16(dec, pcm.data(), asked, &got);
        FUZZ_REQUIRE(got <= asked);
        if (code == TARAMIL2DEC_FORMAT_CHANGED) {
            // No samples with it, and the format it tells is one a stream can have.
            int rate = 0;
            FUZZ_REQUIRE(got == 0 && taramil2dec_get_format(dec, &rate, nullptr) == TARAMIL2DEC_OK);
            FUZZ_REQUIRE(rate >= 8000 && rate <= 48000);
            continue;
        }
        FUZZ_REQUIRE(code == TARAMIL2DEC_OK || code == TARAMIL2DEC_ERR_TRUNCATED ||
                     code == TARAMIL2DEC_ERR_DAMAGED || code == TARAMIL2DEC_ERR_OUT_OF_MEMORY);
        // Floats are unclipped, but never NaN.
        for (size_t i = 0; asFloat && i < got * size_t(channels); ++i) FUZZ_REQUIRE(floats[i] == floats[i]);
        total += got;
        if (got == 0) break;
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    uint32_t state = Hash({data, size});
    const unsigned flags = Next(state) & (TARAMIL2DEC_NO_GAPLESS | TARAMIL2DEC_NATIVE_CHANNELS | TARAMIL2DEC_ROUND_S16);
    taramil2dec *dec = nullptr;
    const int code = taramil2dec_open_memory(size ? data : nullptr, size, flags, &dec);
    FUZZ_REQUIRE((code == TARAMIL2DEC_OK) == (dec != nullptr));
    if (!dec) {
        FUZZ_REQUIRE(code == TARAMIL2DEC_ERR_NO_AUDIO || code == TARAMIL2DEC_ERR_OUT_OF_MEMORY);
        return 0;
    }
    for (int i = 0; i < taramil2dec_tag_count(dec); ++i) {
        const char *source = nullptr, *key = nullptr, *value = nullptr;
        FUZZ_REQUIRE(taramil2dec_tag(dec, i, &source, &key, &value) == TARAMIL2DEC_OK);
        FUZZ_REQUIRE(std::strlen(source) > 0 && std::strlen(value) > 0);
        (void)std::strlen(key);
    }
    (void)taramil2dec_tag_value(dec, "title");
    int rate = 0, channels = 0;
    FUZZ_REQUIRE(taramil2dec_get_format(dec, &rate, &channels) == TARAMIL2DEC_OK);
    FUZZ_REQUIRE(rate >= 8000 && rate <= 48000 && (channels == 1 || channels == 2));
    taramil2dec_info info{};
    if (taramil2dec_get_info(dec, &info) != TARAMIL2DEC_OK) {
        taramil2dec_close(dec);
        return 0;
    }
    FUZZ_REQUIRE(info.output_channels == channels && info.frames > 0);

    const uint64_t fromStart = ReadOn(dec, state, channels, UINT64_MAX);
    FUZZ_REQUIRE(fromStart <= info.length);
    taramil2dec_damage damage{};
    FUZZ_REQUIRE(taramil2dec_get_damage(dec, &damage) == TARAMIL2DEC_OK);
    FUZZ_REQUIRE(damage.skipped_bytes == 0 || damage.skipped_frames > 0);
    for (int k = 0; k < 3 && info.length > 0; ++k) {
        const uint64_t position = Next(state) % (info.length + 2);
        const int sought = taramil2dec_seek(dec, position);
        if (position >= info.length) {
            FUZZ_REQUIRE(sought == TARAMIL2DEC_ERR_SEEK_RANGE);
            continue;
        }
        FUZZ_REQUIRE(sought == TARAMIL2DEC_OK || sought == TARAMIL2DEC_ERR_SEEK_FAILED);
        if (sought == TARAMIL2DEC_OK) FUZZ_REQUIRE(taramil2dec_tell(dec) == position);
        ReadOn(dec, state, channels, 1 + Next(state) % 5000);
    }
    taramil2dec_close(dec);
    return 0;
}
