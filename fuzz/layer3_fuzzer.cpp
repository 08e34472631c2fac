// Fuzz target: Layer III decoding (side information, scale factors, the bit reservoir,
// Huffman decoding, requantisation, stereo, the hybrid filterbank and the synthesis) of
// bytes in memory. The input layout is in decoder_fuzz_driver.h; framed inputs are
// always Layer III.
#include <cstddef>
#include <cstdint>

#include "decoder_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    taramil::fuzz::FuzzDecoder({data, size}, taramil::fuzz::FramedLayers::kLayer3);
    return 0;
}
