// Whole-process decoding time of the engine beside a peer decoder, on the same files.
//
//   build/bin/peer_compare [RUNS]
//
// Files of ten minutes are made in a temporary folder by repeating the frames of
// conformance streams (128 kbit/s CBR, variable bitrate, 320 kbit/s, Layer II, Layer I
// and an MPEG-2 stream). Each file is decoded RUNS times (default 7) by the engine
// (`taramil2-decode FILE /dev/null`, through the exports and the playback thread, the
// samples dropped without a WAV file being written) and by
// the peer (`../shared/peers/minimp3-decode FILE /dev/null`), one after the other, and
// the CPU time (user + system) of each process is taken from the system. The table gives
// the medians and the median of the paired ratios engine / peer. Without the peer, only
// the engine is timed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input/frame_header.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

uint32_t WordAt(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The audio frames of a stream: tags in front and at the end, and a Xing or Info frame,
// left out. The seconds one copy lasts come back in `seconds`.
Bytes AudioFrames(const Bytes &file, double &seconds) {
    size_t at = 0;
    if (file.size() > 10 && std::memcmp(file.data(), "ID3", 3) == 0)
        at = 10 + (size_t(file[6]) << 21 | size_t(file[7]) << 14 | size_t(file[8]) << 7 | file[9]);
    Bytes frames;
    seconds = 0;
    bool first = true;
    while (at + 4 <= file.size()) {
        const uint32_t w = WordAt(file.data() + at);
        const uint32_t bytes = taramil::FrameBytesOf(w);
        if (bytes == 0) {
            ++at;
            continue;
        }
        if (at + bytes > file.size()) break;
        const bool xing = first && (::memmem(file.data() + at, bytes, "Xing", 4) ||
                                    ::memmem(file.data() + at, bytes, "Info", 4));
        first = false;
        if (!xing) {
            frames.insert(frames.end(), file.begin() + long(at), file.begin() + long(at + bytes));
            const int version = int((w >> 19) & 3), layer = 4 - int((w >> 17) & 3);
            const int lsf = version == 3 ? 0 : 1;
            const int sampling = int((w >> 10) & 3) + (version == 0 ? 6 : 3 * lsf);
            seconds += double(taramil::SamplesPerFrame(layer, lsf)) / taramil::FrequencyTable[sampling];
        }
        at += bytes;
    }
    return frames;
}

// User + system CPU seconds of one run of `argv`, or a negative value when it failed.
double RunCpuSeconds(const std::vector<std::string> &argv) {
    std::fflush(stdout);  // the child must not write out the parent's buffered text
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Source {
    const char *name;
    const char *path;  // in the vectors folder
};

}  // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path vectors = TARAMIL_VECTORS_DIR;
    const std::string engine = TARAMIL_DECODE_TOOL;
    const std::string peer = fs::path(TARAMIL_SHARED_DIR) / "peers" / "minimp3-decode";
    const bool havePeer = access(peer.c_str(), X_OK) == 0;
    if (!fs::exists(vectors)) {
        std::printf("no conformance streams at %s: nothing to time\n", vectors.c_str());
        return 0;
    }
    const Source sources[] = {
        {"128 kbit/s CBR", "extra/m1_44k_joint_transients.mp3"},
        {"VBR", "extra/vbr_v2_id3v2.mp3"},
        {"320 kbit/s CBR", "extra/m1_44k_joint_320.mp3"},
        {"192 kbit/s Layer II", "l2-fl11.bit"},
        {"384 kbit/s Layer I", "l1-fl2.bit"},
        {"MPEG-2 22.05 kHz", "M2L3_noise.bit"},
    };
    const fs::path dir = fs::temp_directory_path() / ("taramil_peer_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::printf("%d paired runs per file, CPU seconds (user + system) per process, medians\n", runs);
    std::printf("%-22s %8s %8s %8s\n", "file (10 minutes)", "engine", "peer", "ratio");
    for (const Source &s : sources) {
        double seconds = 0;
        const Bytes frames = AudioFrames(ReadFile(vectors / s.path), seconds);
        if (frames.empty() || seconds <= 0) continue;
        const fs::path file = dir / (std::string("repeated") + fs::path(s.path).extension().string());
        {
            std::ofstream out(file, std::ios::binary);
            for (double total = 0; total < 600.0; total += seconds)
                out.write(reinterpret_cast<const char *>(frames.data()), std::streamsize(frames.size()));
        }
        std::vector<double> engineCpu, peerCpu, ratios;
        for (int r = 0; r < runs; ++r) {
            const double e = RunCpuSeconds({engine, file.string(), "/dev/null"});
            if (e < 0) break;
            engineCpu.push_back(e);
            if (!havePeer) continue;
            const double p = RunCpuSeconds({peer, file.string(), "/dev/null"});
            if (p <= 0) continue;
            peerCpu.push_back(p);
            ratios.push_back(e / p);
        }
        if (havePeer)
            std::printf("%-22s %8.3f %8.3f %8.2f\n", s.name, Median(engineCpu), Median(peerCpu),
                        Median(ratios));
        else
            std::printf("%-22s %8.3f %8s %8s\n", s.name, Median(engineCpu), "-", "-");
        fs::remove(file);
    }
    fs::remove_all(dir);
    return 0;
}
