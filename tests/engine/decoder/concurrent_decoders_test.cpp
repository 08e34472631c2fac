// Decoders share nothing: two of them on two threads at once, on different streams, give
// exactly the samples each gives alone. (Run under ThreadSanitizer in CI.)
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "decoder_test_support.h"

namespace taramil {
namespace {

TEST(ConcurrentDecoders, TwoThreadsGiveTheSamplesOfEachDecodedAlone) {
    if (!std::filesystem::is_directory(TARAMIL_VECTORS_DIR))
        GTEST_SKIP() << "conformance streams not present";
    // Pairs of different layers, rates and channel modes.
    const std::pair<const char *, const char *> pairs[] = {
        {"l3-sin1k0db.bit", "l2-fl11.bit"},
        {"extra/m25_11k_joint.mp3", "l1-fl2.bit"},
        {"l3-test45.bit", "extra/m1_44k_joint_transients.mp3"},
    };
    for (const auto &[a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " with " + b);
        // The folder is there: a stream of the list that is not is a failure, not a pass.
        ASSERT_TRUE(std::filesystem::exists(test::VectorPath(a)))
            << "listed conformance stream missing: " << test::VectorPath(a);
        ASSERT_TRUE(std::filesystem::exists(test::VectorPath(b)))
            << "listed conformance stream missing: " << test::VectorPath(b);
        const std::vector<uint8_t> aloneA = test::DecodeFile(test::VectorPath(a));
        const std::vector<uint8_t> aloneB = test::DecodeFile(test::VectorPath(b));
        ASSERT_FALSE(aloneA.empty());
        ASSERT_FALSE(aloneB.empty());
        for (int round = 0; round < 3; ++round) {
            std::vector<uint8_t> togetherA, togetherB;
            std::thread first([&] { togetherA = test::DecodeFile(test::VectorPath(a)); });
            std::thread second([&] { togetherB = test::DecodeFile(test::VectorPath(b)); });
            first.join();
            second.join();
            EXPECT_EQ(togetherA, aloneA);
            EXPECT_EQ(togetherB, aloneB);
        }
    }
}

}  // namespace
}  // namespace taramil
