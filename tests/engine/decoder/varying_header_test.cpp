// Frames of one stream may differ from the first frame in header fields that do not
// change the frame's layout: protection (a CRC word or not), private, copyright,
// original, emphasis, channel mode and mode extension. The reader follows every such
// frame: built from conformance streams with one field changed from some frame on, each
// stream still gives all its frames and its exact length.
#include <gtest/gtest.h>

#include <cstring>

#include "../input/mpeg_fixture.h"
#include "decoder_test_support.h"

namespace taramil {
namespace {

enum class Field { kProtection, kPrivate, kCopyright, kOriginal, kEmphasis, kMode, kModeExt };

const char *Name(Field f) {
    switch (f) {
    case Field::kProtection: return "protection";
    case Field::kPrivate: return "private";
    case Field::kCopyright: return "copyright";
    case Field::kOriginal: return "original";
    case Field::kEmphasis: return "emphasis";
    case Field::kMode: return "channel mode";
    case Field::kModeExt: return "mode extension";
    }
    return "?";
}

// The frames of a stream as the headers lay them out, each with its header (whatever
// stands in front of the first frame is left out).
std::vector<fixture::Bytes> SplitFrames(const fixture::Bytes &file) {
    std::vector<fixture::Bytes> frames;
    size_t pos = 0;
    while (pos + 4 <= file.size()) {
        const uint32_t w = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 |
                           uint32_t(file[pos + 2]) << 8 | file[pos + 3];
        const uint32_t bytes = FrameBytesOf(w);
        if (bytes == 0 && frames.empty()) {  // silence in front of the first frame
            ++pos;
            continue;
        }
        if (bytes == 0) break;
        const size_t end = std::min<size_t>(pos + bytes, file.size());  // the last may be cut
        frames.emplace_back(file.begin() + long(pos), file.begin() + long(end));
        pos = end;
    }
    return frames;
}

// The frame with the field changed. A frame that gains a CRC word gives up the last two
// bytes of its data for it; one that loses its CRC word gets two zero bytes at the end.
fixture::Bytes Changed(fixture::Bytes frame, Field field) {
    switch (field) {
    case Field::kProtection:
        if (frame[1] & 1) {  // no CRC: add one
            frame.insert(frame.begin() + 4, {0x12, 0x34});
            frame.resize(frame.size() - 2);
        } else {
            frame.erase(frame.begin() + 4, frame.begin() + 6);
            frame.insert(frame.end(), {0, 0});
        }
        frame[1] ^= 1;
        break;
    case Field::kPrivate: frame[2] ^= 0x01; break;
    case Field::kCopyright: frame[3] ^= 0x08; break;
    case Field::kOriginal: frame[3] ^= 0x04; break;
    case Field::kEmphasis: frame[3] ^= 0x01; break;
    // Stereo and joint stereo trade places; the frame's layout stays (a Layer III
    // single-channel frame would change the length of its side information).
    case Field::kMode: frame[3] ^= 0x40; break;
    case Field::kModeExt: frame[3] ^= 0x30; break;
    }
    return frame;
}

// Whether a change leaves the decoded samples as they were.
bool KeepsTheSamples(Field f) {
    return f == Field::kPrivate || f == Field::kCopyright || f == Field::kOriginal ||
           f == Field::kEmphasis;
}

struct Decoded {
    uint32_t frames = 0;
    uint32_t indexed = 0;
    uint32_t lengthMs = 0;
    std::vector<uint8_t> pcm;
};

Decoded Decode(const fixture::Bytes &bytes) {
    Decoded d;
    auto decoder = StreamDecoder::FromMemory(bytes);
    if (!decoder) return d;
    d.pcm = test::DecodeAll(*decoder);
    d.frames = decoder->FramesDecoded();
    FrameReader &reader = decoder->Input().reader;
    reader.IndexFrames(std::chrono::minutes(1));
    d.indexed = reader.FrameCount(reader.Info());
    d.lengthMs = reader.LengthMs(reader.Info());
    return d;
}

TEST(VaryingHeaderFields, EveryFrameIsFollowed) {
    if (!test::HaveVectors()) GTEST_SKIP() << "conformance streams not present";
    // Streams with and without CRC words, of every layer, one and two channels.
    const char *streams[] = {"l1-fl2.bit", "l2-fl11.bit", "l2-fl13.bit", "l2-test32.bit",
                             "l3-sin1k0db.bit", "l3-compl.bit", "M2L3_noise.bit"};
    const Field fields[] = {Field::kProtection, Field::kPrivate,  Field::kCopyright,
                            Field::kOriginal,   Field::kEmphasis, Field::kMode,
                            Field::kModeExt};
    for (const char *name : streams) {
        const fixture::Bytes original = fixture::ReadFile(test::VectorPath(name).string());
        const std::vector<fixture::Bytes> frames = SplitFrames(original);
        ASSERT_GT(frames.size(), 10u) << name;
        const Decoded reference = Decode(original);
        ASSERT_EQ(reference.frames, frames.size()) << name;
        for (Field field : fields) {
            const bool mono = ((frames[0][3] >> 6) & 3) == 3;
            if (mono && (field == Field::kMode || field == Field::kModeExt)) continue;
            // From the sixth frame on, and for the third frame alone.
            for (bool fromThereOn : {true, false}) {
                SCOPED_TRACE(std::string(name) + ", " + Name(field) +
                             (fromThereOn ? " from frame 5 on" : " in frame 2 alone"));
                fixture::Bytes bytes;
                for (size_t i = 0; i < frames.size(); ++i) {
                    const bool change = fromThereOn ? i >= 5 : i == 2;
                    fixture::Append(bytes, change ? Changed(frames[i], field) : frames[i]);
                }
                const Decoded d = Decode(bytes);
                EXPECT_EQ(d.frames, reference.frames);
                EXPECT_EQ(d.indexed, reference.frames);
                EXPECT_EQ(d.lengthMs, reference.lengthMs);
                if (KeepsTheSamples(field)) {
                    EXPECT_TRUE(d.pcm == reference.pcm);
                }
            }
        }
    }
}

}  // namespace
}  // namespace taramil
