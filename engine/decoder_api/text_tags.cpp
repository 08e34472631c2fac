#include "decoder_api/text_tags.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

namespace taramil {

namespace {

// Bytes read for text, so that no tag, however large it says it is, makes an open slow:
// a tag of at most kWholeTagBytes is read whole and parsed in memory; a larger one (mostly
// pictures, or damaged) is walked frame by frame (item by item), reading only the headers
// and the values of text frames of at most kMostValueBytes, and at most kMostEntries
// frames of it. Of a chain of ID3v2 tags in front, the first kMostTextTags are read, and
// of all tags together at most kTagBytesBudget bytes: real files have their text in the
// first tag or few (a tagger that adds a tag on every save leaves a few hundred); the rest
// of a longer chain is skipped unread, as the frame reader skips it.
constexpr uint32_t kWholeTagBytes = 1u << 20;
constexpr uint32_t kMostValueBytes = 256u << 10;
constexpr uint32_t kMostEntries = 4096;
constexpr uint32_t kMostTextTags = 256;
constexpr uint64_t kTagBytesBudget = 4u << 20;
constexpr size_t kId3v2HeaderBytes = 10;
constexpr size_t kApeFooterBytes = 32;

uint32_t SyncSafe(const uint8_t *b) {
    return (uint32_t(b[0] & 0x7F) << 21) | (uint32_t(b[1] & 0x7F) << 14) | (uint32_t(b[2] & 0x7F) << 7) |
           uint32_t(b[3] & 0x7F);
}
uint32_t Be32(const uint8_t *b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}
uint32_t Le32(const uint8_t *b) {
    return (uint32_t(b[3]) << 24) | (uint32_t(b[2]) << 16) | (uint32_t(b[1]) << 8) | b[0];
}

void AppendUtf8(std::string &to, uint32_t c) {
    if (c < 0x80) {
        to += char(c);
    } else if (c < 0x800) {
        to += char(0xC0 | (c >> 6));
        to += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        to += char(0xE0 | (c >> 12));
        to += char(0x80 | ((c >> 6) & 0x3F));
        to += char(0x80 | (c & 0x3F));
    } else {
        to += char(0xF0 | (c >> 18));
        to += char(0x80 | ((c >> 12) & 0x3F));
        to += char(0x80 | ((c >> 6) & 0x3F));
        to += char(0x80 | (c & 0x3F));
    }
}

// An ID3v2 text in encoding `encoding` (0 Latin-1, 1 UTF-16 with a byte-order mark,
// 2 UTF-16 big-endian, 3 UTF-8) as UTF-8; the zero characters between several values
// become "/", those at the end are dropped.
std::string DecodeText(int encoding, const uint8_t *p, size_t n) {
    std::string out;
    if (encoding == 1 || encoding == 2) {
        bool bigEndian = encoding == 2;
        size_t i = 0;
        uint32_t pendingHigh = 0;
        while (i + 1 < n) {
            uint32_t u = bigEndian ? (uint32_t(p[i]) << 8) | p[i + 1] : (uint32_t(p[i + 1]) << 8) | p[i];
            i += 2;
            if (u == 0xFEFF) continue;  // a byte-order mark (each value has its own)
            if (u == 0xFFFE) {
                bigEndian = !bigEndian;
                continue;
            }
            if (u >= 0xD800 && u < 0xDC00) {
                pendingHigh = u;
                continue;
            }
            if (u >= 0xDC00 && u < 0xE000) {
                if (pendingHigh) AppendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (u - 0xDC00));
                pendingHigh = 0;
                continue;
            }
            pendingHigh = 0;
            if (u == 0) {
                out += '/';
                if (encoding == 1) bigEndian = false;
                continue;
            }
            AppendUtf8(out, u);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            if (p[i] == 0) {
                out += '/';
            } else if (encoding == 3) {
                out += char(p[i]);
            } else {
                AppendUtf8(out, p[i]);
            }
        }
    }
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

// Undoes the unsynchronisation: every 0xFF 0x00 back to 0xFF.
std::vector<uint8_t> Resynchronised(const uint8_t *p, size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(p[i]);
        if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0) ++i;
    }
    return out;
}

struct Alias {
    const char *name;
    const char *others[4];
};
// The ID3v1 names and what the other tags call the same field.
const Alias kAliases[] = {
    {"title", {"TIT2", "TT2", "Title", nullptr}},
    {"artist", {"TPE1", "TP1", "Artist", nullptr}},
    {"album", {"TALB", "TAL", "Album", nullptr}},
    {"year", {"TDRC", "TYER", "TYE", "Year"}},
    {"track", {"TRCK", "TRK", "Track", nullptr}},
    {"genre", {"TCON", "TCO", "Genre", nullptr}},
    {"comment", {"Comment", nullptr, nullptr, nullptr}},
};

}  // namespace

void TextTags::Add(const char *source, std::string key, std::string value) {
    if (value.empty()) return;
    m_fields.push_back(TagField{source, std::move(key), std::move(value)});
}

void TextTags::ParseId3v2(const uint8_t *tag, size_t size) {
    if (size < kId3v2HeaderBytes || std::memcmp(tag, "ID3", 3) != 0) return;
    const int version = tag[3];
    if (version < 2 || version > 4) return;
    const uint8_t flags = tag[5];
    size = std::min<size_t>(size, kId3v2HeaderBytes + SyncSafe(tag + 6));
    std::vector<uint8_t> body(tag + kId3v2HeaderBytes, tag + size);
    // Version 2.4 marks unsynchronisation frame by frame; earlier versions tag-wide.
    if ((flags & 0x80) && version < 4) body = Resynchronised(body.data(), body.size());
    size_t at = 0;
    if ((flags & 0x40) && version >= 3 && body.size() >= 4) {
        const uint32_t extended = version == 3 ? Be32(body.data()) + 4 : SyncSafe(body.data());
        at = extended;
    }
    const size_t idBytes = version == 2 ? 3 : 4;
    const size_t headerBytes = version == 2 ? 6 : 10;
    while (at + headerBytes <= body.size()) {
        const uint8_t *h = body.data() + at;
        if (h[0] == 0) break;  // padding
        const std::string id(reinterpret_cast<const char *>(h), idBytes);
        uint32_t length = version == 2 ? (uint32_t(h[3]) << 16) | (uint32_t(h[4]) << 8) | h[5]
                          : version == 3 ? Be32(h + 4)
                                         : SyncSafe(h + 4);
        at += headerBytes;
        if (length > body.size() - at) break;
        const uint8_t *data = body.data() + at;
        at += length;
        if (id[0] != 'T') continue;
        std::vector<uint8_t> unsynced;
        if (version >= 3) {
            const uint8_t format = h[9];
            const bool packed = version == 3 ? (format & 0xC0) != 0 : (format & 0x0C) != 0;
            if (packed) continue;  // compressed or encrypted: not read
            if (version == 4 && (format & 0x02)) {
                unsynced = Resynchronised(data, length);
                data = unsynced.data();
                length = uint32_t(unsynced.size());
            }
            if (version == 4 && (format & 0x01)) {  // a data length in front
                if (length < 4) continue;
                data += 4;
                length -= 4;
            }
        }
        if (length < 1) continue;
        std::string text = DecodeText(data[0], data + 1, length - 1);
        std::string key = id;
        if (id == "TXXX" || id == "TXX") {
            // A description, then the value.
            const size_t slash = text.find('/');
            key += ":" + text.substr(0, slash);
            text = slash == std::string::npos ? std::string() : text.substr(slash + 1);
        }
        Add("ID3v2", std::move(key), std::move(text));
    }
}

void TextTags::ParseApe(const uint8_t *items, size_t size, uint32_t count) {
    size_t at = 0;
    for (uint32_t i = 0; i < count && at + 8 < size; ++i) {
        const uint32_t length = Le32(items + at);
        const uint32_t flags = Le32(items + at + 4);
        at += 8;
        const auto *keyStart = reinterpret_cast<const char *>(items + at);
        const size_t keyLength = strnlen(keyStart, size - at);
        if (at + keyLength >= size) return;
        std::string key(keyStart, keyLength);
        at += keyLength + 1;
        if (length > size - at) return;
        // Text items only (kind 0 in bits 1..2): not binary data or links.
        if (((flags >> 1) & 3) == 0) Add("APE", key, DecodeText(3, items + at, length));
        at += length;
    }
}

void TextTags::ParseId3v1(const uint8_t *record) {
    auto field = [&](size_t from, size_t width) {
        std::string text(reinterpret_cast<const char *>(record + from),
                         strnlen(reinterpret_cast<const char *>(record + from), width));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return DecodeText(0, reinterpret_cast<const uint8_t *>(text.data()), text.size());
    };
    Add("ID3v1", "title", field(3, 30));
    Add("ID3v1", "artist", field(33, 30));
    Add("ID3v1", "album", field(63, 30));
    Add("ID3v1", "year", field(93, 4));
    // ID3v1.1: a zero in byte 125 and a track number in byte 126.
    const bool track = record[125] == 0 && record[126] != 0;
    Add("ID3v1", "comment", field(97, track ? 28 : 30));
    if (track) Add("ID3v1", "track", std::to_string(record[126]));
    if (record[127] != 0 && record[127] != 255) Add("ID3v1", "genre", std::to_string(record[127]));
}

void TextTags::WalkId3v2(const ByteSource &source, uint64_t at, uint64_t end, uint64_t &budget) {
    uint8_t header[kId3v2HeaderBytes];
    if (source.ReadAt(at, header, kId3v2HeaderBytes) != int64_t(kId3v2HeaderBytes)) return;
    const int version = header[3];
    const uint8_t flags = header[5];
    // Tag-wide unsynchronisation (before version 2.4) hides where the frames start: the
    // tag's first bytes are read whole instead.
    if (version < 2 || version > 4 || ((flags & 0x80) && version < 4)) {
        const uint64_t wanted = std::min<uint64_t>({end - at, kWholeTagBytes, budget});
        std::vector<uint8_t> tag(static_cast<size_t>(wanted));
        const int64_t got = source.ReadAt(at, tag.data(), uint32_t(wanted));
        if (got > 0) ParseId3v2(tag.data(), size_t(got));
        budget -= std::min<uint64_t>(budget, wanted);
        return;
    }
    // The text frames are gathered, headers and all, into a small tag of their own behind
    // a copy of the header (without the extended header) and parsed as any tag.
    std::vector<uint8_t> texts(header, header + kId3v2HeaderBytes);
    texts[5] = uint8_t(flags & ~0x50);
    uint64_t pos = at + kId3v2HeaderBytes;
    if ((flags & 0x40) && version >= 3) {
        uint8_t extended[4];
        if (source.ReadAt(pos, extended, 4) != 4) return;
        pos += version == 3 ? uint64_t(Be32(extended)) + 4 : SyncSafe(extended);
    }
    const size_t headerBytes = version == 2 ? 6 : 10;
    for (uint32_t n = 0; n < kMostEntries && pos + headerBytes <= end; ++n) {
        uint8_t h[10];
        if (source.ReadAt(pos, h, uint32_t(headerBytes)) != int64_t(headerBytes) || h[0] == 0) break;
        const uint32_t length = version == 2 ? (uint32_t(h[3]) << 16) | (uint32_t(h[4]) << 8) | h[5]
                                : version == 3 ? Be32(h + 4)
                                               : SyncSafe(h + 4);
        pos += headerBytes;
        if (length > end - pos) break;
        if (h[0] == 'T' && length <= kMostValueBytes && length + headerBytes <= budget) {
            const size_t from = texts.size();
            texts.resize(from + headerBytes + length);
            std::memcpy(texts.data() + from, h, headerBytes);
            if (source.ReadAt(pos, texts.data() + from + headerBytes, length) != int64_t(length)) {
                texts.resize(from);
                break;
            }
            budget -= length + headerBytes;
        }
        pos += length;
    }
    const uint32_t body = uint32_t(texts.size() - kId3v2HeaderBytes);
    texts[6] = uint8_t((body >> 21) & 0x7F);
    texts[7] = uint8_t((body >> 14) & 0x7F);
    texts[8] = uint8_t((body >> 7) & 0x7F);
    texts[9] = uint8_t(body & 0x7F);
    ParseId3v2(texts.data(), texts.size());
}

void TextTags::WalkApe(const ByteSource &source, uint64_t at, uint64_t end, uint32_t count, uint64_t &budget) {
    for (uint32_t i = 0; i < count && i < kMostEntries && at + 9 <= end; ++i) {
        // The value's length and flags, then the key (at most 255 bytes and its zero).
        uint8_t head[8 + 256];
        const uint32_t wanted = uint32_t(std::min<uint64_t>(sizeof head, end - at));
        if (source.ReadAt(at, head, wanted) != int64_t(wanted)) return;
        const uint32_t length = Le32(head);
        const uint32_t flags = Le32(head + 4);
        const auto *keyStart = reinterpret_cast<const char *>(head + 8);
        const size_t keyLength = strnlen(keyStart, wanted - 8);
        if (keyLength == wanted - 8) return;  // no end to the key
        at += 8 + keyLength + 1;
        if (length > end - at) return;
        if (((flags >> 1) & 3) == 0 && length <= kMostValueBytes && length <= budget) {
            std::vector<uint8_t> value(length);
            if (length > 0 && source.ReadAt(at, value.data(), length) != int64_t(length)) return;
            budget -= length;
            Add("APE", std::string(keyStart, keyLength), DecodeText(3, value.data(), value.size()));
        }
        at += length;
    }
}

bool TextTags::Read(const ByteSource &source, const TagLayout &layout) {
    try {
        const uint64_t size = source.Size();
        uint64_t budget = kTagBytesBudget;
        // ID3v2 tags in front, one after the other. The layout has walked the whole chain
        // already; here only the first tags are read for their text.
        const uint64_t front = std::min(layout.id3v2Bytes, size);
        uint64_t at = 0;
        for (uint32_t visited = 0; visited < kMostTextTags && budget > 0 && at + kId3v2HeaderBytes <= front;
             ++visited) {
            uint8_t header[kId3v2HeaderBytes];
            if (source.ReadAt(at, header, kId3v2HeaderBytes) != int64_t(kId3v2HeaderBytes) ||
                std::memcmp(header, "ID3", 3) != 0)
                break;
            const uint32_t body = SyncSafe(header + 6);
            const uint64_t bytes = kId3v2HeaderBytes + body + ((header[3] >= 4 && (header[5] & 0x10)) ? 10 : 0);
            // A tag that claims more than the source holds is read as far as it goes.
            const uint64_t tagEnd = std::min(at + kId3v2HeaderBytes + body, front);
            if (body == 0) {
                // An empty tag (a header and nothing, as a tagger that cleared it leaves).
            } else if (tagEnd - at <= kWholeTagBytes && tagEnd - at <= budget) {
                std::vector<uint8_t> tag(static_cast<size_t>(tagEnd - at));
                const int64_t got = source.ReadAt(at, tag.data(), uint32_t(tag.size()));
                if (got > 0) ParseId3v2(tag.data(), size_t(got));
                budget -= tag.size();
            } else {
                WalkId3v2(source, at, tagEnd, budget);
            }
            at += bytes;
        }
        // An APEv2 tag: its footer stands just before the ID3v1 tag, or at the end.
        if (layout.apeBytes >= kApeFooterBytes) {
            for (const uint64_t end : {size - (layout.hasId3v1 && size >= kId3v1Bytes ? kId3v1Bytes : 0), size}) {
                uint8_t footer[kApeFooterBytes];
                if (end < kApeFooterBytes ||
                    source.ReadAt(end - kApeFooterBytes, footer, kApeFooterBytes) != int64_t(kApeFooterBytes) ||
                    std::memcmp(footer, "APETAGEX", 8) != 0)
                    continue;
                const uint32_t tagBytes = Le32(footer + 12);  // items and footer
                const uint32_t count = Le32(footer + 16);
                // A tag of its footer alone (32 bytes) holds no items: nothing to read.
                if (tagBytes > kApeFooterBytes && tagBytes <= end) {
                    const uint64_t itemsStart = end - tagBytes;
                    const uint64_t itemsEnd = end - kApeFooterBytes;
                    if (itemsEnd - itemsStart <= kWholeTagBytes) {
                        std::vector<uint8_t> items(static_cast<size_t>(itemsEnd - itemsStart));
                        const int64_t got = source.ReadAt(itemsStart, items.data(), uint32_t(items.size()));
                        if (got == int64_t(items.size())) ParseApe(items.data(), items.size(), count);
                    } else {
                        WalkApe(source, itemsStart, itemsEnd, count, budget);
                    }
                }
                break;
            }
        }
        if (layout.hasId3v1) {
            // The record as the file holds it (the layout's copy has its fields ended
            // for the engine's readers, and no genre).
            uint8_t record[kId3v1Bytes];
            const uint64_t size = source.Size();
            if (size >= kId3v1Bytes && source.ReadAt(size - kId3v1Bytes, record, kId3v1Bytes) == int64_t(kId3v1Bytes) &&
                std::memcmp(record, "TAG", 3) == 0)
                ParseId3v1(record);
            else
                ParseId3v1(layout.id3v1);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

const char *TextTags::Value(const char *key) const {
    const Alias *alias = nullptr;
    for (const Alias &a : kAliases)
        if (strcasecmp(a.name, key) == 0) alias = &a;
    for (const TagField &f : m_fields) {
        if (strcasecmp(f.key.c_str(), key) == 0) return f.value.c_str();
        if (alias)
            for (const char *other : alias->others)
                if (other && strcasecmp(f.key.c_str(), other) == 0) return f.value.c_str();
    }
    return nullptr;
}

}  // namespace taramil
