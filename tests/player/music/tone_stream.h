// A small MPEG-1 Layer I stream built bit by bit for the music tests: one channel at
// 48 kHz, 384 kbit/s (384-byte frames), in which chosen subbands carry the samples
// a, 0, -a, 0, ... : a quarter of the subband rate, which the synthesis turns into a
// steady tone at the subband's centre, (2k + 1) * 48000 / 128 Hz, whose period divides
// 128 samples.
#ifndef ORVANE_TONE_STREAM_H
#define ORVANE_TONE_STREAM_H

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tone_stream {

constexpr int kSampleRate = 48000;
constexpr int kFrameBytes = 384;
constexpr int kSamplesPerFrame = 384;

inline double SubbandCentreHz(int subband)
{
    return (2 * subband + 1) * double(kSampleRate) / 128.0;
}

class Bits {
public:
    void Put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (FBits % 8 == 0)
                FBytes.append('\0');
            if ((value >> i) & 1)
                FBytes[FBytes.size() - 1] = char(uint8_t(FBytes.back()) | (0x80 >> (FBits % 8)));
            ++FBits;
        }
    }
    QByteArray Bytes() const { return FBytes; }

private:
    QByteArray FBytes;
    int FBits = 0;
};

// `frames` frames; subband k carries the tone at scale factor index `scale[k]` when
// scale[k] >= 0. The 4-bit codes 12, 7, 2 stand for +2/3, 0 and -2/3 (of the scale).
inline QByteArray LayerOneStream(int frames, const std::vector<int> &scale)
{
    constexpr uint32_t kCodes[4] = {12, 7, 2, 7};
    QByteArray stream;
    for (int f = 0; f < frames; ++f) {
        Bits bits;
        bits.Put(0xFFF, 12);
        bits.Put(1, 1);  // MPEG-1
        bits.Put(3, 2);  // Layer I
        bits.Put(1, 1);  // no CRC
        bits.Put(12, 4); // 384 kbit/s
        bits.Put(1, 2);  // 48 kHz
        bits.Put(0, 2);  // no padding, private bit
        bits.Put(3, 2);  // one channel
        bits.Put(0, 6);  // mode extension, copyright, original, emphasis
        auto on = [&scale](int k) { return k < int(scale.size()) && scale[size_t(k)] >= 0; };
        for (int k = 0; k < 32; ++k)
            bits.Put(on(k) ? 3 : 0, 4); // 4-bit samples
        for (int k = 0; k < 32; ++k)
            if (on(k))
                bits.Put(uint32_t(scale[size_t(k)]), 6);
        for (int s = 0; s < 12; ++s)
            for (int k = 0; k < 32; ++k)
                if (on(k))
                    bits.Put(kCodes[s % 4], 4);
        QByteArray frame = bits.Bytes();
        frame.append(kFrameBytes - frame.size(), '\0');
        stream.append(frame);
    }
    return stream;
}

// Power of one frequency in a run of samples (Goertzel), per sample.
inline double TonePower(const int16_t *samples, int count, int step, double hz, double rate)
{
    const double w = 2.0 * M_PI * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s0 = samples[i * step] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / count / count;
}

} // namespace tone_stream

#endif
