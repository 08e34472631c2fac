// The text fields of a stream's tags, as UTF-8: the text frames of the ID3v2 tags in
// front, the text items of an APEv2 tag at the end and the fields of an ID3v1 tag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/byte_source.h"
#include "input/tag_reader.h"

namespace taramil {

struct TagField {
    const char *source = "";  // "ID3v2", "APE" or "ID3v1" (static text)
    std::string key;
    std::string value;
};

class TextTags {
public:
    // Reads the tags `layout` found in `source`. False only when memory runs out. A
    // damaged tag gives the fields read before the damage. The bytes read are bounded
    // (a few MB) whatever the tags claim.
    bool Read(const ByteSource &source, const TagLayout &layout);

    const std::vector<TagField> &Fields() const { return m_fields; }
    // The first value of `key` (case ignored); the ID3v1 names also find the ID3v2
    // frames and APE items of the same meaning. Null when there is none.
    const char *Value(const char *key) const;

    // Parsers, exposed for the tests: each appends the fields of one tag.
    void ParseId3v2(const uint8_t *tag, size_t size);
    void ParseApe(const uint8_t *items, size_t size, uint32_t count);
    void ParseId3v1(const uint8_t *record);

private:
    // The text frames of the large ID3v2 tag at `at` (up to `end`), read frame by frame.
    void WalkId3v2(const ByteSource &source, uint64_t at, uint64_t end, uint64_t &budget);
    // The text items of a large APEv2 tag whose `count` items lie from `at` to `end`.
    void WalkApe(const ByteSource &source, uint64_t at, uint64_t end, uint32_t count, uint64_t &budget);
    void Add(const char *source, std::string key, std::string value);
    std::vector<TagField> m_fields;
};

}  // namespace taramil
