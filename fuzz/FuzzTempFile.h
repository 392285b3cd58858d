// One scratch file per fuzzing process, reused for every input: the library
// reads and writes documents by path only. The name carries a random token so
// that parallel fuzzing jobs never share a file.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace kova_fuzz {

class FuzzTempFile {
public:
    explicit FuzzTempFile(const char* stem) {
        std::random_device entropy;
        const auto stamp =
            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        const std::string token = std::to_string(entropy()) + "-" + std::to_string(stamp);
        std::error_code ignored;
        _path = std::filesystem::temp_directory_path(ignored) / (std::string(stem) + "-" + token + ".xml");
        const auto text = _path.u8string();
        _utf8.assign(text.begin(), text.end());
    }
    FuzzTempFile(const FuzzTempFile&) = delete;
    FuzzTempFile& operator=(const FuzzTempFile&) = delete;
    ~FuzzTempFile() { Remove(); }

    // The path as UTF-8 text, as the library takes it.
    const std::string& Path() const noexcept { return _utf8; }

    bool Write(const void* data, std::size_t size) const {
        std::ofstream out(_path, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(out);
    }

    std::string Read() const {
        std::ifstream in(_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void Remove() const {
        std::error_code ignored;
        std::filesystem::remove(_path, ignored);
    }

private:
    std::filesystem::path _path;
    std::string _utf8;
};

}  // namespace kova_fuzz
