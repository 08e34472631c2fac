// A bound on a step that must not hang: when the step is not over in time, the process
// says which step hung and ends at once with a failure. A call that waits for ever (the
// fault such a test looks for) would otherwise hold the whole run until CTest's timeout,
// and could not even be reported.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class Watchdog {
public:
    Watchdog(std::string what, std::chrono::milliseconds limit) : m_what(std::move(what)) {
        m_thread = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_changed.wait_for(lock, limit, [this] { return m_over; })) return;
            std::fprintf(stderr, "HUNG: %s did not end within %lld ms\n", m_what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(3);
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_over = false;
    std::thread m_thread;
};

}  // namespace testsupport
