#pragma once
// A folder of its own under the system's temporary folder for one test,
// removed with everything in it when the object goes.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace morvane::test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder (which need not exist yet).
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes the file whole and then renames it into place, so that a reader
    // never sees half of it.
    void writeFile(const std::string& name, const std::string& contents) const {
        const std::string target = file(name);
        const std::string staging = target + ".new";
        std::ofstream(staging, std::ios::binary | std::ios::trunc) << contents;
        std::filesystem::rename(staging, target);
    }

    // Writes a binary fixture; returns its path. With MORVANE_WRITE_FUZZ_CORPUS
    // set, a copy goes into that folder as seed corpus for the parser fuzzers
    // (see fuzz/README.md).
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const std::string target = file(name);
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + target);
        if (const char* corpus = std::getenv("MORVANE_WRITE_FUZZ_CORPUS")) {
            std::ofstream seed(std::filesystem::path(corpus) / name, std::ios::binary);
            seed.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        return target;
    }

    // Creates `name` (and the folders above it) inside the folder; returns its path.
    std::string makeDirectory(const std::string& name) const {
        const std::string dir = file(name);
        std::filesystem::create_directories(dir);
        return dir;
    }

private:
    std::filesystem::path path_;
};

}  // namespace morvane::test
