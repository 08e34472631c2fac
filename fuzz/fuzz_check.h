// What a fuzz target holds true beyond "no crash": a broken promise ends the run with a
// message, which libFuzzer reports as a finding like any crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace taramil::fuzz {

[[noreturn]] inline void Broken(const char *what, const char *file, int line) {
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, what);
    std::abort();
}

}  // namespace taramil::fuzz

#define FUZZ_REQUIRE(condition)                                                  \
    do {                                                                         \
        if (!(condition)) ::taramil::fuzz::Broken(#condition, __FILE__, __LINE__); \
    } while (0)
