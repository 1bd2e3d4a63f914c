/*
 * Reads a file's inode and nanosecond modification time with stat; when stat fails, the stamp is
 * all zeros.
 */
#include "file_stamp.h"

#include <gtest/gtest.h>

namespace orvek::test {

FileStamp stamp(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

}  // namespace orvek::test
