// TPlayedBlocks: the PCM the sound device has just played, carried from the engine's
// playback thread to the GUI thread for the spectrum display.
//
// The engine hands each block it finished to a plain function on its playback thread
// (MPEG_SetCallback); that function copies it in here. The playback thread must never
// wait for the GUI: it only tries the lock, and a block that meets the GUI thread
// reading is dropped (the display loses one block of many, the sound nothing). The GUI
// thread takes what came since its last look, at the display's frame rate.
//
// The ring keeps the newest kCapacityBytes bytes (16-bit stereo: about 0.19 s at
// 44.1 kHz); older ones are overwritten, as a display wants only what is heard now.
#ifndef ORVANE_PLAYED_BLOCKS_H
#define ORVANE_PLAYED_BLOCKS_H

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

class TPlayedBlocks {
public:
    static constexpr std::size_t kCapacityBytes = 32768;

    TPlayedBlocks();

    // Playback thread: a copy of `bytes` bytes of 16-bit PCM at `frequency` Hz with
    // `channels` channels (the engine plays stereo). Never waits.
    void Push(const void *block, std::size_t bytes, int frequency, int channels);
    // GUI thread: the bytes pushed since the last Take (at most kCapacityBytes, the
    // newest), and the rate they were played at. Empty when nothing came.
    QByteArray Take(int *frequency);
    // Blocks dropped because the reader held the lock (for tests and diagnostics).
    unsigned long Dropped() const { return FDropped.load(std::memory_order_relaxed); }

private:
    std::mutex FLock;
    std::vector<char> FRing;
    std::size_t FWrite = 0;  // next byte written
    std::size_t FFill = 0;   // bytes not yet taken, <= kCapacityBytes
    int FFrequency = 44100;
    std::atomic<unsigned long> FDropped{0};
};

#endif
