// The stream decoder: whole streams from a file or from memory, frame by frame, giving
// the same samples as a playback through the exports into a WAV file.
#include "decoder/stream_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "../input/mpeg_fixture.h"
#include "../layer3/export_decode.h"
#include "decoder_test_support.h"

namespace taramil {
namespace {

using test::DecodeFile;
using test::VectorPath;

// Checks two paths against each other instead of stored samples: the stream decoder used directly,
// and a playback through the exports that ends in a WAV file in the temp directory.
TEST(StreamDecoder, GivesTheSamplesOfAPlaybackThroughTheExports) {
    if (!test::HaveVectors()) GTEST_SKIP() << "conformance streams not present";
    fixture::TempDir dir;
    for (const char *name : {"l1-fl2.bit", "l2-fl11.bit", "l3-sin1k0db.bit", "M2L3_noise.bit",
                             "l3-he_mode.bit", "extra/m25_11k_joint.mp3",
                             "extra/vbr_v2_id3v2.mp3"}) {
        SCOPED_TRACE(name);
        const auto path = VectorPath(name);
        // A missing stream fails the test, but the loop goes on, so the other names are still
        // compared.
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "listed conformance stream missing: " << path;
            continue;
        }
        const std::vector<uint8_t> decoded = DecodeFile(path);
        const test::ExportDecode played =
            test::DecodeThroughExports(path.string(), dir.Path("out.wav"), std::chrono::seconds(60));
        ASSERT_TRUE(played.finished);
        // The decoder gives bytes and the playback 16-bit samples, hence the factor of 2. This
        // must stay an ASSERT: memcmp below reads decoded.size() bytes from both buffers and would
        // run past a shorter one.
        ASSERT_EQ(decoded.size(), played.pcm.size() * 2);
        EXPECT_EQ(std::memcmp(decoded.data(), played.pcm.data(), decoded.size()), 0);
    }
}

TEST(StreamDecoder, DecodesFrameByFrame) {
    if (!test::HaveVectors()) GTEST_SKIP() << "conformance streams not present";
    platform::FileError error;
    auto decoder = StreamDecoder::OpenFile(VectorPath("l2-fl11.bit").c_str(), error);
    ASSERT_NE(decoder, nullptr);
    int frames = 0;
    for (auto f = decoder->Next(); f.status == StreamDecoder::Status::kFrame; f = decoder->Next()) {
        EXPECT_EQ(f.pcm.size(), 1152u * 4);  // 1152 stereo frames of 16-bit samples
        EXPECT_EQ(decoder->Header().layer, 2);
        ++frames;
    }
    EXPECT_EQ(frames, 49);
    // Next has been called 50 times by now, 49 for frames and once for the end, so the call that
    // returns kEnd must not be counted.
    EXPECT_EQ(decoder->FramesDecoded(), 49u);
    EXPECT_EQ(decoder->StreamErrors(), 0u);
    // At the end it stays at the end.
    EXPECT_EQ(decoder->Next().status, StreamDecoder::Status::kEnd);
}

TEST(StreamDecoder, MemoryAndFileGiveTheSameSamples) {
    const fixture::FrameParams params{3, 1, 12, 0, 0, 0, 0, true};
    fixture::Bytes bytes;
    for (int i = 0; i < 20; ++i) fixture::Append(bytes, fixture::LoudLayer1Frame(params));
    // The tag follows the last frame and must add no sound: the size below is exactly 20 frames of
    // 384 stereo samples, 20 * 384 * 4 = 30720 bytes.
    fixture::Append(bytes, fixture::Id3v1("Title"));
    fixture::TempDir dir;
    const std::string path = dir.Write("loud.mp2", bytes);

    auto fromMemory = StreamDecoder::FromMemory(bytes);
    ASSERT_NE(fromMemory, nullptr);
    const std::vector<uint8_t> memoryPcm = test::DecodeAll(*fromMemory);
    EXPECT_EQ(memoryPcm.size(), 20u * 384 * 4);
    EXPECT_EQ(memoryPcm, DecodeFile(path));
    // Two silent results would also compare equal, so at least one byte must be nonzero.
    bool sound = false;
    for (uint8_t b : memoryPcm) sound |= b != 0;
    EXPECT_TRUE(sound);
}

TEST(StreamDecoder, WhatHoldsNoStream) {
    fixture::TempDir dir;
    platform::FileError error = platform::FileError::None;
    EXPECT_EQ(StreamDecoder::OpenFile(dir.Path("missing.mp3").c_str(), error), nullptr);
    EXPECT_EQ(error, platform::FileError::NotFound);
    // The error still holds NotFound from the call above, so this case passes only if OpenFile
    // sets it again.
    EXPECT_EQ(StreamDecoder::OpenFile(dir.Path("").c_str(), error), nullptr);
    EXPECT_EQ(error, platform::FileError::NotRegular);

    // Unlike the failed opens above, memory without a stream still yields a decoder; the failure
    // shows only at the first Next, as kEnd with no frame decoded.
    for (const fixture::Bytes &bytes : {fixture::Bytes{}, fixture::Bytes(5000, 0),
                                        fixture::RandomBytes(100000, 5)}) {
        auto decoder = StreamDecoder::FromMemory(bytes);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->Next().status, StreamDecoder::Status::kEnd);
        EXPECT_EQ(decoder->FramesDecoded(), 0u);
        EXPECT_EQ(decoder->StreamErrors(), 1u);  // no stream, reported once
    }
}

}  // namespace
}  // namespace taramil
