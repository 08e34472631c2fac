#include "output/pcm_stage.h"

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

bool PcmStage::Flush() {
    bool taken = true;
    if (m_fill != 0 && m_block && m_sink) taken = m_sink->WriteBlock(m_block.get(), m_fill);
    m_fill = 0;
    return taken;
}

}  // namespace taramil
