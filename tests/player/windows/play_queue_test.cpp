// TPlayQueue on its own: the current file as the queue is set and walked.
#include "play_queue.h"

#include <gtest/gtest.h>

namespace {

// The first test pins the empty state; the second runs a table of moves on one queue, then
// replaces its list. The names are plain strings, and no files are made for them.
TEST(TPlayQueue, AnEmptyQueueHasNoCurrentFileAndDoesNotMove)
{
    TPlayQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Index(), -1);
    EXPECT_TRUE(queue.Current().isEmpty());
    EXPECT_FALSE(queue.HasNext());
    EXPECT_FALSE(queue.HasPrevious());
    EXPECT_FALSE(queue.Next());
    EXPECT_FALSE(queue.Previous());
    queue.SetFiles({QStringLiteral("a")});
    // Clearing a filled queue must bring the index back from 0 to -1.
    queue.SetFiles({});
    EXPECT_EQ(queue.Index(), -1);
}

TEST(TPlayQueue, WalksForwardAndBackAndStopsAtTheEnds)
{
    TPlayQueue queue;
    queue.SetFiles({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    struct Step {
        bool Forward;
        bool Moved;
        const char *Current;
        bool HasNext;
        bool HasPrevious;
    };
    // Row order matters, as each move starts where the last ended: refused at "a", on to "c",
    // refused there, then back to "a".
    const Step steps[] = {
        {false, false, "a", true, false}, {true, true, "b", true, true},
        {true, true, "c", false, true},   {true, false, "c", false, true},
        {false, true, "b", true, true},   {false, true, "a", true, false},
    };
    for (const Step &step : steps) {
        // This makes the move, so it must precede the checks below.
        EXPECT_EQ(step.Forward ? queue.Next() : queue.Previous(), step.Moved) << step.Current;
        EXPECT_EQ(queue.Current(), QLatin1String(step.Current));
        EXPECT_EQ(queue.HasNext(), step.HasNext) << step.Current;
        EXPECT_EQ(queue.HasPrevious(), step.HasPrevious) << step.Current;
    }
    // A new list starts again at its first file.
    queue.Next();
    // The queue stands at index 1, which also exists in the new list, so only a real reset gives
    // 0.
    queue.SetFiles({QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(queue.Index(), 0);
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.Current(), QStringLiteral("x"));
}

} // namespace
