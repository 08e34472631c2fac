// The tags around the audio data of an MPEG audio file: ID3v2 tags and a RIFF/WAVE
// header in front, and an APEv2 tag, an ID3v1 tag and an appended ID3v2 tag at the end.
// They are not frames: the frame reader looks for frames only between them.
#pragma once

#include <cstdint>

#include "input/byte_source.h"

namespace taramil {

constexpr uint32_t kId3v1Bytes = 128;

struct TagLayout {
    // The ID3v1 record as the file holds it, "TAG" first. Byte 127 (the genre) is never
    // read and stays 0.
    uint8_t id3v1[kId3v1Bytes] = {};
    bool hasId3v1 = false;   // the record begins with "TAG"
    bool tagAreaRead = false;  // the last 127 bytes of the file could be read

    uint64_t audioStart = 0;  // first byte after the ID3v2 tags and a RIFF header
    uint64_t audioEnd = 0;    // end of the audio data: the tags at the end excluded

    uint64_t id3v2Bytes = 0;     // ID3v2 tags in front, headers and footers included
    uint64_t apeBytes = 0;       // APEv2 tag at the end, header included
    bool appendedId3v2 = false;  // an ID3v2 tag at the end (found by its footer)
    bool riffHeader = false;     // a RIFF/WAVE header in front of the frames
    // Nothing to play: uncompressed sound in a RIFF/WAVE file, a RIFF header cut short,
    // or tags in front that reach the end of the data.
    bool noAudio = false;
};

// Reads the tags of `source` and where its audio data lies between them.
TagLayout ReadTagLayout(const ByteSource &source);

}  // namespace taramil
