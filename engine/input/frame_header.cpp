// Bitrates of the MPEG audio frame header and the length of the frame a header starts.
#include "input/frame_header.h"

namespace taramil {

const uint16_t BitrateTable[2][3][16] = {
    {   // MPEG-1
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    },
    {   // MPEG-2 and MPEG-2.5 at the lower sampling frequencies
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    },
};

uint32_t FrameBytesOf(uint32_t w) {
    if (!IsValidHeader(w)) return 0;
    const uint32_t version = (w >> 19) & 3u;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    if (version == 1) return 0;
    const int lsf = version == 3 ? 0 : 1;
    const int layer = 4 - int((w >> 17) & 3u);
    const uint32_t kbps = BitrateTable[lsf][layer - 1][(w >> 12) & 15u];
    if (kbps == 0) return 0;
    const uint32_t sampling = (w >> 10) & 3u;
    const uint32_t rate = FrequencyTable[sampling + (version == 0 ? 6 : 3 * uint32_t(lsf))];
    const uint32_t padding = (w >> 9) & 1u;
    uint32_t bytes = 0;
    switch (layer) {
    case 1: bytes = (kbps * 12000 / rate + padding) * 4; break;
    case 2: bytes = kbps * 144000 / rate + padding; break;
    default: bytes = kbps * 144000 / (rate << lsf) + padding; break;
    }
    // The data after the 4-byte header must fit a frame slot (2304 bytes).
    return bytes > 4 && bytes - 4 <= 2304 ? bytes : 0;
}

}  // namespace taramil
