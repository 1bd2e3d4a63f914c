#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvek::test {

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The names in a folder, sorted; none when it does not exist.
std::vector<std::string> listing(const std::filesystem::path& folder);

}  // namespace orvek::test
