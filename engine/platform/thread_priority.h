// The scheduling priority of the calling thread. Priorities are given as the engine's
// interface takes them, in the values of the Windows thread priorities: -15 idle,
// -2 lowest, -1 below normal, 0 normal, 1 above normal, 2 highest, 15 time-critical.
// Elsewhere they become the nearest nice value of the thread, counted from the one it
// started with (that of the thread that started it): -15 → +19, -2 → +10, -1 → +5, 1 → -5, 2 → -10, 15 → -20 (values in between
// follow the range they fall in). Raising a thread above normal needs a privilege that a
// user's program usually lacks; the thread then stays at the process's priority.
#pragma once

#include <cstdint>

namespace taramil::platform {

// True when the system took the priority (0, normal, is always taken: the thread keeps
// the priority it was started with).
bool SetCurrentThreadPriority(int32_t priority);

}  // namespace taramil::platform
