// Files whose tags are built to hurt: an APEv2 footer of every small size, long chains of
// empty ID3v2 tags and chains of huge ones in front of the audio, on sources of up to
// 2 GB. The open must give the stream's sound unchanged, and read a bounded number of
// bytes (counted through the program's read function) however long the chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "decoder_api_support.h"

namespace {

using namespace decoder_api_test;

// 20 frames of Layer I, a square wave in every other one.
fixture::Bytes Stream() {
    const fixture::FrameParams params{3, 1, 10, 0, 0, 0, 0, false};
    fixture::Bytes out;
    for (int i = 0; i < 20; ++i)
        fixture::Append(out, i % 2 ? fixture::Frame(params) : fixture::LoudLayer1Frame(params));
    return out;
}

// An APEv2 footer claiming `tagBytes` (items and footer) with `count` items.
fixture::Bytes ApeFooter(uint32_t tagBytes, uint32_t count, uint32_t flags = 0) {
    fixture::Bytes f = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    f.resize(32, 0);
    fixture::PutLe32(f, 8, 2000);
    fixture::PutLe32(f, 12, tagBytes);
    fixture::PutLe32(f, 16, count);
    fixture::PutLe32(f, 20, flags);
    return f;
}

TEST(DecoderApiHostileTags, ApeFootersOfAnySizeOpenAndDecodeTheStream) {
    const Decoded bare = DecodeMemory(Stream());
    ASSERT_EQ(bare.code, TARAMIL2DEC_OK);
    const struct {
        const char *what;
        uint32_t tagBytes, count, flags;
        bool id3v1After;
    } cases[] = {
        {"footer alone (32 bytes)", 32, 5, 0, false},
        {"footer alone before ID3v1", 32, 5, 0, true},
        {"one byte of items", 33, 1, 0, false},
        {"smaller than a footer", 7, 1, 0, false},
        {"zero", 0, 0, 0, false},
        {"larger than the file", 0xFFFFFFFFu, 0xFFFFFFFFu, 0x80000000u, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fixture::Bytes bytes = Stream();
        fixture::Append(bytes, ApeFooter(c.tagBytes, c.count, c.flags));
        if (c.id3v1After) fixture::Append(bytes, fixture::Id3v1("Kept"));
        const Decoded d = DecodeMemory(bytes);
        EXPECT_EQ(d.code, TARAMIL2DEC_OK);
        EXPECT_TRUE(d.pcm == bare.pcm);
    }
}

// A source of `size` bytes that exists only as a function of the offset: a chain of
// ID3v2 tags from 0 (each `tagBytes` long, header included, the rest zeros), then the
// stream, then zeros to the end. It counts the bytes read.
struct VirtualFile {
    uint64_t size = 0;
    uint64_t tagBytes = 10;
    uint64_t tagsEnd = 0;  // where the stream starts
    fixture::Bytes stream;
    uint64_t position = 0;
    uint64_t bytesRead = 0;
    uint64_t reads = 0;

    uint8_t At(uint64_t offset) const {
        if (offset < tagsEnd) {
            const uint64_t in = offset % tagBytes;
            const uint32_t body = uint32_t(tagBytes - 10);
            const uint8_t header[10] = {'I', 'D', '3', 3, 0, 0, uint8_t((body >> 21) & 0x7F),
                                        uint8_t((body >> 14) & 0x7F), uint8_t((body >> 7) & 0x7F),
                                        uint8_t(body & 0x7F)};
            return in < 10 ? header[in] : 0;
        }
        const uint64_t in = offset - tagsEnd;
        return in < stream.size() ? stream[size_t(in)] : 0;
    }
};

long VirtualRead(void *user, void *to, size_t count) {
    auto *f = static_cast<VirtualFile *>(user);
    const uint64_t n = std::min<uint64_t>(count, f->size - std::min(f->size, f->position));
    auto *out = static_cast<uint8_t *>(to);
    for (uint64_t i = 0; i < n; ++i) out[i] = f->At(f->position + i);
    f->position += n;
    f->bytesRead += n;
    ++f->reads;
    return long(n);
}

int64_t VirtualSeek(void *user, int64_t offset, int whence) {
    auto *f = static_cast<VirtualFile *>(user);
    const int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(f->position) : int64_t(f->size);
    if (base + offset < 0) return -1;
    f->position = uint64_t(base + offset);
    return int64_t(f->position);
}

TEST(DecoderApiHostileTags, ChainsOfTagsInFrontAreSkippedWithBoundedReads) {
    const Decoded bare = DecodeMemory(Stream());
    ASSERT_EQ(bare.code, TARAMIL2DEC_OK);
    constexpr uint64_t kMiB = 1u << 20;
    const struct {
        const char *what;
        uint64_t tagBytes;
        uint64_t tagsEnd;
    } cases[] = {
        // 5 MB of empty tags: half a million headers.
        {"empty tags", 10, 524288 * 10},
        // Tags of 256 MB each, seven of them, on a source of 2 GB.
        {"huge tags", 256 * kMiB, 7 * 256 * kMiB},
        // Tags of 64 KB, each read for its text once.
        {"middle-sized tags", 64 * 1024, 1024 * 64 * 1024},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        VirtualFile file;
        file.tagBytes = c.tagBytes;
        file.tagsEnd = c.tagsEnd;
        file.stream = Stream();
        file.size = std::max<uint64_t>(2048 * kMiB, c.tagsEnd + file.stream.size());
        const taramil2dec_io io = {VirtualRead, VirtualSeek};
        taramil2dec *dec = nullptr;
        ASSERT_EQ(taramil2dec_open_callbacks(&io, &file, 0, &dec), TARAMIL2DEC_OK);
        // The text of the first tags, the engine's walk of the chain and the search for
        // the first frame: a few tens of MB at most, whatever the chain.
        EXPECT_LT(file.bytesRead, 40 * kMiB);
        EXPECT_LT(file.reads, 20000u);
        size_t frames = 0;
        std::vector<int16_t> pcm(bare.pcm.size());
        ASSERT_EQ(taramil2dec_read_s16(dec, pcm.data(), pcm.size() / 2, &frames), TARAMIL2DEC_OK);
        EXPECT_EQ(frames * 2, bare.pcm.size());
        EXPECT_TRUE(pcm == bare.pcm);
        taramil2dec_close(dec);
    }
}

TEST(DecoderApiHostileTags, GainsThatAreNotFiniteOrNegativeAreRefused) {
    const fixture::Bytes bytes = Stream();
    taramil2dec *dec = nullptr;
    ASSERT_EQ(taramil2dec_open_memory(bytes.data(), bytes.size(), 0, &dec), TARAMIL2DEC_OK);
    const float bad[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), -1.0f, -1e-30f};
    float gains[32];
    for (float value : bad) {
        SCOPED_TRACE(value);
        std::fill(gains, gains + 32, 1.0f);
        gains[31] = value;
        EXPECT_EQ(taramil2dec_set_equalizer(dec, gains), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    }
    std::fill(gains, gains + 32, 0.0f);
    gains[0] = -0.0f;  // a zero all the same
    gains[1] = 1000.0f;
    EXPECT_EQ(taramil2dec_set_equalizer(dec, gains), TARAMIL2DEC_OK);
    for (int32_t volume : {-1, INT32_MIN, (1 << 20) + 1})
        EXPECT_EQ(taramil2dec_set_volume(dec, volume), TARAMIL2DEC_ERR_BAD_ARGUMENT);
    taramil2dec_close(dec);
}

}  // namespace

namespace {

// An ID3v2.3 frame with `body` as it stands.
fixture::Bytes Id3Frame(const char *id, const fixture::Bytes &body) {
    fixture::Bytes f(id, id + 4);
    const uint32_t size = uint32_t(body.size());
    for (int k = 3; k >= 0; --k) f.push_back(uint8_t(size >> (8 * k)));
    f.push_back(0);
    f.push_back(0);
    fixture::Append(f, body);
    return f;
}

// An APEv2 item.
fixture::Bytes ApeItem(const std::string &key, const fixture::Bytes &value, uint32_t flags) {
    fixture::Bytes item(8, 0);
    fixture::PutLe32(item, 0, uint32_t(value.size()));
    fixture::PutLe32(item, 4, flags);
    for (char c : key) item.push_back(uint8_t(c));
    item.push_back(0);
    fixture::Append(item, value);
    return item;
}

TEST(DecoderApiHostileTags, LargeTagsGiveTheTextBehindTheirPictures) {
    // A tag of 3 MB: a picture first, then the title; an APEv2 tag of 3 MB with a binary
    // item in front of its text item.
    const fixture::Bytes picture(3u << 20, 0x5A);
    fixture::Bytes body = Id3Frame("APIC", picture);
    fixture::Append(body, Id3Frame("TIT2", {3, 'B', 'e', 'h', 'i', 'n', 'd'}));
    body.resize(body.size() + 100, 0);  // padding
    fixture::Bytes bytes = fixture::Id3v2(body, 3);
    fixture::Append(bytes, Stream());
    fixture::Bytes items = ApeItem("Cover Art (Front)", picture, 2);  // binary
    fixture::Append(items, ApeItem("Artist", {'F', 'a', 'r'}, 0));
    fixture::Bytes footer = ApeFooter(uint32_t(items.size() + 32), 2);
    fixture::Append(bytes, items);
    fixture::Append(bytes, footer);

    taramil2dec *dec = nullptr;
    ASSERT_EQ(taramil2dec_open_memory(bytes.data(), bytes.size(), 0, &dec), TARAMIL2DEC_OK);
    EXPECT_STREQ(taramil2dec_tag_value(dec, "title"), "Behind");
    EXPECT_STREQ(taramil2dec_tag_value(dec, "artist"), "Far");
    EXPECT_EQ(taramil2dec_tag_count(dec), 2);
    const Decoded d = ReadAll(dec, TARAMIL2DEC_OK);
    EXPECT_TRUE(d.pcm == DecodeMemory(Stream()).pcm);
}

}  // namespace
