// Plays a file on the sound device over and over without a gap (the same file named to
// follow itself each time it is heard) for a given time, with the device queue a player
// asks for, and counts the underruns: the times the device asked for sound the engine did
// not have ready. Run it beside busy processes to see whether a short queue holds up on a
// loaded machine. SDL_AUDIODRIVER chooses the driver (dummy by default: paced in real
// time, no sound card needed).
//
//   device_underruns FILE SECONDS [BLOCK_BYTES BLOCKS [PRIORITY]]
//
// PRIORITY is the playback thread's (MPEG_SetPlayPriority: 0 normal, 1 above normal).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/wave_out.h"
#include "taramil2.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE SECONDS [BLOCK_BYTES BLOCKS [PRIORITY]]\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const double seconds = std::atof(argv[2]);
    const unsigned blockBytes = argc > 3 ? unsigned(std::atoi(argv[3])) : 4096;
    const unsigned blocks = argc > 4 ? unsigned(std::atoi(argv[4])) : 3;
    const int priority = argc > 5 ? std::atoi(argv[5]) : 0;
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    if (!MPEG_Init()) return 1;
    MPEG_SetInputFilename(file.c_str());
    MPEG_SetOutputMode(OP_WaveMapper);
    MPEG_SetAudioBuffersize(blockBytes);
    MPEG_SetAudioBuffers(blocks);
    MPEG_SetPlayPriority(priority);
    if (MPEG_Open() != 0 || MPEG_LastError() != ERR_None || MPEG_Play() != 0) {
        std::fprintf(stderr, "%s: cannot be played (error %d)\n", file.c_str(), MPEG_LastError());
        return 1;
    }
    taramil::platform::WaveOutTakeUnderruns();
    // Each time the file is heard from its start, it is named again to follow itself.
    const std::string again = file;  // another pointer for the same name
    const char *names[2] = {file.c_str(), again.c_str()};
    int next = 1;
    MPEG_SetInputFilename(names[next]);
    unsigned loops = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        if (MPEG_GetInputFilename() == names[next]) {
            ++loops;
            next ^= 1;
            MPEG_SetInputFilename(names[next]);
        }
        if (MPEG_GetEndOfStream()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const unsigned underruns = taramil::platform::WaveOutTakeUnderruns();
    const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    MPEG_Stop();
    MPEG_Close();
    MPEG_Deinit();
    std::printf("%s: %.1f s played with %u blocks of %u bytes, priority %d: %u underruns, "
                "%u times round\n",
                file.c_str(), played, blocks, blockBytes, priority, underruns, loops);
    return underruns == 0 ? 0 : 3;
}
