#pragma once
// A fresh directory under $TMPDIR (or /tmp) for one test, removed with its
// contents when the test ends.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::test {

class TempDirectory {
public:
    TempDirectory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvane-gp-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = buffer.data();
    }
    ~TempDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes the file whole and then renames it into place, so a reader never
    // sees half of it.
    void writeFile(const std::string& name, const std::string& contents) const {
        const std::string target = *this / name;
        const std::string staging = target + ".new";
        std::ofstream(staging, std::ios::binary | std::ios::trunc) << contents;
        std::filesystem::rename(staging, target);
    }

    std::string makeDirectory(const std::string& name) const {
        const std::string dir = *this / name;
        std::filesystem::create_directories(dir);
        return dir;
    }

private:
    std::string path_;
};

}  // namespace morvane::test
