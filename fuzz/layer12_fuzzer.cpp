// Fuzz target: Layer I and Layer II decoding (bit allocation, scale factors, sample
// grouping, joint stereo and the synthesis) of bytes in memory. The input layout is in
// decoder_fuzz_driver.h; framed inputs are Layer I or II by a bit of their header.
#include <cstddef>
#include <cstdint>

#include "decoder_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    taramil::fuzz::FuzzDecoder({data, size}, taramil::fuzz::FramedLayers::kLayer1Or2);
    return 0;
}
