// Thread priorities in the Windows values of the interface become the thread's own nice
// value, counted from the process's; the playback thread takes the host's priority.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread_priority.h"
#include "taramil2.h"
#include "../input/mpeg_fixture.h"

namespace {

using taramil::platform::SetCurrentThreadPriority;

int ThreadNice() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

struct PriorityCase {
    int priority;
    int niceOffset;  // from the process's nice value
};

// Whether this process may raise a thread's priority (a capability or a nice limit that
// allows it), asked of the system on a thread of its own.
bool MayRaise(int base) {
    bool allowed = false;
    std::thread([&] {
        allowed = base > -20 &&
                  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), base - 1) == 0;
    }).join();
    return allowed;
}

// Lowering is always allowed; raising only with the privilege for it (the rows above
// normal are checked against what the system allows this process).
TEST(ThreadPriority, EachValueBecomesTheNearestNiceValue) {
    const int base = getpriority(PRIO_PROCESS, 0);
    const bool mayRaise = MayRaise(base);
    const PriorityCase cases[] = {
        {-15, 19}, {-7, 10}, {-2, 10}, {-1, 5}, {0, 0}, {1, -5}, {2, -10}, {15, -20},
    };
    for (const PriorityCase &c : cases) {
        int nice = 0;
        bool taken = false;
        std::thread([&] {
            taken = SetCurrentThreadPriority(c.priority);
            nice = ThreadNice();
        }).join();
        const int expected = std::clamp(base + c.niceOffset, -20, 19);
        if (expected < base && !mayRaise) {
            EXPECT_FALSE(taken) << c.priority << ": a raise without the privilege";
            EXPECT_EQ(nice, base) << c.priority;
            continue;
        }
        EXPECT_TRUE(taken) << c.priority;
        EXPECT_EQ(nice, expected) << "priority " << c.priority;
    }
}

// Nice values of this process's threads other than the calling one.
std::vector<int> OtherThreadsNice() {
    std::vector<int> values;
    const std::string self = std::to_string(syscall(SYS_gettid));
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == self) continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The fields after the command's closing parenthesis: state is field 3, nice 19.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        for (int k = 3; k <= 19 && fields >> field; ++k) {
            if (k == 19) values.push_back(std::stoi(field));
        }
    }
    return values;
}

TEST(ThreadPriority, ThePlaybackThreadRunsAtTheHostsPriority) {
    fixture::TempDir dir;
    const fixture::FrameParams layer2{3, 2, 10, 0, 0, 0, 0, false};
    const std::string in = dir.Write("priority.mp2", fixture::Stream(layer2, 400, 3));
    const int base = getpriority(PRIO_PROCESS, 0);
    ASSERT_TRUE(MPEG_Init());
    MPEG_SetInputFilename(in.c_str());
    const std::string out = dir.Path("priority.wav");  // the engine keeps the pointer
    MPEG_SetWAVFilename(out.c_str());
    MPEG_SetOutputMode(OP_WaveFile);
    MPEG_SetPlayPriority(-2);  // lowest
    EXPECT_EQ(MPEG_GetPlayPriority(), -2);
    ASSERT_EQ(MPEG_Open(), 0);
    ASSERT_EQ(MPEG_Play(), 0);
    ASSERT_TRUE(MPEG_Pause());  // the thread parks and stays
    bool found = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!found && std::chrono::steady_clock::now() < until) {
        for (int nice : OtherThreadsNice()) found = found || nice == std::min(base + 10, 19);
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(found) << "no thread at the lowest priority while playing";
    EXPECT_EQ(MPEG_Stop(), 0);
    EXPECT_EQ(MPEG_Close(), 0);
    MPEG_Deinit();
}

}  // namespace
