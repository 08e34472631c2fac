/*
 * Copies PCM into a fixed ring under FLock and hands it out oldest byte first, storing just the
 * write index and fill count and deriving the read start from them.
 */
#include "played_blocks.h"

#include <algorithm>
#include <cstring>

TPlayedBlocks::TPlayedBlocks() : FRing(kCapacityBytes) {}

void TPlayedBlocks::Push(const void *block, std::size_t bytes, int frequency, int channels)
{
    if (!block || bytes == 0 || channels != 2)
        return;
    std::unique_lock<std::mutex> lock(FLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        FDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const char *from = static_cast<const char *>(block);
    // Only the newest capacity's worth can survive; whole 4-byte frames keep the
    // channels in step.
    if (bytes > kCapacityBytes) {
        from += bytes - kCapacityBytes;
        bytes = kCapacityBytes;
    }
    FFrequency = frequency;
    while (bytes > 0) {
        const std::size_t run = std::min(bytes, kCapacityBytes - FWrite);
        std::memcpy(FRing.data() + FWrite, from, run);
        FWrite = (FWrite + run) % kCapacityBytes;
        from += run;
        bytes -= run;
        // Once the ring is full the fill stays at capacity, and the oldest bytes are the ones
        // overwritten.
        FFill = std::min(FFill + run, kCapacityBytes);
    }
}

QByteArray TPlayedBlocks::Take(int *frequency)
{
    std::lock_guard<std::mutex> lock(FLock);
    QByteArray taken;
    if (frequency)
        *frequency = FFrequency;
    if (FFill == 0)
        return taken;
    taken.resize(static_cast<qsizetype>(FFill));
    // With FWrite at 1000 and FFill at 4000 the start is 29768: 3000 bytes come from the ring's
    // end, then 1000 from its front.
    const std::size_t start = (FWrite + kCapacityBytes - FFill) % kCapacityBytes;
    const std::size_t first = std::min(FFill, kCapacityBytes - start);
    std::memcpy(taken.data(), FRing.data() + start, first);
    std::memcpy(taken.data() + first, FRing.data(), FFill - first);
    FFill = 0;
    return taken;
}
