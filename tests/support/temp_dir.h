#pragma once

#include <filesystem>

namespace testing_support {

// A fresh folder per test, removed afterwards, so every test runs on its own real files.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
