#include "decoder_fuzz_driver.h"

#include <climits>
#include <vector>

#include "decoder/stream_decoder.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace taramil::fuzz {

namespace {

// Volume factors as a host may set them (32768 is unity).
constexpr int32_t kVolumes[8] = {32768, 0, 1, 16384, 65535, 1 << 20, INT_MAX, INT_MIN};

// Equaliser gains as whole hundreds give them: muted, passed, boosted, inverted and the
// largest a host can ask for.
struct EqualizerGains {
    float gains[2][32];
    EqualizerGains() {
        constexpr float kChoices[6] = {0.0f, 1.0f, 2.0f, -1.0f, 7.0f, 21474836.0f};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 32; ++k) gains[c][k] = kChoices[(k * 5 + c) % 6];
    }
};

}  // namespace

void FuzzDecoder(std::span<const uint8_t> input, FramedLayers layers) {
    FuzzInput in(input);
    const uint8_t options = in.Byte();
    std::vector<uint8_t> framed;
    std::span<const uint8_t> stream;
    if (options & kOptionFramed) {
        uint8_t tail[3];
        for (uint8_t &b : tail) b = in.Byte();
        framed = BuildFramedStream(FramedHeaderWord(tail, layers), in.Rest());
        stream = framed;
    } else {
        stream = in.Rest();
    }

    std::unique_ptr<StreamDecoder> decoder = StreamDecoder::FromMemory(stream);
    FUZZ_REQUIRE(decoder != nullptr);
    decoder->Decoder().SetVolume(kVolumes[options & 7]);
    static const EqualizerGains kGains;
    if (options & kOptionEqualizer) decoder->Decoder().SetEqualizer(kGains.gains);

    // Every frame takes its 4 header bytes and at least one byte of data, so a decoder
    // that gives more frames than that is going round in circles.
    const size_t mostFrames = stream.size() / 5 + 1;
    for (size_t frames = 0;; ++frames) {
        const StreamDecoder::Frame f = decoder->Next();
        if (f.status == StreamDecoder::Status::kEnd) break;
        FUZZ_REQUIRE(frames < mostFrames);
        // Whole time slots (32 stereo samples, 128 bytes), at most one frame's worth.
        const FrameHeader &h = decoder->Header();
        FUZZ_REQUIRE(h.layer >= 1 && h.layer <= 3);
        FUZZ_REQUIRE(f.pcm.size() % 128 == 0);
        FUZZ_REQUIRE(f.pcm.size() <= SamplesPerFrame(h) * 4);
    }
    FUZZ_REQUIRE(decoder->Next().status == StreamDecoder::Status::kEnd);
}

}  // namespace taramil::fuzz
