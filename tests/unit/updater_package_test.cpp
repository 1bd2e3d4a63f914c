#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

#include "platform/updater/package_files.h"
#include "platform/updater/updater.h"
#include "temp_dir.h"
#include "update_fixtures.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;

struct ZipEntry {
  std::string name;
  std::string data;
  bool symlink = false;
};

// Builds a zip with libzip, which stores entry names as given.
std::string make_zip(const fs::path& file, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  if (archive == nullptr) return {};
  for (const auto& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << entry.name;
    if (entry.symlink) {
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       0120777u << 16);
    }
  }
  EXPECT_EQ(zip_close(archive), 0);
  return test::read_text_file(file);
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    out.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PrivateTempDirTest, IsOwnerOnlyAndUnpredictable) {
  test::TempDir parent;
  auto first = create_private_temp_dir(parent.path(), "Tolva ORVEK Veskel-0.1.6-updater-");
  auto second = create_private_temp_dir(parent.path(), "Tolva ORVEK Veskel-0.1.6-updater-");
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_NE(*first, *second);
  const std::string name = first->filename().string();
  EXPECT_TRUE(name.starts_with("Tolva ORVEK Veskel-0.1.6-updater-")) << name;
  EXPECT_EQ(name.size(), std::string("Tolva ORVEK Veskel-0.1.6-updater-").size() + 16);
  struct stat info {};
  ASSERT_EQ(::stat(first->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ZipExtractTest, ExtractsAndPicksTheTopLevelInstaller) {
  test::TempDir dir;
  const std::string zip =
      make_zip(dir / "p.zip",
               {{"readme.txt", "hello"}, {"nested/inner.msi", "inner"}, {"setup.exe", "MZ setup"}});
  const fs::path out = dir / "out";
  fs::create_directory(out);
  auto ok = extract_zip(as_bytes(zip), out);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(names_in(out),
            (std::vector<std::string>{"nested", "nested/inner.msi", "readme.txt", "setup.exe"}));
  EXPECT_EQ(test::read_text_file(out / "setup.exe"), "MZ setup");
  auto installer = find_installer_in(out);
  ASSERT_TRUE(installer.has_value()) << installer.error();
  EXPECT_EQ(installer->filename(), "setup.exe");
}

TEST(ZipExtractTest, NeedsAnExtensionOfExactlyExeOrMsi) {
  test::TempDir dir;
  const std::string zip =
      make_zip(dir / "p.zip",
               {{"SETUP.EXE", "x"}, {"setup.exe.txt", "x"}, {"setup.msix", "x"}, {"exe", "x"}});
  const fs::path out = dir / "out";
  fs::create_directory(out);
  ASSERT_TRUE(extract_zip(as_bytes(zip), out).has_value());
  EXPECT_FALSE(find_installer_in(out).has_value());
}

TEST(ZipExtractTest, RefusesEntriesThatLeaveTheFolder) {
  const std::vector<ZipEntry> escaping = {
      {"../evil.exe", "x"},         {"a/../../evil.exe", "x"},
      {"/tmp/evil.exe", "x"},       {"..\\evil.exe", "x"},
      {"\\evil.exe", "x"},          {"C:evil.exe", "x"},
      {"C:/Windows/evil.exe", "x"}, {"link.exe", "/etc/passwd", true},
  };
  for (const auto& entry : escaping) {
    test::TempDir dir;
    const fs::path out = dir / "deep" / "out";
    fs::create_directories(out);
    const std::string zip = make_zip(dir / "p.zip", {{"ok.txt", "fine"}, entry});
    EXPECT_FALSE(extract_zip(as_bytes(zip), out).has_value()) << entry.name;
    EXPECT_FALSE(fs::exists(dir / "evil.exe") || fs::exists(dir / "deep" / "evil.exe"));
    EXPECT_FALSE(fs::is_symlink(out / "link.exe"));
  }
}

TEST(ZipExtractTest, RefusesBrokenArchives) {
  test::TempDir dir;
  std::string zip = make_zip(dir / "p.zip", {{"setup.exe", std::string(4000, 'A')}});
  EXPECT_FALSE(extract_zip(as_bytes(zip.substr(0, zip.size() / 2)), dir.path()).has_value());
  EXPECT_FALSE(extract_zip(as_bytes("PK\x03\x04 nothing else"), dir.path()).has_value());
}

// install_update with a recording starter and exit action.
class InstallUpdateTest : public ::testing::Test {
 protected:
  AvailableUpdate make_update() {
    AvailableUpdate update;
    update.version = "0.1.6";
    update.current_version = "0.1.5";
    update.settings.install_mode = InstallMode::passive;
    update.additions.app_name = "Tolva ORVEK Veskel";
    update.additions.process_args = {"/opt/veskel/veskel", "--flag", "two words"};
    update.additions.temp_root = root_.path();
    update.additions.before_exit = [this] { events_.push_back("before-exit"); };
    update.additions.start_installer = [this](const fs::path& file, const std::string& parameters) {
      events_.push_back("start");
      started_file_ = file;
      started_parameters_ = parameters;
      started_bytes_ = fs::exists(file) ? test::read_text_file(file) : "";
      return starter_result_;
    };
    update.additions.exit_process = [this](int status) {
      events_.push_back("exit " + std::to_string(status));
    };
    return update;
  }

  test::TempDir root_;
  std::vector<std::string> events_;
  fs::path started_file_;
  std::string started_parameters_, started_bytes_;
  Result<void> starter_result_;
};

TEST_F(InstallUpdateTest, StartsAnNsisInstallerAfterTheBeforeExitAction) {
  const std::string package = std::string("MZ\x90\x00", 4) + "installer";
  auto result = install_update(make_update(), as_bytes(package));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(events_, (std::vector<std::string>{"before-exit", "start", "exit 0"}));
  EXPECT_EQ(started_parameters_, R"(/P /UPDATE /R /ARGS --flag "two words")");
  EXPECT_EQ(started_file_.filename(), "Tolva ORVEK Veskel-0.1.6-installer.exe");
  EXPECT_EQ(started_file_.parent_path().parent_path(), root_.path());
  EXPECT_TRUE(started_file_.parent_path().filename().string().starts_with(
      "Tolva ORVEK Veskel-0.1.6-updater-"));
  EXPECT_EQ(started_bytes_, package);
}

TEST_F(InstallUpdateTest, WritesAnMsiPackageAndStartsMsiexec) {
  const std::string package = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi";
  auto result = install_update(make_update(), as_bytes(package));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(started_file_.filename(), "msiexec.exe");
  EXPECT_NE(started_parameters_.find("Tolva ORVEK Veskel-0.1.6-installer.msi\" /passive "),
            std::string::npos)
      << started_parameters_;
  EXPECT_TRUE(started_parameters_.ends_with(R"(LAUNCHAPPARGS="--flag ""two words""")"));
}

TEST_F(InstallUpdateTest, TakesTheInstallerOutOfAZip) {
  const std::string package =
      make_zip(root_ / "p.zip", {{"notes.txt", "n"}, {"Veskel Setup.exe", "MZ inside"}});
  auto result = install_update(make_update(), as_bytes(package));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(started_file_.filename(), "Veskel Setup.exe");
  EXPECT_EQ(started_bytes_, "MZ inside");
}

TEST_F(InstallUpdateTest, FailuresBeforeTheBeforeExitActionLeaveTheAppAlone) {
  const std::vector<std::string> packages = {
      "<html>not a package</html>", "MZ",
      make_zip(root_ / "p.zip", {{"readme.txt", "no installer here"}}),
      make_zip(root_ / "q.zip", {{"../escape.exe", "MZ"}})};
  for (const auto& package : packages) {
    auto result = install_update(make_update(), as_bytes(package));
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().after_before_exit);
  }
  EXPECT_TRUE(events_.empty());
}

TEST_F(InstallUpdateTest, AStarterFailureComesAfterTheBeforeExitAction) {
  starter_result_ = fail("The system cannot find the file specified. (os error 2)");
  auto result = install_update(make_update(), as_bytes(std::string("MZ\x90\x00", 4)));
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().after_before_exit);
  EXPECT_EQ(result.error().message, "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(events_, (std::vector<std::string>{"before-exit", "start"}));
}

TEST(InstallUpdateExitTest, EndsTheProcessWithStatusZero) {
  test::TempDir root;
  AvailableUpdate update;
  update.version = "0.1.6";
  update.additions.app_name = "Veskel";
  update.additions.process_args = {"veskel"};
  update.additions.temp_root = root.path();
  update.additions.start_installer = [](const fs::path&,
                                        const std::string& parameters) -> Result<void> {
    if (parameters != "/P /UPDATE /R /ARGS") return fail("unexpected parameters " + parameters);
    return {};
  };
  EXPECT_EXIT(
      {
        ignore(install_update(update, as_bytes(std::string("MZ\x90\x00", 4))));
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvek
