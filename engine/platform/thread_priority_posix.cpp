// Thread priorities as nice values: on Linux each thread has a nice value of its own,
// set through setpriority() with the thread's id.
#include "platform/thread_priority.h"

#include <algorithm>
#include <cerrno>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace taramil::platform {

namespace {

// Nice steps from the process's own value, by the Windows priority's range.
int NiceOffset(int32_t priority) {
    if (priority <= -15) return 19;
    if (priority <= -2) return 10;
    if (priority == -1) return 5;
    if (priority == 0) return 0;
    if (priority == 1) return -5;
    if (priority < 15) return -10;
    return -20;
}

}  // namespace

bool SetCurrentThreadPriority(int32_t priority) {
    if (priority == 0) return true;
#if defined(__linux__)
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, 0);  // the process's nice value
    if (base == -1 && errno != 0) return false;
    const int nice = std::clamp(base + NiceOffset(priority), -20, 19);
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, nice) == 0;
#else
    return false;
#endif
}

}  // namespace taramil::platform
