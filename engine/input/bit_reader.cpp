/*
 * Alternates two slots so the previous frame's tail survives until RestoreReservoir joins it to
 * the current main data.
 */
#include "input/bit_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace taramil {

void BitReader::Reset() {
    slot = 0;
    currentFrame = previousFrame = SlotStart(0) + kInitialFrameOffset;
    dataLength = prevDataLength = 0;
    bytePointer = currentFrame;
    bitOffset = 0;
}

uint8_t *BitReader::BeginFrame(uint32_t length) {
    prevDataLength = dataLength;
    previousFrame = currentFrame;
    currentFrame = SlotStart(slot);
    slot = 1 - slot;
    dataLength = length;
    return currentFrame;
}

void BitReader::RestoreReservoir(int n) {
    n = std::clamp(n, 0, kReservoirReach);
    // With sideInfoLength 32 and n 100, dest is 68 bytes before currentFrame.
    uint8_t *dest = currentFrame + (ptrdiff_t(sideInfoLength) - n);
    // A long previous frame in slot 0 can overlap dest, hence memmove.
    if (n > 0)
        std::memmove(dest, previousFrame + (ptrdiff_t(prevDataLength) - n), size_t(n));
    bytePointer = dest;
    bitOffset = 0;
}

}  // namespace taramil
