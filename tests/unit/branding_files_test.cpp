// The local data folder and the pruning of superseded icon files, on real
// folders.
#include "app/branding/branding_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/config/app_context.h"
#include "common/files.h"
#include "platform/headless/headless_backend.h"
#include "temp_dir.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;

// An application on the headless backend whose local application data lives
// at `base`; its loop never runs, which the folder operations do not need.
shell::App app_at(const fs::path& base) {
  shell::AppContext context;
  EXPECT_TRUE(build_app_context(context, embedded_assets(), production_deployment()));
  shell::AppBuilder builder;
  auto app = builder.build(std::make_unique<headless::HeadlessBackend>(base), std::move(context));
  EXPECT_TRUE(app);
  return *app;
}

TEST(IconFileCandidate, PrefixAndSuffixExactly) {
  const std::pair<const char*, bool> cases[] = {
      {"app-icon-0123456789abcdef.ico", true},
      {"app-icon-.ico", true},
      {"app-icon-anything at all.ico", true},
      {"app-icon.ico", false},
      {"app-icon-", false},
      {".ico", false},
      {"app-icon-x.ICO", false},
      {"APP-ICON-x.ico", false},
      {"xapp-icon-x.ico", false},
      {"app-icon-x.icox", false},
      {"app-icon-x.ico.tmp", false},
      {".app-icon-x.ico.0123456789abcdef.tmp", false},  // a write in progress
      {"app-icon.png", false},
      {"app-icon.choice", false},
      {"app-title.txt", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(is_icon_file_candidate(name), want) << name;
}

using test::listing;

void touch(const fs::path& path) { ASSERT_TRUE(write_file_whole(path, std::string_view("x"))); }

TEST(PruneIconFiles, DeletesEveryCandidateButTheOneToKeep) {
  test::TempDir dir;
  for (const char* name :
       {"app-icon-1111111111111111.ico", "app-icon-2222222222222222.ico", "app-icon-.ico",
        "app-icon.png", "app-icon.choice", "app-title.txt", "APP-ICON-3.ICO", "notes.ico"}) {
    touch(dir / name);
  }
  fs::create_directory(dir / "app-icon-folder.ico");
  const std::string bad_name = "app-icon-\xff\xfe.ico";  // not UTF-8: still a candidate
  touch(dir / bad_name);

  prune_icon_files(dir.path(), dir / "app-icon-2222222222222222.ico");
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"APP-ICON-3.ICO", "app-icon-2222222222222222.ico",
                                      "app-icon-folder.ico", "app-icon.choice", "app-icon.png",
                                      "app-title.txt", "notes.ico"}));

  prune_icon_files(dir.path(), std::nullopt);
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"APP-ICON-3.ICO", "app-icon-folder.ico", "app-icon.choice",
                                      "app-icon.png", "app-title.txt", "notes.ico"}));
}

TEST(PruneIconFiles, AMissingFolderIsNoError) {
  test::TempDir dir;
  prune_icon_files(dir / "nowhere", std::nullopt);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Only the temporaries of whole-file writes of branding files go; anything
// else in the folder (the web view keeps its own data there too) stays.
TEST(ClearInterruptedWrites, RemovesOnlyTemporariesOfBrandingFiles) {
  test::TempDir dir;
  const std::vector<std::string> leftovers = {
      ".app-icon.png.0123456789abcdef.tmp",
      ".app-icon.choice.fedcba9876543210.tmp",
      ".app-title.txt.00000000deadbeef.tmp",
      ".app-icon-0123456789abcdef.ico.1111111111111111.tmp",
  };
  const std::vector<std::string> kept = {
      ".app-icon.png.0123456789ABCDEF.tmp",  // not of our form
      ".app-icon.png.tmp",
      ".app-icon.png.0123456789abcdef.tmp.part",
      ".other.txt.0123456789abcdef.tmp",  // not a branding file
      ".app-icon.PNG.0123456789abcdef.tmp",
      "app-icon-0123456789abcdef.ico",
      "app-icon.choice",
      "app-icon.png",
      "app-title.txt",
  };
  for (const auto& name : leftovers) touch(dir / name);
  for (const auto& name : kept) touch(dir / name);
  fs::create_directory(dir / ".app-title.txt.2222222222222222.tmp");  // a folder stays
  fs::create_symlink("app-icon.png", dir / ".app-icon.png.3333333333333333.tmp");

  clear_interrupted_writes(dir.path());
  std::vector<std::string> want = kept;
  want.push_back(".app-title.txt.2222222222222222.tmp");
  want.push_back(".app-icon.png.3333333333333333.tmp");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(listing(dir.path()), want);

  clear_interrupted_writes(dir / "nowhere");  // a missing folder is no error
}

TEST(AppDataFolder, IsCreatedWithItsParentsOnEveryUse) {
  test::TempDir dir;
  const auto app = app_at(dir / "a" / "b");
  const auto want = dir / "a" / "b" / "com.tolvaorvek.veskel";
  auto folder = app_icon_dir(app);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, want);
  EXPECT_TRUE(fs::is_directory(want));

  fs::remove_all(dir / "a");
  EXPECT_EQ(app_title_path(app), want / "app-title.txt");
  EXPECT_TRUE(fs::is_directory(want));
}

TEST(AppDataFolder, ReportsTheResolverOrTheSystemError) {
  const auto unresolved = app_at({});  // the headless resolver fails without a folder
  auto none = app_data_folder(unresolved);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no local data folder");
  EXPECT_FALSE(app_title_path(unresolved));

  test::TempDir dir;
  touch(dir / "com.tolvaorvek.veskel");  // a file where the folder belongs
  const auto blocked = app_at(dir.path());
  auto folder = app_icon_dir(blocked);
  ASSERT_FALSE(folder);
  EXPECT_TRUE(std::regex_match(folder.error(), std::regex(R"(.+ \(os error [0-9]+\))")))
      << folder.error();
  EXPECT_FALSE(app_title_path(blocked));
}

}  // namespace
}  // namespace orvek
