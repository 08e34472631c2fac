// Fuzz target: the decoding library's tag reader. The bytes are a file in memory: the
// engine's layout of its tags (ID3v2 chains in front; APEv2, ID3v1 and appended ID3v2 at
// the end), then their text fields read as the library reads them at an open, and the
// parsers of one ID3v2 tag and of APEv2 items over the raw bytes. Besides "no crash and no
// undefined behaviour": every field has a source and a value, and no more fields come out
// than the bytes could hold.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoder_api/text_tags.h"
#include "fuzz_check.h"
#include "input/byte_source.h"
#include "input/tag_reader.h"

namespace {

using namespace taramil;

void CheckFields(const TextTags &tags, size_t size) {
    // Each field takes at least a key's byte and a value's byte of the input (an ID3v1
    // record gives at most 7 fields of its 128 bytes).
    FUZZ_REQUIRE(tags.Fields().size() <= size / 2 + 7);
    for (const TagField &f : tags.Fields()) {
        FUZZ_REQUIRE(std::strlen(f.source) > 0);
        FUZZ_REQUIRE(!f.value.empty());
    }
    for (const char *key : {"title", "artist", "album", "year", "track", "genre", "comment", "TXXX"})
        if (const char *value = tags.Value(key)) FUZZ_REQUIRE(std::strlen(value) > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const uint8_t kNothing = 0;
    const MemoryByteSource source({size ? data : &kNothing, size});
    const TagLayout layout = ReadTagLayout(source);
    FUZZ_REQUIRE(layout.audioEnd <= size);
    FUZZ_REQUIRE(layout.id3v2Bytes <= size || layout.noAudio);

    TextTags tags;
    FUZZ_REQUIRE(tags.Read(source, layout));
    CheckFields(tags, size);

    // The parsers on the bytes as they stand: a tag of any declared size, items of any
    // count.
    if (size > 0) {
        TextTags direct;
        direct.ParseId3v2(data, size);
        if (size >= 4) {
            const uint32_t count = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                   uint32_t(data[3]) << 24;
            direct.ParseApe(data + 4, size - 4, count);
        }
        if (size >= kId3v1Bytes) direct.ParseId3v1(data + size - kId3v1Bytes);
        CheckFields(direct, size);
    }
    return 0;
}
