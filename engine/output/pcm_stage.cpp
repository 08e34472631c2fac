#include "output/pcm_stage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace taramil {

bool PcmStage::Allocate(uint32_t blockSize) {
    Release();
    // A block size near 2^32 would wrap the allocation's size on a 32-bit system (and
    // ask for gigabytes on any): no block larger than kMaxBlockBytes is made.
    if (blockSize > kMaxBlockBytes) return false;
    m_block.reset(new (std::nothrow) uint8_t[size_t(blockSize) + kSlotBytes]());
    if (!m_block) return false;
    m_blockSize = blockSize;
    return true;
}

void PcmStage::Release() {
    m_block.reset();
    m_blockSize = 0;
    m_fill = 0;
}

uint32_t PcmStage::Append(std::span<const uint8_t> pcm) {
    if (!m_block) return 0;
    uint32_t taken = 0;
    while (m_fill < m_blockSize && taken < pcm.size()) {
        const uint32_t n = std::min<uint32_t>(kSlotBytes, uint32_t(pcm.size()) - taken);
        std::memcpy(m_block.get() + m_fill, pcm.data() + taken, n);
        m_fill += n;
        taken += n;
    }
    return taken;
}

}  // namespace taramil
