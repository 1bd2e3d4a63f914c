#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/system.h"
#include "platform/updater/package_files.h"
#include "platform/updater/updater.h"
#include "platform/updater/zip_entry_spans.h"
#include "temp_dir.h"
#include "update_fixtures.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kUnbounded = UINT64_MAX;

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
  auto ok = extract_zip(as_bytes(zip), out, kUnbounded);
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
  ASSERT_TRUE(extract_zip(as_bytes(zip), out, kUnbounded).has_value());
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
    EXPECT_FALSE(extract_zip(as_bytes(zip), out, kUnbounded).has_value()) << entry.name;
    EXPECT_FALSE(fs::exists(dir / "evil.exe") || fs::exists(dir / "deep" / "evil.exe"));
    EXPECT_FALSE(fs::is_symlink(out / "link.exe"));
  }
}

TEST(ZipExtractTest, RefusesBrokenArchives) {
  test::TempDir dir;
  std::string zip = make_zip(dir / "p.zip", {{"setup.exe", std::string(4000, 'A')}});
  EXPECT_FALSE(
      extract_zip(as_bytes(zip.substr(0, zip.size() / 2)), dir.path(), kUnbounded).has_value());
  EXPECT_FALSE(
      extract_zip(as_bytes("PK\x03\x04 nothing else"), dir.path(), kUnbounded).has_value());
}

std::uint32_t read_le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

void write_le(std::string& bytes, std::size_t at, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// The one-entry archive `zip` with its central-directory record repeated
// `copies` times: every copy points at the same local header and data. With
// `rename`, the copies are named f000.exe, f001.exe, ...
std::string with_repeated_record(const std::string& zip, int copies, bool rename) {
  const std::size_t end = zip.size() - 22;  // libzip writes no archive comment
  const std::size_t directory = read_le(zip, end + 16, 4);
  const std::string record = zip.substr(directory, end - directory);
  std::string out = zip.substr(0, directory);
  for (int i = 0; i < copies; ++i) {
    std::string copy = record;
    if (rename) {
      char digits[4];
      std::snprintf(digits, sizeof digits, "%03d", i);
      copy.replace(46 + 1, 3, digits);
    }
    out += copy;
  }
  std::string tail = zip.substr(end);
  write_le(tail, 8, 2, static_cast<std::uint32_t>(copies));
  write_le(tail, 10, 2, static_cast<std::uint32_t>(copies));
  write_le(tail, 12, 4,
           static_cast<std::uint32_t>(record.size() * static_cast<std::size_t>(copies)));
  return out + tail;
}

TEST(ZipExtractTest, RefusesEntriesThatShareTheirData) {
  test::TempDir dir;
  // 1 MiB of zeros deflates to about a kilobyte.
  const std::string zip = make_zip(dir / "p.zip", {{"f000.exe", std::string(1 << 20, '\0')}});
  ASSERT_LT(zip.size(), 8000u);
  // libzip's consistency check refuses both: copies under the entry's own
  // name as duplicates, the others as not matching the entry's header.
  for (const auto& [rename, error] :
       {std::pair{false, "File already exists"}, std::pair{true, "Zip archive inconsistent"}}) {
    const std::string bomb = with_repeated_record(zip, 200, rename);
    ASSERT_LT(bomb.size(), 20000u);
    const fs::path out = dir / (rename ? "renamed" : "same");
    fs::create_directory(out);
    auto result = extract_zip(as_bytes(bomb), out, UpdateLimits{}.extracted_bytes);
    ASSERT_FALSE(result.has_value()) << rename;
    EXPECT_NE(result.error().find(error), std::string::npos) << result.error();
    EXPECT_TRUE(fs::is_empty(out)) << rename;
  }
  // The untouched archive is fine.
  const fs::path out = dir / "plain";
  fs::create_directory(out);
  auto plain = extract_zip(as_bytes(zip), out, UpdateLimits{}.extracted_bytes);
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(fs::file_size(out / "f000.exe"), 1u << 20);
}

std::uint32_t crc32_of(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(ZipExtractTest, RefusesAnEntryWhoseDataHoldsTheNextEntry) {
  test::TempDir dir;
  // A stored entry, then a deflated one; the first is then widened, in both
  // its headers and with a matching checksum, to end where the second ends,
  // so that its data quotes the second entry whole.
  zip_t* archive = zip_open((dir / "p.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  ASSERT_NE(archive, nullptr);
  const std::string small = "MZ", big(1 << 20, '\0');
  zip_file_add(archive, "a.exe", zip_source_buffer(archive, small.data(), small.size(), 0), 0);
  zip_set_file_compression(archive, 0, ZIP_CM_STORE, 0);
  zip_file_add(archive, "b.bin", zip_source_buffer(archive, big.data(), big.size(), 0), 0);
  ASSERT_EQ(zip_close(archive), 0);
  std::string zip = test::read_text_file(dir / "p.zip");
  ASSERT_EQ(read_le(zip, 6, 2) & 8u, 0u) << "sizes in the local headers";
  const std::size_t end = zip.size() - 22;
  const std::size_t directory = read_le(zip, end + 16, 4);
  const std::size_t a_data = 30 + read_le(zip, 26, 2) + read_le(zip, 28, 2);
  const std::string widened = zip.substr(a_data, directory - a_data);
  for (const auto& [crc, sizes] :
       {std::pair<std::size_t, std::size_t>{14, 18},
        std::pair<std::size_t, std::size_t>{directory + 16, directory + 20}}) {
    write_le(zip, crc, 4, crc32_of(widened));
    write_le(zip, sizes, 4, static_cast<std::uint32_t>(widened.size()));
    write_le(zip, sizes + 4, 4, static_cast<std::uint32_t>(widened.size()));
  }
  const fs::path out = dir / "out";
  fs::create_directory(out);
  auto result = extract_zip(as_bytes(zip), out, UpdateLimits{}.extracted_bytes);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the zip archive's entries overlap");
  EXPECT_TRUE(fs::is_empty(out));
}

TEST(ZipExtractTest, StopsAtTheExtractedSizeLimit) {
  test::TempDir dir;
  const std::string zip = make_zip(dir / "p.zip", {{"a.bin", std::string(40000, 'a')},
                                                   {"b.bin", std::string(40000, 'b')},
                                                   {"setup.exe", std::string(40000, 'c')}});
  struct Case {
    std::uint64_t limit;
    bool extracted;
  };
  for (const Case c : {Case{120000, true}, Case{119999, false}, Case{1000, false}}) {
    const fs::path out = dir / std::to_string(c.limit);
    fs::create_directory(out);
    auto result = extract_zip(as_bytes(zip), out, c.limit);
    EXPECT_EQ(result.has_value(), c.extracted) << c.limit;
    std::uint64_t written = 0;
    for (const auto& file : fs::directory_iterator(out)) written += file.file_size();
    EXPECT_LE(written, c.limit);
  }
}

TEST(ZipExtractTest, ReadsZip64Directories) {
  test::TempDir dir;
  const fs::path file = dir / "z64.zip";
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for name in ('setup.exe', 'notes.txt'):\n"
      "        with z.open(name, 'w', force_zip64=True) as f: f.write(name.encode() * 100)\n";
  ASSERT_EQ(test::run_shell("python3 -c " + test::shell_quote(script) + " " +
                            test::shell_quote(file.string())),
            0);
  const std::string zip = test::read_text_file(file);
  auto spans = zip_entry_spans(as_bytes(zip));
  ASSERT_TRUE(spans.has_value()) << spans.error();
  ASSERT_EQ(spans->size(), 2u);
  EXPECT_EQ((*spans)[0].begin, 0u);
  EXPECT_LE((*spans)[0].end, (*spans)[1].begin);
  const fs::path out = dir / "out";
  fs::create_directory(out);
  auto result = extract_zip(as_bytes(zip), out, UpdateLimits{}.extracted_bytes);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(test::read_text_file(out / "setup.exe").size(), 900u);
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

TEST_F(InstallUpdateTest, WritesAnMsiPackageAndStartsThePlatformsMsiexec) {
  const std::string package = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi";
  AvailableUpdate update = make_update();
  update.additions.msiexec_path = [] { return fs::path(R"(D:\Win\System32\msiexec.exe)"); };
  auto result = install_update(update, as_bytes(package));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(started_file_, fs::path(R"(D:\Win\System32\msiexec.exe)"));
  EXPECT_NE(started_parameters_.find("Tolva ORVEK Veskel-0.1.6-installer.msi\" /passive "),
            std::string::npos)
      << started_parameters_;
  EXPECT_TRUE(started_parameters_.ends_with(R"(LAUNCHAPPARGS="--flag ""two words""")"));
}

TEST_F(InstallUpdateTest, AnMsiPackageNeedsThePlatformsMsiexec) {
  const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi";
  const std::string zipped = make_zip(root_ / "m.zip", {{"setup.msi", msi}});
  const std::function<std::optional<fs::path>()> none[] = {
      {}, [] { return std::optional<fs::path>(); }, shell::msiexec_path};
  for (const auto& msiexec_path : none) {
    for (const auto& package : {msi, zipped}) {
      AvailableUpdate update = make_update();
      update.additions.msiexec_path = msiexec_path;
      auto result = install_update(update, as_bytes(package));
      ASSERT_FALSE(result.has_value());
      EXPECT_FALSE(result.error().after_before_exit);
    }
  }
  EXPECT_TRUE(events_.empty());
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
