// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace korva::testing {

// Where the tests' folders go: $KORVA_TEST_TMP, else the system's.
inline std::filesystem::path test_tmp_base() {
  const char* set = std::getenv("KORVA_TEST_TMP");
  return set ? std::filesystem::path(set) : std::filesystem::temp_directory_path();
}

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = test_tmp_base() / ("korva-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace korva::testing
