// Whole-file writes on real folders: the replaced file is whole or untouched,
// and no temporary outlives a failed write.
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;

using test::listing;

std::string content(const fs::path& path) {
  auto text = read_file_utf8(path);
  return text ? *text : "<" + text.error() + ">";
}

TEST(WriteFileWhole, CreatesAndReplacesLeavingNoTemporary) {
  test::TempDir dir;
  ASSERT_TRUE(write_file_whole(dir / "a.txt", std::string_view("first version")));
  EXPECT_EQ(content(dir / "a.txt"), "first version");
  ASSERT_TRUE(write_file_whole(dir / "a.txt", std::string_view("second")));
  EXPECT_EQ(content(dir / "a.txt"), "second");
  ASSERT_TRUE(write_file_whole(dir / "empty", std::string_view()));
  EXPECT_EQ(fs::file_size(dir / "empty"), 0u);
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.txt", "empty"}));
}

// Failures that root meets too (permission bits would not stop it): the
// system's text comes back, and the folder holds what it held before.
TEST(WriteFileWhole, FailuresGiveTheSystemTextAndLeaveNoTemporary) {
  struct Case {
    const char* what;
    const char* target;  // relative to the folder
    const char* error;
  };
  const Case cases[] = {
      {"parent is a file", "plain/a.txt", "Not a directory (os error 20)"},
      {"parent is missing", "missing/a.txt", "No such file or directory (os error 2)"},
      {"a folder in place of the file", "folder", "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    ASSERT_TRUE(write_file_whole(dir / "plain", std::string_view("kept")));
    fs::create_directory(dir / "folder");
    fs::create_directory(dir / "folder" / "inside");  // a full folder cannot be replaced

    auto written = write_file_whole(dir / c.target, std::string_view("new"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), c.error);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_EQ(listing(dir / "folder"), (std::vector<std::string>{"inside"}));
    EXPECT_EQ(content(dir / "plain"), "kept");
  }
}

// A file size limit makes the write fail part-way, as a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);  // fail with EFBIG instead
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_signal_)(int) = SIG_DFL;
};

TEST(WriteFileWhole, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
  test::TempDir dir;
  const std::string old_text(3000, 'o');
  ASSERT_TRUE(write_file_whole(dir / "app-icon.png", old_text));
  Result<void> written;
  {
    FileSizeLimit limit(4096);
    written = write_file_whole(dir / "app-icon.png", std::string(10000, 'n'));
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "File too large (os error 27)");
  EXPECT_EQ(content(dir / "app-icon.png"), old_text);
  EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"app-icon.png"}));
}

TEST(InterruptedWriteTarget, ExactlyTheTemporaryForm) {
  const std::pair<const char*, const char*> cases[] = {
      {".app-icon.png.0123456789abcdef.tmp", "app-icon.png"},
      {".x.ffffffffffffffff.tmp", "x"},
      {"..a.0000000000000000.tmp", ".a"},
      {".app-icon.png.0123456789ABCDEF.tmp", nullptr},  // upper-case digits
      {".app-icon.png.0123456789abcde.tmp", nullptr},   // 15 digits
      {".app-icon.png.0123456789abcdef0.tmp", nullptr},
      {".app-icon.png0123456789abcdef.tmp", nullptr},
      {".app-icon.png.0123456789abcdeg.tmp", nullptr},
      {"app-icon.png.0123456789abcdef.tmp", nullptr},  // not hidden
      {".app-icon.png.0123456789abcdef.tmp~", nullptr},
      {".app-icon.png.0123456789abcdef.TMP", nullptr},
      {"..0123456789abcdef.tmp", nullptr},  // no target name
      {".0123456789abcdef.tmp", nullptr},
      {"app-icon.png", nullptr},
      {"", nullptr},
  };
  for (const auto& [name, target] : cases) {
    const auto found = interrupted_write_target(name);
    if (target) {
      EXPECT_EQ(found, std::string_view(target)) << name;
    } else {
      EXPECT_FALSE(found) << name << " gave " << *found;
    }
  }
}

// A process killed between create and rename (here by the file size signal,
// part-way through its write) leaves the old file whole and one temporary
// that is recognised as its own.
TEST(InterruptedWriteTarget, KnowsWhatACrashedWriteLeftBehind) {
  test::TempDir dir;
  ASSERT_TRUE(write_file_whole(dir / "app-icon.choice", std::string_view("default")));
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        ignore(write_file_whole(dir / "app-icon.choice", std::string(10000, 'x')));
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(content(dir / "app-icon.choice"), "default");
  const auto names = listing(dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "app-icon.choice");
  EXPECT_EQ(interrupted_write_target(names[0]), std::string_view("app-icon.choice")) << names[0];
  EXPECT_EQ(fs::file_size(dir / names[0]), 4096u);
}

}  // namespace
}  // namespace orvek
