// A table of files as people have them, built from the frames of the conformance
// streams: constant and variable bitrate at 44.1 and 48 kHz and at MPEG-2 and MPEG-2.5
// rates, each bare, behind ID3v2 tags of 100 KB and 1 MB (picture-like bytes full of
// false frame headers) with a Xing/Info or VBRI frame, with ID3v1 and APEv2 tags at the
// end, and behind junk. For each: the length reported against the true duration, the
// frames decoded against the frames in the file, the samples against the bare file's,
// and the frame a seek to 25, 50 and 75 % lands on against the frame that holds the time.
// The variable-bitrate versions made here decode to the samples of their constant-bitrate
// source, so "same" compares them with the bare source.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "realworld_support.h"

namespace {

using realworld::Bytes;
using realworld::FrameParams;

struct Source {
    const char *name;
    const char *path;  // under the vectors folder
    bool makeVariable; // re-frame at changing bitrates (same samples)
};

const Source kSources[] = {
    {"CBR 44.1k 128", "extra/m1_44k_joint_transients.mp3", false},
    {"VBR 44.1k", "extra/m1_44k_joint_transients.mp3", true},
    {"CBR 48k 64 mono", "l3-compl.bit", false},
    {"VBR 48k mono", "l3-he_48khz.bit", false},
    {"CBR MPEG-2 16k", "extra/m2_16k_joint.mp3", false},
    {"VBR MPEG-2 16k", "extra/m2_16k_joint.mp3", true},
    {"CBR MPEG-2.5 11k", "extra/m25_11k_joint.mp3", false},
    {"VBR MPEG-2.5 11k", "extra/m25_11k_joint.mp3", true},
};

enum HeaderFrame { kNone, kXingOrInfo, kVbri };
enum EndTags { kNoTags, kId3v1, kApeThenId3v1, kId3v1ThenApe };

struct Variant {
    const char *name;
    size_t id3v2Bytes;  // 0: no tag
    int id3v2Version;   // 4 with a footer
    bool junk;          // 3000 bytes with false headers in front of the first frame
    HeaderFrame header;
    EndTags tags;
};

const Variant kVariants[] = {
    {"bare", 0, 0, false, kNone, kNoTags},
    {"ID3v2 100K+Xing+v1", 100 * 1024, 3, false, kXingOrInfo, kId3v1},
    {"ID3v2.4 1M+VBRI+APE+v1", 1024 * 1024, 4, false, kVbri, kApeThenId3v1},
    {"junk 3K+v1+APE", 0, 0, true, kNone, kId3v1ThenApe},
};

Bytes BuildFile(const std::vector<Bytes> &frames, const Variant &v, bool variable, uint32_t seed) {
    const uint32_t firstWord = realworld::Be32(frames[0], 0);
    Bytes file;
    if (v.id3v2Bytes) {
        Bytes picture = {0xFF, 0xD8, 0xFF, 0xE0};  // a JPEG's first marker, then its data
        fixture::Append(picture, fixture::PictureLike(v.id3v2Bytes - 4, firstWord, seed));
        fixture::Append(file, fixture::Id3v2(picture, v.id3v2Version, v.id3v2Version >= 4 ? 0x10 : 0));
    }
    if (v.junk) fixture::Append(file, fixture::PictureLike(3000, firstWord, seed + 1));
    const Bytes audio = realworld::Join(frames);
    if (v.header != kNone) {
        FrameParams f = realworld::ParamsOf(firstWord);
        f.bitrateIndex = 9;  // room for the header's fields
        f.padding = 0;
        fixture::VbrFields fields;
        fields.frames = uint32_t(frames.size());
        fields.bytes = uint32_t(audio.size() + size_t(fixture::FrameBytes(f)));
        fields.delay = 576;
        fields.padding = 1000;
        fixture::Append(file, v.header == kVbri ? fixture::VbriFrame(f, fields)
                                                : fixture::XingFrame(f, fields, variable ? "Xing" : "Info"));
    }
    fixture::Append(file, audio);
    const Bytes v1 = fixture::Id3v1("Table title", "Table artist");
    switch (v.tags) {
    case kNoTags: break;
    case kId3v1: fixture::Append(file, v1); break;
    case kApeThenId3v1:
        fixture::Append(file, fixture::ApeTag(true));
        fixture::Append(file, v1);
        break;
    case kId3v1ThenApe:
        fixture::Append(file, v1);
        fixture::Append(file, fixture::ApeTag(false));
        break;
    }
    return file;
}

TEST(RealWorldTable, LengthFramesAndSeeksForFilesAsPeopleHaveThem) {
    const std::string root = TARAMIL_VECTORS_DIR;
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) GTEST_SKIP() << "no conformance streams at " << root;
    fixture::TempDir dir;
    const std::string wav = dir.Path("out.wav");

    std::cout << "file                                      frames decoded  same  length ms "
                 "(true/got/err)   seek error in frames at 25/50/75 %  after-seek max\n";
    int rows = 0;
    std::map<std::string, Bytes> sourcePcm;  // the bare constant-bitrate file's samples
    for (const Source &src : kSources) {
        const Bytes original = fixture::ReadFile(root + "/" + src.path);
        if (original.empty()) continue;
        std::vector<Bytes> frames = realworld::SplitFrames(original);
        if (src.makeVariable) frames = realworld::MakeVariableBitrate(frames);
        ASSERT_GT(frames.size(), 50u) << src.name;
        const FrameParams first = realworld::ParamsOf(realworld::Be32(frames[0], 0));
        const int spf = fixture::SamplesPerFrame(first);
        const int rate = fixture::Rate(first);
        const double frameMs = spf * 1000.0 / rate;
        const size_t frameBytes = size_t(spf) * 4;
        const int count = int(frames.size());
        const double trueMs = count * frameMs;
        int bitrates = 0;
        for (const Bytes &f : frames)
            bitrates |= 1 << realworld::ParamsOf(realworld::Be32(f, 0)).bitrateIndex;
        if (src.makeVariable) {
            EXPECT_GE(__builtin_popcount(unsigned(bitrates)), 4) << src.name;
        }

        Bytes bare = src.makeVariable ? sourcePcm[src.path] : Bytes();
        for (const Variant &v : kVariants) {
            const std::string label = std::string(src.name) + ", " + v.name;
            SCOPED_TRACE(label);
            const std::string path =
                dir.Write("table.mp3", BuildFile(frames, v, src.makeVariable, uint32_t(rows) * 7 + 1));

            const realworld::Played whole = realworld::PlayWhole(path, wav);
            ASSERT_TRUE(whole.ok) << whole.problem;
            EXPECT_EQ(whole.openError, ERR_None);
            EXPECT_EQ(whole.rate, rate);
            const int decoded = int(whole.pcm.size() / frameBytes);
            EXPECT_EQ(decoded, count);
            EXPECT_EQ(whole.pcm.size() % frameBytes, 0u);
            const double lengthError = whole.lengthMs - trueMs;
            EXPECT_LE(std::fabs(lengthError), frameMs);
            if (bare.empty()) bare = sourcePcm[src.path] = whole.pcm;
            const bool same = whole.pcm == bare;
            EXPECT_TRUE(same) << "tags and header frames change the samples";

            int seekErrors[3] = {};
            int afterMax = 0;
            for (int k = 0; k < 3; ++k) {
                const uint32_t ms = uint32_t((k + 1) * 0.25 * trueMs);
                const int wanted = int(std::floor(ms / frameMs)) + 1;
                const realworld::Seeked s =
                    realworld::PlayAndSeek(path, wav, ms, whole.pcm, spf, wanted);
                ASSERT_TRUE(s.ok) << s.problem << " at " << ms << " ms";
                seekErrors[k] = s.landed - wanted;
                EXPECT_EQ(seekErrors[k], 0) << "at " << ms << " ms";
                EXPECT_GE(s.positionMs, int(wanted * frameMs));
                // Once the history from before the seek has passed, the samples of the
                // whole playback, up to the synthesis's rounding (it starts at another
                // place of its history).
                const size_t from = s.junction + size_t(s.warmup) * frameBytes;
                const size_t fromWhole = size_t(s.landed + s.warmup) * frameBytes;
                ASSERT_EQ(s.pcm.size() - from, whole.pcm.size() - fromWhole);
                afterMax = std::max(afterMax, realworld::MaxDifference(s.pcm.data() + from,
                                                                       whole.pcm.data() + fromWhole,
                                                                       whole.pcm.size() - fromWhole));
            }
            EXPECT_LE(afterMax, 2);

            char line[256];
            std::snprintf(line, sizeof line,
                          "%-42s %6d %7d  %-4s  %7.0f %7d %+6.1f     %+3d %+3d %+3d%27d\n",
                          label.c_str(), count, decoded, same ? "yes" : "NO", trueMs,
                          whole.lengthMs, lengthError, seekErrors[0], seekErrors[1], seekErrors[2],
                          afterMax);
            std::cout << line;
            ++rows;
        }
    }
    std::cout << "[ table    ] " << rows << " files; length error in ms against the frames' "
                 "duration; seek error in frames against the frame after the one that holds the "
                 "time\n";
    EXPECT_GT(rows, 0);
}

}  // namespace
