// Decoders share nothing: two of them on two threads at once, on different streams, give
// exactly the samples each gives alone. (Run under ThreadSanitizer in CI.)
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "decoder_test_support.h"

namespace taramil {
namespace {

TEST(ConcurrentDecoders, TwoThreadsGiveTheSamplesOfEachDecodedAlone) {
    if (!test::HaveVectors()) GTEST_SKIP() << "conformance streams not present";
    // Pairs of different layers, rates and channel modes.
    const std::pair<const char *, const char *> pairs[] = {
        {"l3-sin1k0db.bit", "l2-fl11.bit"},
        {"extra/m25_11k_joint.mp3", "l1-fl2.bit"},
        {"l3-test45.bit", "extra/m1_44k_joint_transients.mp3"},
    };
    for (const auto &[a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " with " + b);
        if (!std::filesystem::exists(test::VectorPath(a)) ||
            !std::filesystem::exists(test::VectorPath(b)))
            continue;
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
