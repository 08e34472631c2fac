// The wave output device over SDL2 audio.
//
// Each open device is one SDL audio device in callback mode. SDL's audio thread asks for
// a buffer of about 46 ms at a time; the callback copies it from the head of the queue
// and plays silence where the queue runs dry or while paused. Blocks whose last byte has
// been copied are taken off the queue and handed back through the notification, outside
// the queue's lock, so the notification may take the caller's own locks freely.
//
// The audio subsystem is started with the first user (a count or an open device) and
// shut down with the last, so SDL_AUDIODRIVER is read afresh whenever no device is open.
//
// SDL2 itself is loaded when a device is first counted or opened, not with the engine:
// a host that decodes into a file or into nothing never loads it (nor the dozens of
// libraries it brings), and starts as fast as a plain C program. Without SDL2 on the
// machine there is simply no device.
#include "platform/wave_out.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

namespace taramil::platform {

struct WaveOut {
    SDL_AudioDeviceID id = 0;
    WaveDoneFn done = nullptr;
    void *context = nullptr;
    uint8_t silence = 0;

    std::mutex mutex;  // guards everything below
    std::condition_variable allReturned;
    WaveBlock *head = nullptr;
    WaveBlock *tail = nullptr;
    uint32_t queued = 0;     // blocks on the queue
    uint32_t returning = 0;  // blocks off the queue whose notification has not ended
    uint64_t playedBytes = 0;  // block bytes copied out since the open or the last reset
    bool paused = false;
    bool starving = false;  // the last buffer ran out of queued blocks (an underrun counted)
};

namespace {

// The SDL functions the backend calls, from the library loaded at run time.
struct SdlApi {
    bool loaded = false;
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_GetNumAudioDevices) GetNumAudioDevices = nullptr;
    decltype(&SDL_GetAudioDeviceName) GetAudioDeviceName = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_TLSCleanup) TLSCleanup = nullptr;  // SDL 2.0.16 on; optional
};

SdlApi LoadSdl() {
    SdlApi api;
    void *library = nullptr;
    for (const char *name : {"libSDL2-2.0.so.0", "libSDL2.so"})
        if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
    if (library == nullptr) return api;
    // The library stays loaded for the life of the process: its audio threads and
    // per-thread data may outlive any one device.
    auto bind = [library](auto &function, const char *symbol) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, symbol));
        return function != nullptr;
    };
    // Every function is looked up, found or not; all of them are needed.
    const bool found[] = {bind(api.SetHint, "SDL_SetHint"),
                          bind(api.InitSubSystem, "SDL_InitSubSystem"),
                          bind(api.QuitSubSystem, "SDL_QuitSubSystem"),
                          bind(api.GetNumAudioDevices, "SDL_GetNumAudioDevices"),
                          bind(api.GetAudioDeviceName, "SDL_GetAudioDeviceName"),
                          bind(api.OpenAudioDevice, "SDL_OpenAudioDevice"),
                          bind(api.PauseAudioDevice, "SDL_PauseAudioDevice"),
                          bind(api.CloseAudioDevice, "SDL_CloseAudioDevice")};
    api.loaded = std::all_of(std::begin(found), std::end(found), [](bool f) { return f; });
    bind(api.TLSCleanup, "SDL_TLSCleanup");
    return api;
}

// Loaded on first use; safe from any thread.
const SdlApi &Sdl() {
    static const SdlApi api = LoadSdl();
    return api;
}

// A lock that can be taken with a bound (std::timed_mutex's own bounded take is one the
// thread sanitizer cannot follow).
class BoundedMutex {
public:
    void lock() {
        std::unique_lock<std::mutex> guard(m_mutex);
        m_freed.wait(guard, [this] { return !m_held; });
        m_held = true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period> &bound) {
        std::unique_lock<std::mutex> guard(m_mutex);
        if (!m_freed.wait_for(guard, bound, [this] { return !m_held; })) return false;
        m_held = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_held = false;
        }
        m_freed.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    bool m_held = false;
};

// Serialises SDL's device management calls and counts the users of the audio subsystem.
// Taken with a bound wherever a host's call may be waiting (a count, an open): a close
// that SDL holds up (its audio thread stuck in a driver) keeps it on the closer thread,
// which alone takes it without a bound.
BoundedMutex AudioMutex;
int AudioUsers = 0;

// The named bounds of the backend's waits, in ms:
// - for AudioMutex in a count or an open (a close of another device normally holds it
//   about three SDL buffers, 150 ms);
constexpr auto kAudioLockWait = std::chrono::milliseconds(1000);
// - in a reset, for blocks SDL's thread has taken off the queue to come back through
//   the notification (a copy and a wake-up: microseconds);
constexpr auto kBlocksBackWait = std::chrono::milliseconds(1000);
// - in a close, for SDL to end the device's audio thread (about three buffers); a driver
//   that takes longer finishes the close on the closer thread.
constexpr auto kCloseWait = std::chrono::milliseconds(1000);
std::atomic<uint32_t> OpenDevices{0};
std::atomic<uint32_t> QueuePeak{0};
std::atomic<uint32_t> LastRate{0};
std::atomic<uint32_t> Opens{0};
std::atomic<uint32_t> Underruns{0};

// SDL keeps a block of per-thread data (its error text) for every thread that calls it,
// and frees it only for threads it created itself. The engine calls in from the host's
// thread and from its playback threads, so the data is dropped when each call is done.
struct DropSdlThreadData {
    DropSdlThreadData() = default;
    DropSdlThreadData(const DropSdlThreadData &) = delete;
    DropSdlThreadData &operator=(const DropSdlThreadData &) = delete;
    ~DropSdlThreadData() {
        if (Sdl().TLSCleanup) Sdl().TLSCleanup();
    }
};

bool AcquireAudioLocked() {
    if (!Sdl().loaded) return false;
    // By default SDL takes SIGINT and SIGTERM over and turns them into events that no one
    // reads here: the host would then ignore Ctrl+C and kill for as long as a file plays.
    // A library leaves the host's signals alone (the environment variable still wins).
    if (AudioUsers == 0) Sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (AudioUsers == 0 && Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    ++AudioUsers;
    return true;
}

void ReleaseAudioLocked() {
    if (--AudioUsers == 0) Sdl().QuitSubSystem(SDL_INIT_AUDIO);
}

// Frames per SDL buffer: the largest power of two within 50 ms (2048 at 44.1 and 48 kHz).
// A pause or a reset is heard within that, and closing costs about three buffers (SDL
// lets the last ones drain before its thread ends); SDL's thread wakes once a buffer,
// about 22 times a second. Drivers that pace themselves with a sleep of whole
// milliseconds per buffer (dummy, disk) keep nearest to real time with buffers this long
// and a power of two.
// A caller with short blocks (a short queue, for controls heard at once) gets buffers no
// longer than its blocks.
Uint16 BufferFrames(uint32_t samplesPerSecond, uint32_t blockFrames = 0) {
    uint32_t frames = 32;
    while (frames * 2 <= samplesPerSecond / 20 && frames < 8192 &&
           (blockFrames == 0 || frames * 2 <= blockFrames))
        frames *= 2;
    return static_cast<Uint16>(frames);
}

bool ToSdlFormat(const WaveFormat &format, SDL_AudioFormat *out) {
    if (format.samplesPerSecond == 0 || format.samplesPerSecond > 384000) return false;
    if (format.channels < 1 || format.channels > 8) return false;
    if (format.bitsPerSample == 16) {
        *out = AUDIO_S16LSB;
    } else if (format.bitsPerSample == 8) {
        *out = AUDIO_U8;
    } else {
        return false;
    }
    return true;
}

// Hands a list of finished blocks back, then marks them returned. The device may be
// closed by another thread as soon as `returning` reaches 0, so nothing touches it after
// the final unlock.
void GiveBack(WaveOut *device, WaveBlock *list, uint32_t count) {
    while (list) {
        WaveBlock *next = list->next;  // the block may be released by its owner in done()
        list->next = nullptr;
        device->done(device->context, list);
        list = next;
    }
    if (count == 0) return;
    std::lock_guard<std::mutex> lock(device->mutex);
    device->returning -= count;
    if (device->returning == 0) device->allReturned.notify_all();
}

void SDLCALL FillStream(void *userdata, Uint8 *stream, int len) {
    auto *device = static_cast<WaveOut *>(userdata);
    const auto size = static_cast<uint32_t>(len);
    uint32_t filled = 0;
    WaveBlock *finished = nullptr;
    WaveBlock **finishedTail = &finished;
    uint32_t finishedCount = 0;
    // Takes the head block off the queue onto the list handed back after the lock.
    auto finishHead = [&] {
        WaveBlock *block = device->head;
        --device->queued;
        device->head = block->next;
        if (!device->head) device->tail = nullptr;
        block->next = nullptr;
        *finishedTail = block;
        finishedTail = &block->next;
        ++finishedCount;
    };
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        if (!device->paused) {
            while (device->head && filled < size) {
                WaveBlock *block = device->head;
                const uint32_t take = std::min(size - filled, block->length - block->played);
                if (take > 0) std::memcpy(stream + filled, block->data + block->played, take);
                block->played += take;
                filled += take;
                if (block->played < block->length) break;
                finishHead();
            }
            device->playedBytes += filled;
            // Blocks of no length behind the last one played come back with it.
            while (device->head && device->head->length == 0) finishHead();
            // Sound was wanted and the queue had none: once per stretch of starving, and
            // only after something played (a new device waits for its first block).
            const bool starved = filled < size && device->playedBytes > 0;
            if (starved && !device->starving) Underruns.fetch_add(1, std::memory_order_relaxed);
            device->starving = starved;
        }
        device->returning += finishedCount;
    }
    if (filled < size) std::memset(stream + filled, device->silence, size - filled);
    GiveBack(device, finished, finishedCount);
}

}  // namespace

uint32_t WaveOutDeviceCount() {
    DropSdlThreadData dropAfterwards;
    std::unique_lock<BoundedMutex> lock(AudioMutex, kAudioLockWait);
    if (!lock.owns_lock() || !AcquireAudioLocked()) return 0;
    uint32_t count = 0;
    const int listed = Sdl().GetNumAudioDevices(0);
    if (listed > 0) {
        count = static_cast<uint32_t>(listed);
    } else {
        // Some drivers play without listing their devices: count the default device if it
        // can be opened at all.
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16LSB;
        want.channels = 2;
        want.samples = BufferFrames(44100);
        const SDL_AudioDeviceID probe = Sdl().OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (probe != 0) {
            Sdl().CloseAudioDevice(probe);
            count = 1;
        }
    }
    ReleaseAudioLocked();
    return count;
}

WaveResult WaveOutOpen(WaveOut **device, uint32_t number, const WaveFormat &format,
                       WaveDoneFn done, void *context) {
    if (!device) return WaveResult::Failed;
    *device = nullptr;
    if (!done) return WaveResult::Failed;
    SDL_AudioFormat sdlFormat = 0;
    if (!ToSdlFormat(format, &sdlFormat)) return WaveResult::BadFormat;

    auto *open = new (std::nothrow) WaveOut;
    if (!open) return WaveResult::Failed;
    DropSdlThreadData dropAfterwards;
    open->done = done;
    open->context = context;

    std::unique_lock<BoundedMutex> lock(AudioMutex, kAudioLockWait);
    if (!lock.owns_lock() || !AcquireAudioLocked()) {
        delete open;
        return WaveResult::NoDevice;
    }
    const int listed = Sdl().GetNumAudioDevices(0);
    const char *name = nullptr;  // the default device
    WaveResult failure = WaveResult::Ok;
    if (listed > 0) {
        if (number >= static_cast<uint32_t>(listed) ||
            !(name = Sdl().GetAudioDeviceName(static_cast<int>(number), 0))) {
            failure = WaveResult::NoDevice;
        }
    } else if (number != 0) {
        failure = WaveResult::NoDevice;
    }
    if (failure == WaveResult::Ok) {
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(format.samplesPerSecond);
        want.format = sdlFormat;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = BufferFrames(format.samplesPerSecond, format.blockFrames);
        want.callback = FillStream;
        want.userdata = open;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the hardware takes, so the callback
        // always sees exactly the caller's format.
        open->id = Sdl().OpenAudioDevice(name, 0, &want, &have, 0);
        if (open->id == 0) {
            failure = name || listed > 0 ? WaveResult::Failed : WaveResult::NoDevice;
        } else {
            open->silence = have.silence;
        }
    }
    if (failure != WaveResult::Ok) {
        ReleaseAudioLocked();
        lock.unlock();
        delete open;
        return failure;
    }
    Sdl().PauseAudioDevice(open->id, 0);
    LastRate.store(format.samplesPerSecond, std::memory_order_relaxed);
    OpenDevices.fetch_add(1, std::memory_order_relaxed);
    Opens.fetch_add(1, std::memory_order_relaxed);
    *device = open;
    return WaveResult::Ok;
}

WaveResult WaveOutWrite(WaveOut *device, WaveBlock *block) {
    if (!device || !block || (!block->data && block->length > 0)) return WaveResult::Failed;
    block->next = nullptr;
    block->played = 0;
    std::lock_guard<std::mutex> lock(device->mutex);
    if (device->tail) {
        device->tail->next = block;
    } else {
        device->head = block;
    }
    device->tail = block;
    const uint32_t queued = ++device->queued;
    uint32_t peak = QueuePeak.load(std::memory_order_relaxed);
    while (queued > peak && !QueuePeak.compare_exchange_weak(peak, queued)) {
    }
    return WaveResult::Ok;
}

WaveResult WaveOutPause(WaveOut *device) {
    if (!device) return WaveResult::Failed;
    std::lock_guard<std::mutex> lock(device->mutex);
    device->paused = true;
    return WaveResult::Ok;
}

WaveResult WaveOutRestart(WaveOut *device) {
    if (!device) return WaveResult::Failed;
    std::lock_guard<std::mutex> lock(device->mutex);
    device->paused = false;
    return WaveResult::Ok;
}

WaveResult WaveOutReset(WaveOut *device) {
    if (!device) return WaveResult::Failed;
    WaveBlock *queued = nullptr;
    uint32_t count = 0;
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        queued = device->head;
        device->head = device->tail = nullptr;
        device->queued = 0;
        device->playedBytes = 0;
        device->starving = false;
        for (WaveBlock *block = queued; block; block = block->next) ++count;
        device->returning += count;
    }
    GiveBack(device, queued, count);
    // Blocks the audio thread took off the queue just before are on their way back too;
    // the reset is complete when they are, which takes microseconds unless their
    // notification is held up: then the reset gives up at its bound (they come back
    // later, and a close is refused until they have).
    std::unique_lock<std::mutex> lock(device->mutex);
    if (!device->allReturned.wait_for(lock, kBlocksBackWait, [device] { return device->returning == 0; }))
        return WaveResult::Failed;
    return WaveResult::Ok;
}

uint64_t WaveOutPlayedBytes(WaveOut *device) {
    if (!device) return 0;
    std::lock_guard<std::mutex> lock(device->mutex);
    return device->playedBytes;
}

WaveResult WaveOutClose(WaveOut *device) {
    if (!device) return WaveResult::Failed;
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        if (device->head || device->returning > 0) return WaveResult::StillPlaying;
    }
    // SDL's close waits for the device's audio thread to end, which a driver may hold
    // up: the close runs on a thread of its own, waited for within kCloseWait. One that
    // takes longer finishes there (the device freed after SDL is done with it), and the
    // caller goes on: the device is closed as far as it is concerned.
    struct Closing {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    auto closing = std::make_shared<Closing>();
    auto close = [device, closing] {
        {
            DropSdlThreadData dropAfterwards;
            std::lock_guard<BoundedMutex> lock(AudioMutex);
            Sdl().CloseAudioDevice(device->id);  // waits for the audio thread to end
            ReleaseAudioLocked();
        }
        OpenDevices.fetch_sub(1, std::memory_order_relaxed);
        delete device;
        std::lock_guard<std::mutex> lock(closing->mutex);
        closing->done = true;
        closing->ended.notify_all();
    };
    std::thread closer;
    try {
        closer = std::thread(close);
    } catch (...) {
        close();  // no thread to be had: closed here
        return WaveResult::Ok;
    }
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(closing->mutex);
        ended = closing->ended.wait_for(lock, kCloseWait, [&closing] { return closing->done; });
    }
    // A close that ended is joined: the thread is past its last instruction before the
    // caller goes on, so a host may end the engine and unload the library at once.
    if (ended) {
        closer.join();
    } else {
        closer.detach();
    }
    return WaveResult::Ok;
}

uint32_t WaveOutOpenDevices() { return OpenDevices.load(std::memory_order_relaxed); }

uint32_t WaveOutTakeQueuePeak() { return QueuePeak.exchange(0); }

uint32_t WaveOutLastRate() { return LastRate.load(std::memory_order_relaxed); }

uint32_t WaveOutTakeOpens() { return Opens.exchange(0); }

uint32_t WaveOutTakeUnderruns() { return Underruns.exchange(0); }

}  // namespace taramil::platform
