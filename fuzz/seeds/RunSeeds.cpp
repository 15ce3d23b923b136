// Runs one fuzz target over its seeds without libFuzzer, as its -runs=0 does: an empty input
// first, then every file of the folders and files named, each in a buffer of exactly its size, so
// that the sanitizers of the build catch a read past its end. A failing seed aborts the run; the
// file it came from is printed before it runs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void runOne(const std::vector<char>& bytes) {
    const auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named(argv[i]);
        if (std::filesystem::is_directory(named)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(named))
                if (entry.is_regular_file()) seeds.push_back(entry.path());
        } else {
            seeds.push_back(named);
        }
    }
    std::sort(seeds.begin(), seeds.end());
    runOne({});
    for (const auto& seed : seeds) {
        std::ifstream file(seed, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read the seed %s\n", seed.c_str());
            return 1;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "seed %s (%zu bytes)\n", seed.c_str(), bytes.size());
        runOne(bytes);
    }
    std::printf("%zu seeds and the empty input ran\n", seeds.size());
    return 0;
}
