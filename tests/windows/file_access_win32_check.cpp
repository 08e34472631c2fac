// The Windows file layer against the contract of platform/file_access.h, run under Wine
// by the Linux test suite: what may be opened for reading (a regular file only; a pipe is
// refused at once), reads at explicit offsets from two threads, and an output file whose
// header is patched while the appends go on at its end.
//
//   file_access_win32_check.exe WORK_DIR     exit status 0 when every check holds
#include "platform/file_access.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace taramil::platform;
using Clock = std::chrono::steady_clock;

int Failures = 0;

#define CHECK(cond)                                                                   \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #cond);               \
            ++Failures;                                                               \
        }                                                                             \
    } while (0)

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

void WhatOpensForReading(const std::string &work) {
    const struct {
        const char *name;
        std::string path;
        FileError want;
    } kCases[] = {
        {"missing file", work + "\\no such file.mp3", FileError::NotFound},
        {"missing folder", work + "\\no such folder\\a.mp3", FileError::NotFound},
        {"folder", work, FileError::NotRegular},
        {"device NUL", "NUL", FileError::NotRegular},
        {"pipe without a server", "\\\\.\\pipe\\taramil2-check-none", FileError::NotFound},
    };
    for (const auto &c : kCases) {
        FileError error = FileError::None;
        const auto file = ReadOnlyFile::Open(c.path.c_str(), error);
        const bool ok = !file && error == c.want;
        std::printf("open %-24s error %d %s\n", c.name, int(error), ok ? "ok" : "FAILED");
        CHECK(ok);
    }
    FileError error = FileError::None;
    CHECK(!ReadOnlyFile::Open(nullptr, error) && error == FileError::NotFound);
    CHECK(!WriteOnlyFile::Create((work + "\\no such folder\\out.wav").c_str(), error) &&
          error == FileError::NotFound);
    CHECK(!WriteOnlyFile::Create(work.c_str(), error) && error == FileError::NotRegular);
    // A device takes no WAV file: a write there could wait for ever (a pipe, a port).
    CHECK(!WriteOnlyFile::Create("NUL", error) && error == FileError::NotRegular);
}

// `open` (of a pipe whose server waits for its client) is refused as not a regular file,
// without waiting for data or for room.
template <class Open>
void RefusedAtOnce(const char *what, Open open) {
    const auto start = Clock::now();
    FileError error = FileError::None;
    const bool opened = open(error);
    const double took = MsSince(start);
    std::printf("%-28s error %d in %.0f ms %s\n", what, int(error), took,
                !opened && error == FileError::NotRegular ? "ok" : "FAILED");
    CHECK(!opened);
    CHECK(error == FileError::NotRegular);
    CHECK(took < 1000.0);
}

// A pipe is neither read from nor written to: its other end may never answer.
void PipeIsRefusedAtOnce() {
    const struct {
        const char *what;
        const char *name;
        DWORD direction;
        bool forWriting;
    } kCases[] = {
        {"open pipe with a server", "\\\\.\\pipe\\taramil2-check", PIPE_ACCESS_OUTBOUND, false},
        {"create pipe with a reader", "\\\\.\\pipe\\taramil2-check-in", PIPE_ACCESS_INBOUND, true},
    };
    for (const auto &c : kCases) {
        const HANDLE server = CreateNamedPipeA(c.name, c.direction, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                               4096, 4096, 0, nullptr);
        CHECK(server != INVALID_HANDLE_VALUE);
        if (server == INVALID_HANDLE_VALUE) continue;
        RefusedAtOnce(c.what, [&](FileError &error) {
            return c.forWriting ? WriteOnlyFile::Create(c.name, error) != nullptr
                                : ReadOnlyFile::Open(c.name, error) != nullptr;
        });
        CloseHandle(server);
    }
}

void WrittenFileReadsBack(const std::string &work) {
    const std::string path = work + "\\file_access_check.bin";
    const std::vector<uint8_t> body = Pattern(200000);
    FileError error = FileError::None;
    auto out = WriteOnlyFile::Create(path.c_str(), error);
    CHECK(out && error == FileError::None);
    if (!out) return;
    size_t written = 0;
    const uint8_t header[8] = {0, 0, 0, 0, 'h', 'e', 'a', 'd'};
    CHECK(out->Append(header, sizeof header, written) && written == sizeof header);
    CHECK(out->Append(body.data(), 100000, written) && written == 100000);
    // A patch of the header in the middle of the appends: the next append still goes
    // to the end.
    const uint8_t size[4] = {1, 2, 3, 4};
    CHECK(out->WriteAt(0, size, sizeof size));
    CHECK(out->Append(body.data() + 100000, 100000, written) && written == 100000);
    CHECK(out->Close());
    CHECK(out->Close());  // a second close has nothing left to do

    auto in = ReadOnlyFile::Open(path.c_str(), error);
    CHECK(in && error == FileError::None);
    if (!in) return;
    CHECK(in->Size() == 8 + body.size());
    uint8_t first[8] = {};
    CHECK(in->ReadAt(0, first, 8) == 8);
    CHECK(std::memcmp(first, "\x01\x02\x03\x04head", 8) == 0);
    // Two readers at once, each at its own offsets, as the stream's look-ahead does.
    bool same[2] = {false, false};
    std::thread readers[2];
    for (int r = 0; r < 2; ++r) {
        readers[r] = std::thread([&, r] {
            bool ok = true;
            std::vector<uint8_t> chunk(997);
            for (int round = 0; round < 200 && ok; ++round) {
                const size_t at = (size_t(round) * 977 + size_t(r) * 50000) % (body.size() - 997);
                ok = in->ReadAt(8 + at, chunk.data(), chunk.size()) == int64_t(chunk.size()) &&
                     std::memcmp(chunk.data(), body.data() + at, chunk.size()) == 0;
            }
            same[r] = ok;
        });
    }
    for (auto &reader : readers) reader.join();
    CHECK(same[0] && same[1]);
    // At the end: what is there, then nothing.
    std::vector<uint8_t> tail(100);
    CHECK(in->ReadAt(in->Size() - 10, tail.data(), tail.size()) == 10);
    CHECK(in->ReadAt(in->Size(), tail.data(), tail.size()) == 0);
    CHECK(in->ReadAt(in->Size() + 1000, tail.data(), tail.size()) == 0);
    in.reset();

    // Truncate cuts the file and the next append writes at the cut.
    out = WriteOnlyFile::Create(path.c_str(), error);
    CHECK(out != nullptr);
    if (!out) return;
    CHECK(out->Append(body.data(), 1000, written));
    CHECK(out->Truncate(10));
    CHECK(out->Append(header, sizeof header, written));
    CHECK(out->Close());
    in = ReadOnlyFile::Open(path.c_str(), error);
    CHECK(in && in->Size() == 18);
    if (in) {
        std::vector<uint8_t> all(18);
        CHECK(in->ReadAt(0, all.data(), all.size()) == 18);
        CHECK(std::memcmp(all.data(), body.data(), 10) == 0);
        CHECK(std::memcmp(all.data() + 10, header, 8) == 0);
    }
    in.reset();
    DeleteFileA(path.c_str());
    std::printf("written file reads back: %s\n", Failures ? "FAILED" : "ok");
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: file_access_win32_check WORK_DIR\n");
        return 2;
    }
    const std::string work = argv[1];
    WhatOpensForReading(work);
    PipeIsRefusedAtOnce();
    WrittenFileReadsBack(work);
    std::printf("%s: %d failure(s)\n", Failures ? "FAILED" : "PASSED", Failures);
    return Failures ? 1 : 0;
}
