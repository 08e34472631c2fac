// For every conformance stream the exports report the layer, sampling rate, channel mode
// and bitrate of its first audio frame, and a length within one frame of its audio frames
// (counted in the file; a Xing frame is not one of them) times the frame's duration.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>

#include "taramil2.h"

namespace {

struct StreamFacts {
    const char *path;  // under the vectors folder
    int layer, rate, mode, kbps, lsf;
    int frames;  // audio frames in the file
};

const StreamFacts kStreams[] = {
    {"ILL2_center2.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_dual.bit", 2, 48000, 2, 384, 0, 1},
    {"ILL2_dynx22.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_dynx31.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_dynx32.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_ext_switching.bit", 2, 48000, 0, 384, 0, 9},
    {"ILL2_layer1.bit", 1, 44100, 0, 384, 0, 3},
    {"ILL2_layer3.bit", 3, 48000, 1, 320, 0, 10},
    {"ILL2_mono.bit", 2, 48000, 3, 192, 0, 1},
    {"ILL2_multilingual.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_overalloc1.bit", 2, 48000, 0, 160, 0, 1},
    {"ILL2_overalloc2.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_prediction.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_samples.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_scf63.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_tca21.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_tca30.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_tca30_PC.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_tca31_PC.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_tca31_mtx0.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_tca31_mtx2.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_tca32_PC.bit", 2, 48000, 0, 384, 0, 1},
    {"ILL2_wrongcrc.bit", 2, 48000, 0, 384, 0, 1},
    {"M2L3_compl24.bit", 3, 24000, 3, 128, 1, 212},
    {"M2L3_noise.bit", 3, 22050, 1, 96, 1, 386},
    {"l1-fl1.bit", 1, 32000, 0, 384, 0, 49},
    {"l1-fl2.bit", 1, 44100, 1, 384, 0, 49},
    {"l1-fl3.bit", 1, 48000, 1, 384, 0, 49},
    {"l1-fl4.bit", 1, 32000, 3, 32, 0, 49},
    {"l1-fl5.bit", 1, 48000, 2, 448, 0, 49},
    {"l1-fl6.bit", 1, 44100, 0, 384, 0, 49},
    {"l2-fl10.bit", 2, 32000, 0, 192, 0, 49},
    {"l2-fl11.bit", 2, 44100, 0, 192, 0, 49},
    {"l2-fl12.bit", 2, 48000, 0, 192, 0, 49},
    {"l2-fl13.bit", 2, 32000, 3, 32, 0, 49},
    {"l2-test32.bit", 2, 24000, 0, 128, 1, 63},
    {"l3-compl.bit", 3, 48000, 3, 64, 0, 217},
    {"l3-he_32khz.bit", 3, 32000, 3, 32, 0, 150},
    {"l3-he_48khz.bit", 3, 48000, 3, 32, 0, 150},
    {"l3-he_mode.bit", 3, 44100, 3, 128, 0, 128},
    {"l3-si.bit", 3, 44100, 3, 64, 0, 118},
    {"l3-si_block.bit", 3, 44100, 3, 64, 0, 64},
    {"l3-si_huff.bit", 3, 44100, 3, 64, 0, 75},
    {"l3-sin1k0db.bit", 3, 44100, 1, 128, 0, 318},
    {"extra/m1_44k_joint_320.mp3", 3, 44100, 1, 320, 0, 155},
    {"extra/m1_44k_joint_transients.mp3", 3, 44100, 1, 128, 0, 155},
    {"extra/m25_11k_joint.mp3", 3, 11025, 1, 32, 1, 79},
    {"extra/m25_12k_stereo.mp3", 3, 12000, 0, 32, 1, 86},
    {"extra/m25_8k_mono.mp3", 3, 8000, 3, 16, 1, 58},
    {"extra/m2_16k_joint.mp3", 3, 16000, 1, 48, 1, 114},
    {"extra/vbr_v2_id3v2.mp3", 3, 44100, 1, 320, 0, 155},
};

TEST(ConformanceStreams, ExportsReportLayerRateModeAndLength) {
    const std::string root = TARAMIL_VECTORS_DIR;
    struct stat st {};
    if (stat(root.c_str(), &st) != 0) GTEST_SKIP() << "no conformance streams at " << root;

    int checked = 0;
    for (const StreamFacts &f : kStreams) {
        const std::string path = root + "/" + f.path;
        SCOPED_TRACE(f.path);
        if (stat(path.c_str(), &st) != 0) {
            ADD_FAILURE() << "listed conformance stream missing: " << path;
            continue;
        }
        ASSERT_TRUE(MPEG_Init());
        MPEG_SetInputFilename(path.c_str());
        // The length of every frame: for a WAV file nothing is left out (the sound device
        // leaves out an encoder's delay and padding, so its length is that much shorter).
        MPEG_SetOutputMode(OP_WaveFile);
        ASSERT_EQ(MPEG_Open(), 0);
        EXPECT_EQ(MPEG_LastError(), ERR_None);
        EXPECT_EQ(MPEG_GetLayer(), f.layer);
        EXPECT_EQ(MPEG_GetFrequency(), f.rate);
        EXPECT_EQ(MPEG_GetChannels(), f.mode);
        EXPECT_EQ(MPEG_GetBitrate(), f.kbps * 1000);

        const int samples = f.layer == 1 ? 384 : (f.layer == 3 && f.lsf) ? 576 : 1152;
        const double expectMs = double(f.frames) * samples * 1000.0 / f.rate;
        const double frameMs = samples * 1000.0 / f.rate;
        EXPECT_LE(std::fabs(MPEG_GetLength() - expectMs), frameMs)
            << "frames " << f.frames << ", length " << MPEG_GetLength();
        EXPECT_EQ(MPEG_LastError(), ERR_None);
        EXPECT_EQ(MPEG_Close(), 0);
        MPEG_Deinit();
        ++checked;
    }
    std::cout << "[ streams  ] " << checked << " conformance streams checked\n";
    EXPECT_GT(checked, 0);
}

}  // namespace
