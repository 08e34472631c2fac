// The system's sample-rate converter: libsoxr, loaded with dlopen on first use. The
// engine links against nothing of it; without the library there is no converter.
#include "platform/system_resampler.h"

#include <dlfcn.h>
#include <soxr.h>

#include <new>
#include <type_traits>

namespace taramil::platform {

namespace {

struct SoxrApi {
    bool loaded = false;
    decltype(&soxr_create) Create = nullptr;
    decltype(&soxr_process) Process = nullptr;
    decltype(&soxr_delete) Delete = nullptr;
};

SoxrApi LoadSoxr() {
    SoxrApi api;
    void *library = dlopen("libsoxr.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return api;
    // Kept loaded for the life of the process, like any library a converter came from.
    auto bind = [library](auto &function, const char *symbol) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, symbol));
        return function != nullptr;
    };
    const bool create = bind(api.Create, "soxr_create");
    const bool process = bind(api.Process, "soxr_process");
    const bool release = bind(api.Delete, "soxr_delete");
    api.loaded = create && process && release;
    return api;
}

// Loaded once, from whichever thread asks first.
const SoxrApi &Soxr() {
    static const SoxrApi api = LoadSoxr();
    return api;
}

}  // namespace

struct SystemResampler {
    soxr_t handle = nullptr;
};

SystemResampler *SystemResamplerCreate(double inRate, double outRate, unsigned channels) {
    const SoxrApi &api = Soxr();
    if (!api.loaded || inRate <= 0 || outRate <= 0 || channels == 0) return nullptr;
    soxr_error_t error = nullptr;
    // Float samples in and out, the library's high quality, on the caller's thread alone
    // (the defaults of a null specification; one thread starts no helper threads).
    soxr_t handle = api.Create(inRate, outRate, channels, &error, nullptr, nullptr, nullptr);
    if (handle == nullptr || error != nullptr) {
        if (handle) api.Delete(handle);
        return nullptr;
    }
    auto *resampler = new (std::nothrow) SystemResampler;
    if (resampler == nullptr) {
        api.Delete(handle);
        return nullptr;
    }
    resampler->handle = handle;
    return resampler;
}

bool SystemResamplerProcess(SystemResampler *resampler, const float *in, size_t frames,
                            size_t &used, float *out, size_t room, size_t &made) {
    used = 0;
    made = 0;
    if (resampler == nullptr) return false;
    return Soxr().Process(resampler->handle, in, in ? frames : 0, in ? &used : nullptr, out,
                          room, &made) == nullptr;
}

void SystemResamplerDelete(SystemResampler *resampler) {
    if (resampler == nullptr) return;
    Soxr().Delete(resampler->handle);
    delete resampler;
}

}  // namespace taramil::platform
