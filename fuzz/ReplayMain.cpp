// Replay driver for libFuzzer targets in the test build: runs every file of the seed corpus, then a
// fixed-seed batch of random inputs and of mutated seeds, so a fuzz target doubles as a regression test.
// Each corpus folder named on the command line must exist and hold at least one file: a folder renamed or
// emptied fails the replay instead of replaying nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// A target whose every input is costly (screens shown, a simulator started) names a smaller random batch by
// defining this; POS_FUZZ_RUNS still decides when set.
extern "C" long posFuzzReplayRuns() __attribute__((weak));

namespace {

struct SplitMix64 {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

void runOne(const std::vector<uint8_t>& input) {
    // A copy of exactly the input's size, so that reads past the end are caught by the sanitizer.
    std::vector<uint8_t> exact(input.begin(), input.end());
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path dir(argv[i]);
        std::error_code error;
        if (!std::filesystem::is_directory(dir, error)) {
            std::fprintf(stderr, "replay: no corpus folder %s\n", argv[i]);
            return 1;
        }
        std::vector<std::filesystem::path> files;
        for (auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
        if (files.empty()) {
            std::fprintf(stderr, "replay: the corpus folder %s holds no seed\n", argv[i]);
            return 1;
        }
        std::sort(files.begin(), files.end());
        for (auto& path : files) {
            std::ifstream in(path, std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    for (auto& seed : seeds) runOne(seed);

    long runs = posFuzzReplayRuns ? posFuzzReplayRuns() : 3000;
    if (const char* env = std::getenv("POS_FUZZ_RUNS")) runs = std::strtol(env, nullptr, 10);
    SplitMix64 rng{0x5EED5EEDULL};
    std::vector<uint8_t> input;
    for (long r = 0; r < runs; ++r) {
        input.clear();
        if (!seeds.empty() && (r % 2) == 0) {
            input = seeds[rng.next() % seeds.size()];
            size_t edits = 1 + rng.next() % 8;
            for (size_t e = 0; e < edits; ++e) {
                switch (rng.next() % 4) {
                case 0: if (!input.empty()) input[rng.next() % input.size()] ^= uint8_t(1u << (rng.next() % 8)); break;
                case 1: if (!input.empty()) input[rng.next() % input.size()] = uint8_t(rng.next()); break;
                case 2: if (!input.empty()) input.resize(rng.next() % input.size()); break;
                default: input.insert(input.begin() + (input.empty() ? 0 : rng.next() % input.size()),
                                      uint8_t(rng.next()));
                }
            }
        } else {
            size_t size = rng.next() % ((r % 16) == 0 ? 4096 : 256);
            for (size_t i = 0; i < size; ++i) input.push_back(uint8_t(rng.next()));
        }
        runOne(input);
    }
    std::printf("replayed %zu seeds and %ld generated inputs\n", seeds.size(), runs);
    return 0;
}
