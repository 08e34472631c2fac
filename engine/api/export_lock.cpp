/*
 * Serialises export calls on one mutex, with a released flag that holds other callers back while
 * the lock's owner waits without it.
 */
#include "api/export_lock.h"

#include <condition_variable>

#include "api/engine_state.h"

namespace taramil {

namespace {

thread_local bool IsPlaybackThread = false;

}  // namespace

ExportLock::ExportLock() {
    if (IsPlaybackThread) return;
    m_lock = std::unique_lock<std::mutex>(Exports.mutex);
    Exports.idle.wait(m_lock, [] { return !Exports.released; });
}

ExportLock::~ExportLock() = default;

void ExportLock::BeginRelease() {
    if (!m_lock.owns_lock()) return;
    Exports.released = true;
    m_lock.unlock();
}

void ExportLock::EndRelease() {
    // unlock() keeps the mutex pointer, so a null one means the constructor took no lock.
    if (m_lock.owns_lock() || !m_lock.mutex()) return;
    m_lock.lock();
    Exports.released = false;
    // Woken threads get the mutex only once this object's destructor unlocks it.
    Exports.idle.notify_all();
}

bool ExportLock::OnPlaybackThread() { return IsPlaybackThread; }

void ExportLock::MarkPlaybackThread() { IsPlaybackThread = true; }

}  // namespace taramil
