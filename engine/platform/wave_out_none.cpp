// The wave output of a program that writes files only and never plays: no devices. It
// stands in for the SDL backend in the statically linked taramil2-decode, which so needs
// neither SDL2 nor the dynamic loader; the engine library itself never contains it. A
// request to play reports "no device" as it would on a machine without audio output.
#include "platform/wave_out.h"

namespace taramil::platform {

uint32_t WaveOutDeviceCount() { return 0; }

WaveResult WaveOutOpen(WaveOut **device, uint32_t, const WaveFormat &, WaveDoneFn, void *) {
    if (device) *device = nullptr;
    return WaveResult::NoDevice;
}

WaveResult WaveOutWrite(WaveOut *, WaveBlock *) { return WaveResult::NoDevice; }
WaveResult WaveOutPause(WaveOut *) { return WaveResult::NoDevice; }
WaveResult WaveOutRestart(WaveOut *) { return WaveResult::NoDevice; }
WaveResult WaveOutReset(WaveOut *) { return WaveResult::NoDevice; }
WaveResult WaveOutClose(WaveOut *) { return WaveResult::NoDevice; }
uint64_t WaveOutPlayedBytes(WaveOut *) { return 0; }

uint32_t WaveOutOpenDevices() { return 0; }
uint32_t WaveOutTakeQueuePeak() { return 0; }
uint32_t WaveOutLastRate() { return 0; }
uint32_t WaveOutTakeOpens() { return 0; }
uint32_t WaveOutTakeUnderruns() { return 0; }

}  // namespace taramil::platform
