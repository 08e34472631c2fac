// Thread priorities on Windows: the value is the system's own thread priority.
#include "platform/thread_priority.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace taramil::platform {

bool SetCurrentThreadPriority(int32_t priority) {
    if (priority == 0) return true;
    return ::SetThreadPriority(::GetCurrentThread(), priority) != 0;
}

}  // namespace taramil::platform
