// The wave output device over the Windows multimedia wave-out functions.
//
// Each queued block is a prepared wave header written to the device. The system
// announces a finished header through a completion routine on a thread of its own, and
// from there only a critical section and an event may be used: no wave-out call, no
// allocation, no wait on anything the application holds. So the routine only marks the
// header done and wakes the device's hand-back thread. That thread takes the finished
// blocks off the front of the queue in the order they were written, unprepares them,
// and hands them back through the caller's notification, outside every lock.
//
// No lock of this file is held across a wave-out call: the system runs the completion
// routine while holding locks of its own that those calls take too.
#include "platform/wave_out.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <new>
#include <thread>

namespace taramil::platform {

namespace {

// One block on its way through the device. The wave header comes first, so the header
// the completion routine receives leads back to its entry.
struct Entry {
    WAVEHDR header{};
    WaveBlock *block = nullptr;
    uint64_t sequence = 0;  // order of writing
    bool written = false;   // handed to the device (a block of no length never is)
    bool done = false;      // the device has finished with it
    Entry *prev = nullptr;
    Entry *next = nullptr;
};

// The named bounds of the backend's waits, in ms:
// - the hand-back thread's sleep while it has nothing to do (a finished block or a close
//   wakes it sooner; the bound only covers a wake-up lost by a driver);
constexpr DWORD kHandBackIdleMs = 1000;
// - a reset's wait for the blocks the system finished to be handed back through the
//   notification (an unprepare and the owner's release each: microseconds);
constexpr ULONGLONG kBlocksBackWaitMs = 1000;
// - a close's wait for the hand-back thread to end; one that takes longer (held up in a
//   driver's unprepare) ends on its own and frees the device itself.
constexpr DWORD kHandBackEndWaitMs = 1000;

std::atomic<uint32_t> OpenDevices{0};
std::atomic<uint32_t> QueuePeak{0};
std::atomic<uint32_t> LastRate{0};
std::atomic<uint32_t> Opens{0};

bool ValidFormat(const WaveFormat &format) {
    return format.samplesPerSecond > 0 && format.samplesPerSecond <= 384000 &&
           format.channels >= 1 && format.channels <= 8 &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16);
}

}  // namespace

struct WaveOut {
    HWAVEOUT handle = nullptr;
    WaveDoneFn done = nullptr;
    void *context = nullptr;

    // Guards everything below. Taken by the completion routine, so it is only ever held
    // for a few list operations, never over a wave-out call or a notification.
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE returned;  // a batch of blocks has been handed back
    HANDLE wake = nullptr;        // auto-reset: the hand-back thread has work
    Entry *head = nullptr;        // blocks in the order written, until handed back
    Entry *tail = nullptr;
    uint32_t queued = 0;
    uint32_t handingBack = 0;  // off the queue, notification not yet ended
    uint64_t nextSequence = 0;
    // The system's play position is a 32-bit byte count: the last one read and the
    // wraps seen since the open or the last reset make it 64-bit.
    uint32_t lastPosition = 0;
    uint64_t positionWraps = 0;
    uint32_t bytesPerFrame = 4;
    uint32_t samplesPerSecond = 44100;
    bool paused = false;
    bool quit = false;
    bool exited = false;    // the hand-back thread is past its last use of the lock
    bool orphaned = false;  // the close gave up waiting: the thread frees the device

    std::thread handBack;

    WaveOut() { ::InitializeCriticalSection(&lock); ::InitializeConditionVariable(&returned); }
    ~WaveOut() {
        if (wake) ::CloseHandle(wake);
        ::DeleteCriticalSection(&lock);
    }
    WaveOut(const WaveOut &) = delete;
    WaveOut &operator=(const WaveOut &) = delete;

    void Append(Entry *entry) {
        entry->sequence = nextSequence++;
        entry->prev = tail;
        entry->next = nullptr;
        if (tail) {
            tail->next = entry;
        } else {
            head = entry;
        }
        tail = entry;
        ++queued;
    }

    void Unlink(Entry *entry) {
        (entry->prev ? entry->prev->next : head) = entry->next;
        (entry->next ? entry->next->prev : tail) = entry->prev;
        entry->prev = entry->next = nullptr;
        --queued;
    }

    // Blocks the device has finished, from the front of the queue. A block of no length
    // is finished as soon as everything written before it is.
    Entry *TakeFinishedLocked(uint32_t &count) {
        Entry *first = nullptr;
        Entry *last = nullptr;
        count = 0;
        while (head && (head->done || !head->written)) {
            Entry *entry = head;
            Unlink(entry);
            (last ? last->next : first) = entry;
            last = entry;
            ++count;
        }
        handingBack += count;
        return first;
    }

    // The hand-back thread. At its end it tells the close, which joins it; a close that
    // gave up waiting has left the device to it, and it frees the device itself.
    void HandBack() {
        HandBackLoop();
        // Woken inside the section: once it is left, a close may free the device.
        ::EnterCriticalSection(&lock);
        exited = true;
        const bool orphan = orphaned;
        ::WakeAllConditionVariable(&returned);
        ::LeaveCriticalSection(&lock);
        if (orphan) delete this;
    }

    void HandBackLoop() {
        for (;;) {
            ::WaitForSingleObject(wake, kHandBackIdleMs);
            for (;;) {
                uint32_t count = 0;
                ::EnterCriticalSection(&lock);
                Entry *finished = TakeFinishedLocked(count);
                const bool leave = quit && count == 0;
                ::LeaveCriticalSection(&lock);
                if (leave) return;
                if (count == 0) break;
                while (finished) {
                    Entry *next = finished->next;
                    if (finished->written)
                        ::waveOutUnprepareHeader(handle, &finished->header, sizeof(WAVEHDR));
                    WaveBlock *block = finished->block;
                    block->next = nullptr;
                    block->played = block->length;
                    delete finished;
                    done(context, block);  // the owner may release the block here
                    finished = next;
                }
                ::EnterCriticalSection(&lock);
                handingBack -= count;
                ::LeaveCriticalSection(&lock);
                ::WakeAllConditionVariable(&returned);
            }
        }
    }
};

namespace {

// The system's completion routine: marks a finished header and wakes the hand-back
// thread. Only a critical section and SetEvent are used here, as the system asks.
void CALLBACK CompletionRoutine(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                DWORD_PTR) {
    if (message != WOM_DONE) return;
    auto *device = reinterpret_cast<WaveOut *>(instance);
    auto *entry = reinterpret_cast<Entry *>(param1);
    // Woken inside the section: once it is left, the hand-back thread may return the
    // last block and a close may free the device, so nothing of it is touched after.
    ::EnterCriticalSection(&device->lock);
    entry->done = true;
    ::SetEvent(device->wake);
    ::LeaveCriticalSection(&device->lock);
}

WaveResult FromOpenResult(MMRESULT result) {
    switch (result) {
    case MMSYSERR_NOERROR: return WaveResult::Ok;
    case MMSYSERR_BADDEVICEID:
    case MMSYSERR_NODRIVER:
    case MMSYSERR_ALLOCATED: return WaveResult::NoDevice;
    case WAVERR_BADFORMAT: return WaveResult::BadFormat;
    default: return WaveResult::Failed;
    }
}

}  // namespace

uint32_t WaveOutDeviceCount() { return ::waveOutGetNumDevs(); }

WaveResult WaveOutOpen(WaveOut **device, uint32_t number, const WaveFormat &format,
                       WaveDoneFn done, void *context) {
    if (!device) return WaveResult::Failed;
    *device = nullptr;
    if (!done) return WaveResult::Failed;
    if (!ValidFormat(format)) return WaveResult::BadFormat;
    if (number >= ::waveOutGetNumDevs()) return WaveResult::NoDevice;

    auto *open = new (std::nothrow) WaveOut;
    if (!open) return WaveResult::Failed;
    open->done = done;
    open->context = context;
    open->bytesPerFrame = uint32_t(format.channels) * (format.bitsPerSample / 8u);
    open->samplesPerSecond = format.samplesPerSecond;
    open->wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!open->wake) {
        delete open;
        return WaveResult::Failed;
    }

    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = format.channels;
    pcm.nSamplesPerSec = format.samplesPerSecond;
    pcm.wBitsPerSample = format.bitsPerSample;
    pcm.nBlockAlign = static_cast<WORD>(format.channels * (format.bitsPerSample / 8));
    pcm.nAvgBytesPerSec = format.samplesPerSecond * pcm.nBlockAlign;
    pcm.cbSize = 0;
    const MMRESULT result =
        ::waveOutOpen(&open->handle, number, &pcm, reinterpret_cast<DWORD_PTR>(&CompletionRoutine),
                      reinterpret_cast<DWORD_PTR>(open), CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR) {
        delete open;
        return FromOpenResult(result);
    }
    try {
        open->handBack = std::thread([open] { open->HandBack(); });
    } catch (...) {
        ::waveOutClose(open->handle);
        delete open;
        return WaveResult::Failed;
    }
    LastRate.store(format.samplesPerSecond, std::memory_order_relaxed);
    Opens.fetch_add(1, std::memory_order_relaxed);
    OpenDevices.fetch_add(1, std::memory_order_relaxed);
    *device = open;
    return WaveResult::Ok;
}

WaveResult WaveOutWrite(WaveOut *device, WaveBlock *block) {
    if (!device || !block || (!block->data && block->length > 0)) return WaveResult::Failed;
    auto *entry = new (std::nothrow) Entry;
    if (!entry) return WaveResult::Failed;
    block->next = nullptr;
    block->played = 0;
    // Once on the queue, an entry that is not written may be handed back (and freed) by
    // the hand-back thread at any moment: only this copy is read afterwards.
    const bool written = block->length > 0;
    entry->block = block;
    entry->written = written;
    if (written) {
        entry->header.lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t *>(block->data));
        entry->header.dwBufferLength = block->length;
        if (::waveOutPrepareHeader(device->handle, &entry->header, sizeof(WAVEHDR)) !=
            MMSYSERR_NOERROR) {
            delete entry;
            return WaveResult::Failed;
        }
    }

    ::EnterCriticalSection(&device->lock);
    device->Append(entry);
    const uint32_t queued = device->queued;
    ::LeaveCriticalSection(&device->lock);
    uint32_t peak = QueuePeak.load(std::memory_order_relaxed);
    while (queued > peak && !QueuePeak.compare_exchange_weak(peak, queued)) {
    }

    if (!written) {
        // Comes back once the blocks ahead of it are back (at once when there are none).
        ::SetEvent(device->wake);
        return WaveResult::Ok;
    }
    if (::waveOutWrite(device->handle, &entry->header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        // Never reached the device, so it cannot have finished: it is still queued here.
        ::EnterCriticalSection(&device->lock);
        device->Unlink(entry);
        ::LeaveCriticalSection(&device->lock);
        ::waveOutUnprepareHeader(device->handle, &entry->header, sizeof(WAVEHDR));
        delete entry;
        // Blocks of no length queued behind it may be waiting for it.
        ::SetEvent(device->wake);
        return WaveResult::Failed;
    }
    return WaveResult::Ok;
}

WaveResult WaveOutPause(WaveOut *device) {
    if (!device) return WaveResult::Failed;
    ::EnterCriticalSection(&device->lock);
    device->paused = true;
    ::LeaveCriticalSection(&device->lock);
    return ::waveOutPause(device->handle) == MMSYSERR_NOERROR ? WaveResult::Ok
                                                              : WaveResult::Failed;
}

WaveResult WaveOutRestart(WaveOut *device) {
    if (!device) return WaveResult::Failed;
    ::EnterCriticalSection(&device->lock);
    device->paused = false;
    ::LeaveCriticalSection(&device->lock);
    return ::waveOutRestart(device->handle) == MMSYSERR_NOERROR ? WaveResult::Ok
                                                                : WaveResult::Failed;
}

WaveResult WaveOutReset(WaveOut *device) {
    if (!device) return WaveResult::Failed;
    ::EnterCriticalSection(&device->lock);
    const uint64_t limit = device->nextSequence;  // every block written before the reset
    const bool paused = device->paused;
    ::LeaveCriticalSection(&device->lock);

    const MMRESULT result = ::waveOutReset(device->handle);
    // A paused device stays paused, whatever the system does with its pause at a reset.
    if (paused) ::waveOutPause(device->handle);
    // The reset sets the system's play position back to 0.
    ::EnterCriticalSection(&device->lock);
    device->lastPosition = 0;
    device->positionWraps = 0;
    ::LeaveCriticalSection(&device->lock);
    if (result != MMSYSERR_NOERROR) return WaveResult::Failed;

    // The system marks every header done; the reset is complete once the hand-back
    // thread has returned them all through the notification, normally at once. One held
    // up longer than the bound (a driver's unprepare, the owner's notification) gives
    // the reset up: the blocks come back later, and a close is refused until they have.
    ::SetEvent(device->wake);
    const ULONGLONG deadline = ::GetTickCount64() + kBlocksBackWaitMs;
    bool back = true;
    ::EnterCriticalSection(&device->lock);
    while ((device->head && device->head->sequence < limit) || device->handingBack > 0) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) {
            back = false;
            break;
        }
        ::SleepConditionVariableCS(&device->returned, &device->lock, static_cast<DWORD>(deadline - now));
    }
    ::LeaveCriticalSection(&device->lock);
    return back ? WaveResult::Ok : WaveResult::Failed;
}

uint64_t WaveOutPlayedBytes(WaveOut *device) {
    if (!device) return 0;
    MMTIME time{};
    time.wType = TIME_BYTES;
    if (::waveOutGetPosition(device->handle, &time, sizeof time) != MMSYSERR_NOERROR) return 0;
    // A driver may answer in another unit than asked for.
    uint64_t bytes = 0;
    switch (time.wType) {
    case TIME_BYTES: bytes = time.u.cb; break;
    case TIME_SAMPLES: bytes = uint64_t{time.u.sample} * device->bytesPerFrame; break;
    case TIME_MS:
        bytes = uint64_t{time.u.ms} * device->samplesPerSecond / 1000 * device->bytesPerFrame;
        break;
    default: return 0;
    }
    ::EnterCriticalSection(&device->lock);
    const uint32_t low = static_cast<uint32_t>(bytes);
    if (low < device->lastPosition) ++device->positionWraps;
    device->lastPosition = low;
    const uint64_t played = device->positionWraps << 32 | low;
    ::LeaveCriticalSection(&device->lock);
    return played;
}

WaveResult WaveOutClose(WaveOut *device) {
    if (!device) return WaveResult::Failed;
    ::EnterCriticalSection(&device->lock);
    const bool busy = device->head || device->handingBack > 0;
    ::LeaveCriticalSection(&device->lock);
    if (busy) return WaveResult::StillPlaying;
    // Nothing is queued, so the system has no header of ours left; any other refusal
    // leaves the device forgotten all the same.
    if (::waveOutClose(device->handle) == WAVERR_STILLPLAYING) return WaveResult::StillPlaying;

    ::EnterCriticalSection(&device->lock);
    device->quit = true;
    ::LeaveCriticalSection(&device->lock);
    ::SetEvent(device->wake);
    OpenDevices.fetch_sub(1, std::memory_order_relaxed);
    // The hand-back thread ends at once (nothing is queued); within the bound it is
    // joined and the device freed here, else it is left the device to free.
    const ULONGLONG deadline = ::GetTickCount64() + kHandBackEndWaitMs;
    ::EnterCriticalSection(&device->lock);
    while (!device->exited) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) break;
        ::SleepConditionVariableCS(&device->returned, &device->lock, static_cast<DWORD>(deadline - now));
    }
    const bool exited = device->exited;
    if (!exited) {
        device->handBack.detach();
        device->orphaned = true;
    }
    ::LeaveCriticalSection(&device->lock);
    if (exited) {
        device->handBack.join();  // past its last use of the device
        delete device;
    }
    return WaveResult::Ok;
}

uint32_t WaveOutOpenDevices() { return OpenDevices.load(std::memory_order_relaxed); }

uint32_t WaveOutTakeQueuePeak() { return QueuePeak.exchange(0); }

uint32_t WaveOutLastRate() { return LastRate.load(std::memory_order_relaxed); }

uint32_t WaveOutTakeOpens() { return Opens.exchange(0); }

// The system's wave output does not say when its queue ran dry.
uint32_t WaveOutTakeUnderruns() { return 0; }

}  // namespace taramil::platform
