// The sync scanner and the header-frame parser on their own, over bytes made here.
#include <gtest/gtest.h>

#include <vector>

#include "input/sync_scanner.h"
#include "input/vbr_header.h"
#include "mpeg_fixture.h"

using fixture::Bytes;
using fixture::FrameParams;
using taramil::SyncScanner;
using taramil::VbrHeader;

namespace {

const FrameParams kL3{3, 3, 9, 0, 0, 1, 0, false};

std::vector<size_t> Candidates(const Bytes &bytes) {
    const SyncScanner scanner(bytes);
    std::vector<size_t> found;
    for (size_t i = scanner.Next(0); i != SyncScanner::npos; i = scanner.Next(i + 1)) found.push_back(i);
    return found;
}

// A candidate is a 0xFF byte whose next byte has its top three bits set, with the whole
// header word inside the block: a word cut by the block's end is left to the next block
// (ResumeAt).
TEST(SyncScannerTest, FindsEveryPlaceWhereTheSyncBitsStart) {
    const struct {
        const char *name;
        Bytes bytes;
        std::vector<size_t> found;
    } cases[] = {
        {"none", Bytes{0x00, 0x12, 0xFE, 0xE0, 0x00, 0x00}, {}},
        {"0xFF without the sync bits after it", Bytes{0xFF, 0xDF, 0xFF, 0x1F, 0x00, 0x00}, {}},
        {"one at the start", Bytes{0xFF, 0xE0, 0x00, 0x00, 0x00}, {0}},
        {"0xFF 0xFF 0xFB: both start sync bits", Bytes{0xFF, 0xFF, 0xFB, 0x90, 0x00}, {0, 1}},
        {"the last whole word", Bytes{0x00, 0xFF, 0xFB, 0x90, 0x64}, {1}},
        {"a word cut by the end", Bytes{0x00, 0x00, 0x00, 0xFF, 0xFB, 0x90}, {}},
        {"shorter than a word", Bytes{0xFF, 0xFB, 0x90}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Candidates(c.bytes), c.found);
        if (c.bytes.size() >= 3) {
            EXPECT_EQ(SyncScanner(c.bytes).ResumeAt(), c.bytes.size() - 3);
        }
    }
}

// The header frame's fields, the Xing table of contents among them; a header cut short
// before its counts is no header.
TEST(VbrHeaderTest, TheHeaderFrameIsParsedFromItsBytes) {
    fixture::VbrFields fields;
    fields.frames = 1234;
    fields.bytes = 567890;
    fields.delay = 576;
    fields.padding = 1105;
    const Bytes xing = fixture::XingFrame(kL3, fields);
    const uint32_t word = fixture::HeaderWord(kL3);

    const VbrHeader v = taramil::ParseVbrHeader(xing, word);
    EXPECT_EQ(v.kind, VbrHeader::kXing);
    EXPECT_EQ(v.frames, 1234u);
    EXPECT_EQ(v.bytes, 567890u);
    EXPECT_EQ(v.encoderDelay, 576);
    EXPECT_EQ(v.encoderPadding, 1105);
    ASSERT_TRUE(v.hasToc);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(v.toc[size_t(i)], uint8_t(i * 256 / 100)) << i;

    const size_t countsEnd = 4 + 32 + 8 + 8;  // header, side information, id, flags, counts
    EXPECT_EQ(taramil::ParseVbrHeader({xing.data(), countsEnd - 1}, word).kind, VbrHeader::kNone);
    const VbrHeader noToc = taramil::ParseVbrHeader({xing.data(), countsEnd + 50}, word);
    EXPECT_EQ(noToc.kind, VbrHeader::kXing);
    EXPECT_FALSE(noToc.hasToc);
    EXPECT_EQ(noToc.encoderDelay, -1);
    // A frame of sound, and the same bytes under a Layer II header, are no header frame.
    EXPECT_EQ(taramil::ParseVbrHeader(fixture::Frame(kL3), word).kind, VbrHeader::kNone);
    FrameParams layer2 = kL3;
    layer2.layer = 2;
    EXPECT_EQ(taramil::ParseVbrHeader(xing, fixture::HeaderWord(layer2)).kind, VbrHeader::kNone);
}

}  // namespace
