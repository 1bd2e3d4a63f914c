/*
 * Tests the local side of installing an update: creating a private temporary folder, checking and
 * extracting zip packages, finding the installer in them, and install_update's order of steps.
 * Zips are built with libzip, with test helpers that write raw records, or with outside tools, and
 * some are then edited byte by byte at offsets from the zip format. The edits produce archives
 * that readers can see in more than one way: shared, overlapping or repeated entries, rival end
 * records, and names that read differently. Each such archive must be refused and leave its output
 * folder empty. InstallUpdateTest swaps the starter, exit and before-exit hooks for recorders, so
 * the order of side effects can be checked without starting a process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/system.h"
#include "platform/updater/package_files.h"
#include "platform/updater/updater.h"
#include "platform/updater/zip_entry_spans.h"
#include "png_chunks.h"
#include "temp_dir.h"
#include "update_fixtures.h"
#include "zip_bytes.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;

using test::read_le;
using test::write_le;

// Passed as an extraction limit when a test does not exercise the limit.
constexpr std::uint64_t kUnbounded = UINT64_MAX;

// With symlink set, data is the link's target, and the entry is marked as a Unix symbolic link.
struct ZipEntry {
  std::string name;
  std::string data;
  bool symlink = false;
};

// Builds a zip with libzip, which stores entry names as given.
std::string make_zip(const fs::path& file, const std::vector<ZipEntry>& entries) {
  // Any libzip failure records a test failure through EXPECT and returns an empty string, which
  // callers then treat as an archive.
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  if (archive == nullptr) return {};
  for (const auto& entry : entries) {
    // The final 0 tells libzip not to free the buffer. libzip reads sources when zip_close runs,
    // so entries must stay alive until then, which they do because they are passed by reference.
    zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << entry.name;
    if (entry.symlink) {
      // The value is the Unix symbolic-link file type with mode 0777, shifted into the high 16
      // bits of the external attributes, where Unix modes are kept.
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       0120777u << 16);
    }
  }
  EXPECT_EQ(zip_close(archive), 0);
  // The archive is read back from disk as bytes.
  return test::read_text_file(file);
}

// Views the string without copying. The string must outlive the span.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Lists every file and folder under folder as sorted relative paths with forward slashes, so
// comparisons do not depend on the platform or the walk order.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    out.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Two folders made with the same prefix must differ, carry the prefix plus exactly 16 more
// characters, and be readable, writable and searchable only by their owner, which is mode 0700.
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
  // Nested folders are created as needed, and each folder also shows up in names_in.
  auto ok = extract_zip(as_bytes(zip), out, kUnbounded);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_EQ(names_in(out),
            (std::vector<std::string>{"nested", "nested/inner.msi", "readme.txt", "setup.exe"}));
  EXPECT_EQ(test::read_text_file(out / "setup.exe"), "MZ setup");
  // Only top-level files count as installers, so nested/inner.msi is passed over for setup.exe.
  auto installer = find_installer_in(out);
  ASSERT_TRUE(installer.has_value()) << installer.error();
  EXPECT_EQ(installer->filename(), "setup.exe");
}

// Extraction itself succeeds. No name qualifies, because the match is case sensitive and on the
// last extension, and a file named exe has no extension.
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
  // Parent steps, absolute Unix and Windows paths, backslash separators, a drive-relative name,
  // and a symlink pointing outside. Each is paired with a harmless ok.txt placed before it.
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
    // Checks both folders above out, where the relative escapes would have landed.
    EXPECT_FALSE(fs::exists(dir / "evil.exe") || fs::exists(dir / "deep" / "evil.exe"));
    // Even ok.txt, which comes first in the archive, must not be left behind.
    EXPECT_TRUE(fs::is_empty(out)) << entry.name;
  }
}

TEST(ZipExtractTest, RefusesBrokenArchives) {
  test::TempDir dir;
  std::string zip = make_zip(dir / "p.zip", {{"setup.exe", std::string(4000, 'A')}});
  // Half the archive loses its central directory and end record. The second input has only a local
  // header signature followed by junk.
  EXPECT_FALSE(
      extract_zip(as_bytes(zip.substr(0, zip.size() / 2)), dir.path(), kUnbounded).has_value());
  EXPECT_FALSE(
      extract_zip(as_bytes("PK\x03\x04 nothing else"), dir.path(), kUnbounded).has_value());
}

// The one-entry archive `zip` with its central-directory record repeated
// `copies` times: every copy points at the same local header and data. With
// `rename`, the copies are named f000.exe, f001.exe, ...
std::string with_repeated_record(const std::string& zip, int copies, bool rename) {
  // Without an archive comment, the end of central directory record is the archive's last 22
  // bytes. Its field at offset 16 is where the central directory starts, and everything from there
  // to the end record is the single entry's record.
  const std::size_t end = zip.size() - 22;  // libzip writes no archive comment
  const std::size_t directory = read_le(zip, end + 16, 4);
  const std::string record = zip.substr(directory, end - directory);
  std::string out = zip.substr(0, directory);
  for (int i = 0; i < copies; ++i) {
    std::string copy = record;
    if (rename) {
      char digits[4];
      std::snprintf(digits, sizeof digits, "%03d", i);
      // In a central directory record the name starts at byte 46. Skipping one more byte keeps the
      // f of f000.exe, and three digits replace 000.
      copy.replace(46 + 1, 3, digits);
    }
    out += copy;
  }
  std::string tail = zip.substr(end);
  // Offsets 8 and 10 of the end record hold the entry count on this disk and in total. Offset 12
  // holds the directory size, here copies times the record size.
  write_le(tail, 8, 2, static_cast<std::uint32_t>(copies));
  write_le(tail, 10, 2, static_cast<std::uint32_t>(copies));
  write_le(tail, 12, 4,
           static_cast<std::uint32_t>(record.size() * static_cast<std::size_t>(copies)));
  return out + tail;
}

// 200 records over one 1 MiB entry would unpack to 200 MiB from under 20000 bytes. That is still
// far below the 1 GiB limit used, so the refusal must come from the duplicate or mismatch check,
// not from the size limit.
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
    // The error text tells which check refused the archive, and out must stay empty.
    auto result = extract_zip(as_bytes(bomb), out, UpdateLimits{}.extracted_bytes);
    ASSERT_FALSE(result.has_value()) << rename;
    EXPECT_NE(result.error().find(error), std::string::npos) << result.error();
    EXPECT_TRUE(fs::is_empty(out)) << rename;
  }
  // The untouched archive is fine.
  const fs::path out = dir / "plain";
  fs::create_directory(out);
  // The untouched archive proves the refusals come from the edited records.
  auto plain = extract_zip(as_bytes(zip), out, UpdateLimits{}.extracted_bytes);
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(fs::file_size(out / "f000.exe"), 1u << 20);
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
  // Index 0 is a.exe, which is stored, so its data can be widened to raw bytes that cover b.bin.
  zip_set_file_compression(archive, 0, ZIP_CM_STORE, 0);
  zip_file_add(archive, "b.bin", zip_source_buffer(archive, big.data(), big.size(), 0), 0);
  ASSERT_EQ(zip_close(archive), 0);
  std::string zip = test::read_text_file(dir / "p.zip");
  // Bit 3 of the general-purpose flags must be clear, so sizes and checksum sit in the local
  // header and can be edited there.
  ASSERT_EQ(read_le(zip, 6, 2) & 8u, 0u) << "sizes in the local headers";
  const std::size_t end = zip.size() - 22;
  const std::size_t directory = read_le(zip, end + 16, 4);
  // a.exe's data begins after its 30-byte local header, its name length at offset 26 and its
  // extra-field length at offset 28.
  const std::size_t a_data = 30 + read_le(zip, 26, 2) + read_le(zip, 28, 2);
  // Everything from a.exe's data to the central directory, that is "MZ" followed by b.bin's whole
  // local entry.
  const std::string widened = zip.substr(a_data, directory - a_data);
  // The first pair holds a.exe's local-header checksum and size offsets, 14 and 18. The second
  // holds the same fields in the first central directory record, at 16 and 20. In each, the
  // compressed and uncompressed sizes sit side by side and both get the widened length.
  for (const auto& [crc, sizes] :
       {std::pair<std::size_t, std::size_t>{14, 18},
        std::pair<std::size_t, std::size_t>{directory + 16, directory + 20}}) {
    write_le(zip, crc, 4,
             test::crc32(reinterpret_cast<const std::uint8_t*>(widened.data()), widened.size()));
    write_le(zip, sizes, 4, static_cast<std::uint32_t>(widened.size()));
    write_le(zip, sizes + 4, 4, static_cast<std::uint32_t>(widened.size()));
  }
  const fs::path out = dir / "out";
  fs::create_directory(out);
  auto result = extract_zip(as_bytes(zip), out, UpdateLimits{}.extracted_bytes);
  ASSERT_FALSE(result.has_value());
  // Every header now agrees with a.exe's data, so only a check of overlapping spans can refuse it.
  EXPECT_EQ(result.error(), "the zip archive's entries overlap");
  EXPECT_TRUE(fs::is_empty(out));
}

TEST(ZipExtractTest, StopsAtTheExtractedSizeLimit) {
  test::TempDir dir;
  // Three entries of 40000 bytes unpack to exactly 120000 bytes.
  const std::string zip = make_zip(dir / "p.zip", {{"a.bin", std::string(40000, 'a')},
                                                   {"b.bin", std::string(40000, 'b')},
                                                   {"setup.exe", std::string(40000, 'c')}});
  struct Case {
    std::uint64_t limit;
    bool extracted;
  };
  // The limit is inclusive: 120000 passes, and 119999 fails one byte short. On failure nothing at
  // all is left, not even the entries that fit.
  for (const Case c : {Case{120000, true}, Case{119999, false}, Case{1000, false}}) {
    const fs::path out = dir / std::to_string(c.limit);
    fs::create_directory(out);
    auto result = extract_zip(as_bytes(zip), out, c.limit);
    EXPECT_EQ(result.has_value(), c.extracted) << c.limit;
    EXPECT_EQ(names_in(out).size(), c.extracted ? 3u : 0u) << c.limit;
  }
}

TEST(ZipExtractTest, ReadsZip64Directories) {
  // Every size and offset in the records is 0xFFFFFFFF, the real ones in
  // the zip64 extra fields; the classic end record holds only the markers.
  const std::string zip =
      test::stored_zip({{"setup.exe", std::string(900, 'S')}, {"notes.txt", "notes"}}, true);
  const std::size_t end = zip.size() - 22;
  ASSERT_EQ(read_le(zip, end - 20, 4), 0x07064b50u) << "zip64 locator";
  ASSERT_EQ(read_le(zip, end + 10, 2), 0xFFFFu);
  ASSERT_EQ(read_le(zip, end + 16, 4), 0xFFFFFFFFu);
  // read_zip_directory must take sizes and offsets from the zip64 extra fields, not from the
  // 0xFFFFFFFF markers.
  auto entries = read_zip_directory(as_bytes(zip));
  ASSERT_TRUE(entries.has_value()) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  const std::size_t second = test::zip_local_entry("setup.exe", std::string(900, 'S'), true).size();
  EXPECT_EQ((*entries)[0].name, "setup.exe");
  // The entry is stored, so its compressed and uncompressed sizes are equal.
  EXPECT_EQ((*entries)[0].compressed, 900u);
  EXPECT_EQ((*entries)[0].uncompressed, 900u);
  EXPECT_EQ((*entries)[0].span.begin, 0u);
  // A span runs from the entry's local header to the end of its data, and is half-open: the first
  // ends exactly where the second begins.
  EXPECT_EQ((*entries)[0].span.end, second);
  EXPECT_EQ((*entries)[1].name, "notes.txt");
  EXPECT_EQ((*entries)[1].span.begin, second);
  test::TempDir dir;
  auto result = extract_zip(as_bytes(zip), dir.path(), UpdateLimits{}.extracted_bytes);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(test::read_text_file(dir / "setup.exe"), std::string(900, 'S'));
  EXPECT_EQ(test::read_text_file(dir / "notes.txt"), "notes");
}

// The archive `command` writes to `name` in `folder`, or "" when it fails
// (a tool that is not installed).
std::string zip_by_tool(const fs::path& folder, const std::string& name,
                        const std::string& command) {
  // The command runs in folder. A non-zero exit, as when the tool is missing, gives an empty
  // result, and the test skips that case.
  if (test::run_shell("cd " + test::shell_quote(folder.string()) + " && " + command) != 0)
    return {};
  return test::read_text_file(folder / name);
}

TEST(ZipExtractTest, ExtractsHonestArchivesOfEveryShape) {
  test::TempDir tools;
  fs::create_directory(tools / "docs");
  test::write_text_file(tools / "setup.exe", "MZ setup");
  test::write_text_file(tools / "docs" / "notes.txt", "notes");
  // The script writes a deflated archive with a comment, a folder entry and one entry forced into
  // zip64.
  const std::string python =
      "import zipfile\n"
      "with zipfile.ZipFile('python.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    z.comment = b'release notes'\n"
      "    z.write('setup.exe')\n"
      "    z.write('docs')\n"
      "    with z.open('docs/notes.txt', 'w', force_zip64=True) as f: f.write(b'notes')\n";
  const std::vector<test::StoredZipEntry> stored = {
      {"setup.exe", "MZ setup"}, {"docs/", ""}, {"docs/notes.txt", "notes"}};
  // The Unicode path field holds the UTF-8 name é.exe, and that is the name the file must be
  // extracted under.
  const std::string raw_name = "\x82.exe";  // "é.exe" in code page 437
  const std::string unicode = test::zip_unicode_path_field(raw_name, "\xC3\xA9.exe");
  const std::string local = test::zip_local_entry(raw_name, "MZ setup", false, unicode);
  const std::string record = test::zip_directory_record(raw_name, "MZ setup", 0, false, unicode);
  const std::vector<std::string> usual = {"docs", "docs/notes.txt", "setup.exe"};
  struct Case {
    std::string shape;
    std::string zip;
    std::vector<std::string> names;
  };
  // zip_end_record takes the entry count, the directory size and the directory offset. Here the
  // single record comes right after the local entry.
  const std::vector<Case> cases = {
      {"stored", test::stored_zip(stored), usual},
      {"stored, comment", test::stored_zip(stored, false, "release notes"), usual},
      {"zip64", test::stored_zip(stored, true), usual},
      {"zip64, comment", test::stored_zip(stored, true, "release notes"), usual},
      {"Unicode path field",
       local + record + test::zip_end_record({1, record.size(), local.size()}),
       {"\xC3\xA9.exe"}},
      {"Info-ZIP zip, comment",
       zip_by_tool(tools.path(), "zip.zip",
                   "echo release notes | zip -q -z zip.zip -r setup.exe docs"),
       usual},
      {"Python zipfile, comment",
       zip_by_tool(tools.path(), "python.zip", "python3 -c " + test::shell_quote(python)), usual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    // An empty archive means the tool failed, so the case is reported and skipped.
    if (c.zip.empty()) {
      std::cout << "skipped, the tool is missing: " << c.shape << "\n";
      continue;
    }
    // An archive comment sits at the very end of the file, so a reader must find the end record in
    // front of it.
    if (c.shape.ends_with("comment")) {
      EXPECT_TRUE(c.zip.ends_with("release notes"));
    }
    test::TempDir dir;
    auto result = extract_zip(as_bytes(c.zip), dir.path(), UpdateLimits{}.extracted_bytes);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(names_in(dir.path()), c.names);
    auto installer = find_installer_in(dir.path());
    ASSERT_TRUE(installer.has_value()) << installer.error();
    // In every shape the installer found holds the setup bytes.
    EXPECT_EQ(test::read_text_file(*installer), "MZ setup");
  }
}

// a.exe, stored, whose data is b.exe's local header and data: two entries
// that share bytes, each consistent with its own header.
struct OverlappingEntries {
  std::string entries;  // from offset 0
  std::string records;  // their directory records
};

// a.exe's local header is entries.size() - inner.size() bytes long. b.exe's record offset points
// at that spot, inside a.exe's data.
OverlappingEntries overlapping_entries() {
  const std::string inner = test::zip_local_entry("b.exe", "MZ b");
  OverlappingEntries out;
  out.entries = test::zip_local_entry("a.exe", inner);
  out.records = test::zip_directory_record("a.exe", inner, 0) +
                test::zip_directory_record("b.exe", "MZ b", out.entries.size() - inner.size());
  return out;
}

// libzip finds a.exe and b.exe whole in each; a reader of the classic end
// record alone finds none, or b.exe alone.
std::string fake_end_record_as_comment() {
  const auto [entries, records] = overlapping_entries();
  const test::ZipDirectory directory{2, records.size(), entries.size()};
  // The second argument is the comment. It holds an end record that lists no entries, so the true
  // end record is followed by a second, empty one.
  return entries + records + test::zip_end_record(directory, test::zip_end_record({0, 0, 0}));
}

std::string zip64_behind_an_empty_end_record() {
  const auto [entries, records] = overlapping_entries();
  const std::string body = entries + records;
  // The zip64 end record lists both overlapping entries. The classic record after the locator
  // claims zero entries, with an offset pointing at itself.
  const std::string zip64 = test::zip64_end_record({2, records.size(), entries.size()}) +
                            test::zip64_locator(body.size());
  return body + zip64 + test::zip_end_record({0, 0, body.size() + zip64.size()});
}

std::string zip64_locator_before_an_ordinary_end_record() {
  const auto [entries, records] = overlapping_entries();
  // The classic record lists only b.exe, from a directory of its own.
  const std::string b_only = records.substr(records.find("PK\x01\x02", 4));
  // b_only sits right after the entries. The full pair of records follows, and only the zip64
  // record points at them.
  const std::string body = entries + b_only + records;
  const std::string zip64 =
      test::zip64_end_record({2, records.size(), entries.size() + b_only.size()}) +
      test::zip64_locator(body.size());
  return body + zip64 + test::zip_end_record({1, b_only.size(), entries.size()});
}

// libzip takes the raw name when the Unicode path field is not UTF-8.
std::string unicode_path_field_that_is_not_utf8() {
  // The raw name is setup.exe, while the field holds a byte that is not valid UTF-8.
  const std::string field = test::zip_unicode_path_field("setup.exe", "\xFF.exe");
  const std::string local = test::zip_local_entry("setup.exe", "MZ", false, field);
  const std::string record = test::zip_directory_record("setup.exe", "MZ", 0, false, field);
  return local + record + test::zip_end_record({1, record.size(), local.size()});
}

// libzip lists the name with a space for the NUL.
std::string name_with_a_nul() { return test::stored_zip({{std::string("setup\0.exe", 10), "MZ"}}); }

TEST(ZipExtractTest, RefusesArchivesWhoseDirectoryReadsTwoWays) {
  struct Case {
    std::string shape;
    std::string zip;
    std::string error;
  };
  // Each archive must fail with its own error and leave the folder empty. The two zip64 tricks end
  // up as overlapping entries, because both directories are read.
  const std::vector<Case> cases = {
      {"fake end record as the comment", fake_end_record_as_comment(),
       "the zip archive has more than one end of central directory"},
      {"zip64 directory behind an empty end record", zip64_behind_an_empty_end_record(),
       "the zip archive's entries overlap"},
      {"zip64 locator before an ordinary end record", zip64_locator_before_an_ordinary_end_record(),
       "the zip archive's entries overlap"},
      {"Unicode path field that is not UTF-8", unicode_path_field_that_is_not_utf8(),
       "the zip archive lists its entries in two different ways"},
      {"name with a NUL", name_with_a_nul(),
       "the zip archive lists its entries in two different ways"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    test::TempDir dir;
    auto result = extract_zip(as_bytes(c.zip), dir.path(), UpdateLimits{}.extracted_bytes);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// The limit of 50000 leaves room for the first four entries, about 40000 bytes, so each cause
// strikes only after files and folders were written. The folder kept and its old.txt exist
// beforehand and must be left as they were.
TEST(ZipExtractTest, AFailedExtractionRemovesWhatItWrote) {
  const std::string big(40000, 'x');
  struct Case {
    std::string cause;
    std::vector<ZipEntry> last;  // after the entries that unpack
  };
  const std::vector<Case> cases = {
      {"size limit", {{"more/huge.bin", std::string(100000, 'h')}}},
      {"existing file", {{"kept/old.txt", "clash"}}},
      {"name outside the folder", {{"../evil.exe", "MZ"}}},
      {"symbolic link", {{"link.exe", "/etc/passwd", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    test::TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out / "kept");
    test::write_text_file(out / "kept" / "old.txt", "old");
    // kept/new.txt lands in the existing folder and must be removed again. new/deeper/empty/ is a
    // folder entry, and all of new/ must disappear with it.
    std::vector<ZipEntry> entries = {{"setup.exe", big},
                                     {"kept/new.txt", "new"},
                                     {"new/deeper/empty/", ""},
                                     {"new/deeper/file.txt", "file"}};
    entries.insert(entries.end(), c.last.begin(), c.last.end());
    const std::string zip = make_zip(dir / "p.zip", entries);
    auto result = extract_zip(as_bytes(zip), out, 50000);
    ASSERT_FALSE(result.has_value());
    // Only what was there before the extraction is left, with its old contents.
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"kept", "kept/old.txt"}));
    EXPECT_EQ(test::read_text_file(out / "kept" / "old.txt"), "old");
  }
}

// install_update with a recording starter and exit action.
class InstallUpdateTest : public ::testing::Test {
 protected:
  // Every hook records an event. The starter also saves the file, the parameters and the file's
  // bytes at start time, which proves the package was written before it was started. The result it
  // returns is starter_result_, which succeeds unless a test sets a failure.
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
      // An empty string stands for a missing file.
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
  // The before-exit hook runs first, then the installer starts, then the process exits with status
  // 0.
  EXPECT_EQ(events_, (std::vector<std::string>{"before-exit", "start", "exit 0"}));
  // The first process argument, the program, is left out, and two words is quoted for NSIS.
  EXPECT_EQ(started_parameters_, R"(/P /UPDATE /R /ARGS --flag "two words")");
  EXPECT_EQ(started_file_.filename(), "Tolva ORVEK Veskel-0.1.6-installer.exe");
  // The installer is written as app name-version-installer.exe into a new private folder directly
  // under temp_root.
  EXPECT_EQ(started_file_.parent_path().parent_path(), root_.path());
  EXPECT_TRUE(started_file_.parent_path().filename().string().starts_with(
      "Tolva ORVEK Veskel-0.1.6-updater-"));
  EXPECT_EQ(started_bytes_, package);
}

TEST_F(InstallUpdateTest, WritesAnMsiPackageAndStartsThePlatformsMsiexec) {
  const std::string package = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi";
  AvailableUpdate update = make_update();
  // The provider's path becomes the started program, and the package path only appears inside the
  // parameters.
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
  // An empty function, a provider that returns nothing, and the platform's own lookup. Here the
  // test expects all three to give no path.
  const std::function<std::optional<fs::path>()> none[] = {
      {}, [] { return std::optional<fs::path>(); }, shell::msiexec_path};
  for (const auto& msiexec_path : none) {
    for (const auto& package : {msi, zipped}) {
      AvailableUpdate update = make_update();
      update.additions.msiexec_path = msiexec_path;
      auto result = install_update(update, as_bytes(package));
      ASSERT_FALSE(result.has_value());
      // The failure comes before the before-exit hook, for a raw MSI and for one inside a zip
      // alike, and events_ stays empty.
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
  // The installer keeps its name from the archive, space included.
  EXPECT_EQ(started_file_.filename(), "Veskel Setup.exe");
  EXPECT_EQ(started_bytes_, "MZ inside");
}

TEST_F(InstallUpdateTest, FailuresBeforeTheBeforeExitActionLeaveTheAppAlone) {
  // Not a package, a prefix too short to detect, a zip without an installer, and a zip whose entry
  // leaves the folder.
  const std::vector<std::string> packages = {
      "<html>not a package</html>", "MZ",
      make_zip(root_ / "p.zip", {{"readme.txt", "no installer here"}}),
      make_zip(root_ / "q.zip", {{"../escape.exe", "MZ"}})};
  for (const auto& package : packages) {
    auto result = install_update(make_update(), as_bytes(package));
    ASSERT_FALSE(result.has_value());
    // after_before_exit stays false, which tells the caller the app was left running and
    // untouched.
    EXPECT_FALSE(result.error().after_before_exit);
  }
  EXPECT_TRUE(events_.empty());
}

TEST_F(InstallUpdateTest, AStarterFailureComesAfterTheBeforeExitAction) {
  starter_result_ = fail("The system cannot find the file specified. (os error 2)");
  auto result = install_update(make_update(), as_bytes(std::string("MZ\x90\x00", 4)));
  ASSERT_FALSE(result.has_value());
  // The starter's error is passed through unchanged. It is flagged as coming after the before-exit
  // hook, and no exit follows.
  EXPECT_TRUE(result.error().after_before_exit);
  EXPECT_EQ(result.error().message, "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(events_, (std::vector<std::string>{"before-exit", "start"}));
}

// No exit hook is set, so install_update's own exit is used. It must end the child process with
// status 0. If install_update returned instead, std::exit(3) would end the child with another
// status and the test would fail.
TEST(InstallUpdateExitTest, EndsTheProcessWithStatusZero) {
  test::TempDir root;
  AvailableUpdate update;
  update.version = "0.1.6";
  update.additions.app_name = "Veskel";
  update.additions.process_args = {"veskel"};
  update.additions.temp_root = root.path();
  update.additions.start_installer = [](const fs::path&,
                                        const std::string& parameters) -> Result<void> {
    // Without an install mode or extra process arguments, the parameters must be exactly these.
    // Other parameters make the starter fail, so the process would not exit with 0.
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
