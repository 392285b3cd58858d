// A file holding given text for the length of a test: written on
// construction, removed on destruction. Without a name, the file gets a
// unique one in the system's temporary folder.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <utility>

class TempXmlFile {
public:
    explicit TempXmlFile(const std::string& content) : TempXmlFile(UniquePath(), content) {}
    TempXmlFile(std::filesystem::path path, const std::string& content) : _path(std::move(path)) {
        std::ofstream out(_path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    TempXmlFile(const TempXmlFile&) = delete;
    TempXmlFile& operator=(const TempXmlFile&) = delete;
    ~TempXmlFile() {
        std::error_code ignored;
        std::filesystem::remove(_path, ignored);
    }

    // The path as UTF-8 text, as the library takes it.
    std::string Path() const {
        const auto text = _path.u8string();
        return std::string(text.begin(), text.end());
    }

private:
    static std::filesystem::path UniquePath() {
        // Test programs run in parallel: the clock and a random number keep
        // them apart, the counter keeps one program's files apart.
        static std::atomic<unsigned long> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const unsigned int salt = std::random_device{}();
        return std::filesystem::temp_directory_path() /
               ("kova-test-" + std::to_string(stamp) + "-" + std::to_string(salt) + "-" +
                std::to_string(++counter) + ".xml");
    }

    std::filesystem::path _path;
};
