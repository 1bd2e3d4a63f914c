#include "common/windows_path.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "common/unicode.h"

namespace orvek {
namespace {

std::uint64_t fnv1a_64(std::string_view bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ULL;
  return hash;
}

struct LowerCase {
  const char* text;
  const char* lower;
};

// Expected values are Python's str.lower().
TEST(WindowsPathTest, LowerCasesLikeUnicodeDefault) {
  const LowerCase cases[] = {
      {"C:\\Program Files\\APP.EXE", "c:\\program files\\app.exe"},
      {"ΣΑΣ", "σας"},            // final sigma only at the end
      {"ΑΣ.", "ας."},            // a case-ignorable after it keeps it final
      {"Σ", "σ"},                // nothing cased before it
      {"1Σ", "1σ"},              // a digit is not cased
      {"AΣB", "aσb"},            // cased letter after it
      {"A.Σ", "a.ς"},            // case-ignorable skipped before it
      {"AΣ'B", "aσ'b"},          // ... and after it
      {"ΑΣ\u0301", "ας\u0301"},  // combining mark is case-ignorable
      {"\u02B0Σ", "\u02B0σ"},    // cased but case-ignorable: skipped, nothing before
      {"A\u02B0Σ", "a\u02B0ς"},
      {"ὈΔΥΣΣΕΎΣ", "ὀδυσσεύς"},
      {"İ", "i\u0307"},  // the one lower case that grows to two code points
      {"ǅ", "ǆ"},        // title case letter
      {"ẞ", "ß"},
      {"\u212A", "k"},  // Kelvin sign
      {"\u2126", "ω"},  // Ohm sign
      {"𐐀", "𐐨"},       // outside the BMP
      {"ǄĀĂ", "ǆāă"},
      {"already lower ß", "already lower ß"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.text), c.lower) << c.text;
}

TEST(WindowsPathTest, LowerCasesEveryCodePointLikePython) {
  // FNV-1a of the UTF-8 of chr(c).lower() for every scalar value c, in order,
  // computed with Python 3.11 (Unicode 14.0.0), which the table is made from.
  std::string all;
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string one;
    append_utf8(one, c);
    all += unicode_lower(one);
  }
  EXPECT_EQ(fnv1a_64(all), 0xC319D02E8283B91EULL);
}

TEST(WindowsPathTest, KeepsBytesThatAreNotUtf8) {
  EXPECT_EQ(unicode_lower("A\xFF"
                          "B\xC3"),
            "a\xFF"
            "b\xC3");
}

TEST(WindowsPathTest, NormalizesPrefixSeparatorsAndCase) {
  const LowerCase cases[] = {
      {R"(\\?\C:\Apps\Veskel.exe)", R"(c:\apps\veskel.exe)"},
      {"C:/Apps/Veskel.exe", R"(c:\apps\veskel.exe)"},
      {R"(\\?\)", ""},
      {R"(\\.\C:\x)", R"(\\.\c:\x)"},                      // no other prefix is dropped
      {R"(\\?\UNC\Server\Share)", R"(unc\server\share)"},  // only the four characters go
      {"//?/C:/x", R"(\\?\c:\x)"},                         // the prefix is checked first
      {R"(x\\?\C)", R"(x\\?\c)"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_windows_path(c.text), c.lower) << c.text;
}

TEST(WindowsPathTest, ComparesPaths) {
  const std::string exe = R"(C:\Users\Ana\AppData\Local\Tolva\Veskel.exe)";
  EXPECT_TRUE(same_windows_path(exe, exe));
  EXPECT_TRUE(same_windows_path("C:/Users/Ana/AppData/Local/Tolva/Veskel.exe", exe));
  EXPECT_TRUE(same_windows_path(R"(c:\users\ana\appdata\local\tolva\VESKEL.EXE)", exe));
  EXPECT_TRUE(same_windows_path(R"(\\?\C:\Users\Ana\AppData\Local\Tolva\Veskel.exe)", exe));
  EXPECT_TRUE(same_windows_path(R"(C:\ΟΔΟΣ\a.exe)", R"(c:\οδος\A.EXE)"));
  EXPECT_FALSE(same_windows_path(R"(C:\Windows\notepad.exe)", exe));
  EXPECT_FALSE(same_windows_path(R"(C:\ΟΔΟΣ\a.exe)", R"(c:\οδοσ\a.exe)"));
  EXPECT_FALSE(same_windows_path("", ""));
  EXPECT_FALSE(same_windows_path("", exe));
  EXPECT_FALSE(same_windows_path(exe, ""));
}

TEST(WindowsPathTest, ReadsShellBuffers) {
  std::array<char16_t, wide_buffer_units> buffer{};
  const std::u16string target = u"C:\\Programs\\Ünï\\app.exe";
  std::copy(target.begin(), target.end(), buffer.begin());
  EXPECT_EQ(wide_buffer_to_string(buffer.data()), "C:\\Programs\\Ünï\\app.exe");
  EXPECT_EQ(wide_buffer_to_string(std::u16string_view(buffer.data(), buffer.size())),
            "C:\\Programs\\Ünï\\app.exe");
  EXPECT_EQ(wide_buffer_to_string(u""), "");

  // A buffer with no zero gives all 1024 units and no more.
  std::u16string full(wide_buffer_units + 5, u'x');
  EXPECT_EQ(wide_buffer_to_string(full), std::string(wide_buffer_units, 'x'));
  EXPECT_EQ(wide_buffer_to_string(full.c_str()), std::string(wide_buffer_units, 'x'));
}

TEST(WindowsPathTest, ReplacesUnpairedSurrogates) {
  const std::u16string pair = u"\U0001F600";
  const std::u16string high(1, char16_t{0xD83D});
  const std::u16string low(1, char16_t{0xDE00});
  EXPECT_EQ(wide_buffer_to_string(u"a" + pair + u"b"), "a\U0001F600b");
  EXPECT_EQ(wide_buffer_to_string(u"a" + high + u"b"), "a\uFFFDb");
  EXPECT_EQ(wide_buffer_to_string(u"a" + low + u"b"), "a\uFFFDb");
  EXPECT_EQ(wide_buffer_to_string(low + high), "\uFFFD\uFFFD");
  EXPECT_EQ(wide_buffer_to_string(u"a" + high), "a\uFFFD");

  EXPECT_EQ(utf16_to_utf8_strict(u"a" + pair), "a\U0001F600");
  EXPECT_FALSE(utf16_to_utf8_strict(u"a" + high).has_value());
  EXPECT_FALSE(utf16_to_utf8_strict(low + u"a").has_value());
}

TEST(WindowsPathTest, ConvertsUtf8ToUtf16) {
  EXPECT_EQ(utf8_to_utf16("C:\\Ünï\U0001F600"), u"C:\\Ünï\U0001F600");
  EXPECT_EQ(utf8_to_utf16("a\xFF"
                          "b"),
            u"a\uFFFDb");
  EXPECT_EQ(path_to_text(path_from_text("Tolva ORVEK Veskel.lnk")), "Tolva ORVEK Veskel.lnk");
  EXPECT_EQ(path_to_text(path_from_text("Ünï")), "Ünï");
}

}  // namespace
}  // namespace orvek
