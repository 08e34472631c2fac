// The decoder context: one per open file. It links the input stream, the output sink
// and the engine, holds the per-file Layer III tables, and offers the frame decoders
// of all three layers. Each decoder writes every time slot through the header's
// synthesis routine into the staging block and hands the block on when it is full.
#pragma once

#include <cstdint>

#include "api/engine_state.h"
#include "input/frame_header.h"
#include "output/output_buffer.h"

namespace taramil {

class InputStream;

class FrameDecoder {
public:
    // Stores the links and builds the Layer III tables and the Layer I/II tables.
    FrameDecoder(EngineState *engine, OutputBuffer *output, InputStream *stream);
    FrameDecoder(const FrameDecoder &) = delete;
    FrameDecoder &operator=(const FrameDecoder &) = delete;

    void SetLinks(EngineState *engine, OutputBuffer *output, InputStream *stream) {
        this->engine = engine;
        this->output = output;
        this->stream = stream;
    }

    void DecodeLayer1Frame(FrameHeader &h);  // engine/layer12/layer1_decoder.cpp
    void DecodeLayer2Frame(FrameHeader &h);  // engine/layer12/layer2_decoder.cpp
    void DecodeLayer3Frame(FrameHeader &h);  // engine/layer3/layer3_decoder.cpp

    // Hands the staging block to the linked sink (when it holds anything) and empties it.
    void FlushBlock();

    // The output position of the next time slot.
    uint8_t *SlotOutput() const { return PcmBlock + PcmFill; }

    // Called by every decoder after each time slot: the block is handed on as soon as
    // it holds audioBuffersize bytes or more. PcmBlock has room for one whole slot past
    // audioBuffersize, so a size that is not a multiple of outputStep never overruns.
    void AfterSlot(const FrameHeader &h) {
        PcmFill += uint32_t(h.outputStep);
        if (PcmFill >= engine->audioBuffersize) FlushBlock();
    }

    InputStream *stream = nullptr;  // not owned
    OutputBuffer *output = nullptr; // not owned; may be null (no sink yet)
    EngineState *engine = nullptr;  // not owned
};

// The decoder of the open file, or null.
extern FrameDecoder *Decoder;

}  // namespace taramil
