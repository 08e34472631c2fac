// Runs a fuzz target's inputs once each without libFuzzer, for compilers without it:
// every file named, and every file in every folder named (in name order). A failure
// ends the program as it would end the fuzzer; otherwise it exits 0.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    size_t runs = 0;
    for (int a = 1; a < argc; ++a) {
        const fs::path named(argv[a]);
        std::vector<fs::path> inputs;
        std::error_code error;
        if (fs::is_directory(named, error)) {
            for (const fs::directory_entry &e : fs::directory_iterator(named, error))
                if (e.is_regular_file()) inputs.push_back(e.path());
            std::sort(inputs.begin(), inputs.end());
        } else if (fs::is_regular_file(named, error)) {
            inputs.push_back(named);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[a]);
            return 2;
        }
        for (const fs::path &input : inputs) {
            const std::vector<uint8_t> bytes = ReadAll(input);
            // An empty vector's data() may be null; the fuzzer never passes null.
            static const uint8_t kNothing = 0;
            LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
            ++runs;
        }
    }
    std::printf("%zu inputs ran\n", runs);
    return 0;
}
