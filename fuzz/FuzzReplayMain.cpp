// Stands in for libFuzzer's driver when the targets are built with an
// ordinary compiler: feeds every file named on the command line, or found in
// a folder named there, to the target once. A target signals a fault by
// aborting, so reaching the end means every input passed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path argument(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(argument, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(argument, error)) {
                if (entry.is_regular_file(error)) inputs.push_back(entry.path());
            }
        } else if (std::filesystem::is_regular_file(argument, error)) {
            inputs.push_back(argument);
        } else {
            // A folder of crash inputs may still be empty, and git keeps no
            // empty folders; anything else missing is a mistake.
            std::fprintf(stderr, "note: %s does not exist, skipped\n", argv[i]);
        }
    }
    // A fixed order makes a failing run repeatable.
    std::sort(inputs.begin(), inputs.end());

    std::vector<std::uint8_t> bytes;
    for (const auto& input : inputs) {
        if (!ReadFile(input, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", input.string().c_str());
            return 1;
        }
        std::fprintf(stderr, "running %s (%zu bytes)\n", input.string().c_str(), bytes.size());
        // libFuzzer never passes a null pointer, not even for an empty input.
        static const std::uint8_t kNothing = 0;
        LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no input found: nothing was replayed\n");
        return 1;
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
