// No system sample-rate converter: the Windows build (libsoxr is no part of the system
// there) and the static taramil2-decode, which loads no library at run time. The caller
// converts with its own filter.
#include "platform/system_resampler.h"

namespace taramil::platform {

SystemResampler *SystemResamplerCreate(double, double, unsigned) { return nullptr; }

bool SystemResamplerProcess(SystemResampler *, const float *, size_t, size_t &used, float *,
                            size_t, size_t &made) {
    used = 0;
    made = 0;
    return false;
}

void SystemResamplerDelete(SystemResampler *) {}

}  // namespace taramil::platform
