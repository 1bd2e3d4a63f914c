/*
 * Tests a strict standard Base64 decoder and the icon argument reader built on it. The decoder
 * takes only the standard alphabet with exact padding, and it reports each refusal as a fixed text
 * naming the byte and its offset. The icon reader trims white space, strips one exact data prefix,
 * checks the length and hands the rest to the decoder, prefixing any error with "not base64: ".
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/branding/icon_argument.h"

namespace orvek {
namespace {

// Byte vector of the text, to compare with the decoder's output.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// One or two leftover bytes take two or one padding signs, and empty text decodes to no bytes.
TEST(Base64Test, DecodesCanonicalText) {
  const struct {
    std::string_view text;
    std::string_view bytes;
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9vYmFy", "foobar"},
  };
  for (const auto& c : cases) {
    auto r = decode_base64_standard(c.text);
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
    EXPECT_EQ(*r, bytes_of(c.bytes)) << c.text;
  }
}

TEST(Base64Test, DecodesEveryByteValue) {
  // "+" and "/" are 62 and 63: 0xFB 0xEF 0xBE is "++++", 0xFF 0xFF 0xFF "////".
  auto r = decode_base64_standard("AAEC/+/+////++++");
  ASSERT_TRUE(r.has_value()) << r.error();
  // The second group traces as 63, 62, 63, 62. In bits that is 111111 111110 111111 111110, which
  // regroups into 0xFF 0xEF 0xFE.
  EXPECT_EQ(*r, (std::vector<std::uint8_t>{0x00, 0x01, 0x02, 0xFF, 0xEF, 0xFE, 0xFF, 0xFF, 0xFF,
                                           0xFB, 0xEF, 0xBE}));
}

// A symbol is reported by its decimal byte value and its byte offset. A lone symbol in the last
// group is a length error, while two or three unpadded symbols are a padding error. In Zh== the h
// is 33, binary 100001, whose low bits a single byte cannot hold.
TEST(Base64Test, ErrorTexts) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      // Bytes outside the alphabet, wherever they stand.
      {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
      {"Zm9vYm\nFy", "Invalid symbol 10, offset 6."},
      {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
      {" Zm9v", "Invalid symbol 32, offset 0."},
      {"Zm\t9v", "Invalid symbol 9, offset 2."},
      {"Zm-v", "Invalid symbol 45, offset 2."},
      {"Zm_v", "Invalid symbol 95, offset 2."},
      {"Zm9v\xC3\xA9Zg", "Invalid symbol 195, offset 4."},
      {std::string_view("Zm\0v", 4), "Invalid symbol 0, offset 2."},
      // "=" in the first two places of a group, or before a symbol.
      {"=Zm9", "Invalid symbol 61, offset 0."},
      {"Z=m9", "Invalid symbol 61, offset 1."},
      {"Zm9vZ===", "Invalid symbol 61, offset 5."},
      {"Zm=v", "Invalid symbol 61, offset 2."},
      {"Zg==Zm9v", "Invalid symbol 61, offset 2."},
      {"Zm9=Zm9v", "Invalid symbol 61, offset 3."},
      {"Zm9vZ=", "Invalid symbol 61, offset 5."},
      // A single symbol in the last group.
      {"Z", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      // Missing or wrong padding.
      {"Zg", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zm9vYmE", "Invalid padding"},
      // Low bits of the last symbol that belong to no byte.
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9vZm9=", "Invalid last symbol 57, offset 6."},
  };
  for (const auto& c : cases) {
    auto r = decode_base64_standard(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// Trimming removes Unicode spaces such as no-break, ideographic, line separator and next line at
// either end, before the prefix is stripped. Empty text or a bare prefix gives no bytes.
TEST(IconArgumentTest, TrimsWhiteSpaceAndTheExactPrefix) {
  const struct {
    std::string_view text;
    std::string_view bytes;
  } cases[] = {
      {"Zm9v", "foo"},
      {"data:image/png;base64,Zm9v", "foo"},
      {" \t\r\n\u00A0\u3000data:image/png;base64,Zm9v\u2028\u0085 ", "foo"},
      {"", ""},
      {" \n ", ""},
      {"data:image/png;base64,", ""},
  };
  for (const auto& c : cases) {
    auto r = parse_icon_argument(c.text);
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
    EXPECT_EQ(*r, bytes_of(c.bytes)) << c.text;
  }
}

// The prefix must match byte for byte, so another case, type or parameter leaves it in place and
// the decoder stops at its colon, 58 at offset 4. A space after the comma stays because trimming
// ran first.
TEST(IconArgumentTest, ErrorTexts) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"data:image/png;base64, Zm9v", "not base64: Invalid symbol 32, offset 0."},
      {"data:image/png;base64,Zm9v\nYmFy", "not base64: Invalid symbol 10, offset 4."},
      {"DATA:image/png;base64,Zm9v", "not base64: Invalid symbol 58, offset 4."},
      {"data:image/jpeg;base64,Zm9v", "not base64: Invalid symbol 58, offset 4."},
      {"data:image/png;charset=utf-8;base64,Zm9v", "not base64: Invalid symbol 58, offset 4."},
      {"Zm9vYmE", "not base64: Invalid padding"},
  };
  for (const auto& c : cases) {
    auto r = parse_icon_argument(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(IconArgumentTest, LengthLimitIsMeasuredAfterTrimAndPrefix) {
  // 1,398,108 symbols: 349,527 groups of "AAAA" decode to 1,048,581 zero bytes.
  const std::string longest(kIconBase64MaxLength, 'A');
  auto r = parse_icon_argument("  data:image/png;base64," + longest + "\n");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->size(), kIconBase64MaxLength / 4 * 3);

  // One symbol more is refused by length before any decoding.
  auto over = parse_icon_argument("data:image/png;base64," + longest + "A");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "picture is over 1 MB");
  // Without the prefix the prefix's bytes count.
  auto bare = parse_icon_argument("data:image/png;base64" + longest);
  ASSERT_FALSE(bare.has_value());
  EXPECT_EQ(bare.error(), "picture is over 1 MB");
}

}  // namespace
}  // namespace orvek
