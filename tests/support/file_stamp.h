// Whether a file was rewritten, seen from outside.
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace orvek::test {

// Inode and modification time: a rewrite changes at least one of them.
struct FileStamp {
  ino_t inode = 0;
  timespec mtime{};
  bool operator==(const FileStamp& o) const {
    return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// Fails the calling test when the file cannot be looked at.
FileStamp stamp(const std::filesystem::path& path);

}  // namespace orvek::test
