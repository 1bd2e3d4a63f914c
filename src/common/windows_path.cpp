/*
 * Compares Windows path texts without regard to letter case or separator. UTF-8 is decoded to code
 * points, lower-cased through the sorted lower_case_table lookups plus the final-sigma rule, and
 * encoded again. Bytes that are not valid UTF-8 pass through as values above the Unicode range and
 * come back unchanged. The file also converts between UTF-16 and UTF-8, either replacing unpaired
 * surrogates with U+FFFD or refusing them, for shell buffers and for std::filesystem paths;
 * decode_utf16 does the surrogate pairing for both UTF-16-to-UTF-8 conversions.
 */
#include "common/windows_path.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "common/lower_case_table.h"
#include "common/unicode.h"

namespace orvek {
namespace {

namespace table = lower_case_table;

// Paths are UTF-8 bytes (Linux) or UTF-16 units (Windows).
static_assert(sizeof(std::filesystem::path::value_type) == sizeof(char) ||
              sizeof(std::filesystem::path::value_type) == sizeof(char16_t));

constexpr char32_t replacement_character = 0xFFFD;
constexpr char32_t capital_sigma = 0x3A3;
constexpr char32_t small_final_sigma = 0x3C2;
// Bytes that are not valid UTF-8 travel through the lower-casing as values
// above the Unicode range, so that they stay where they were.
constexpr char32_t raw_byte_base = 0x110000;

// Ranges must be sorted by first and must not overlap, because upper_bound finds the first range
// starting after c and only the range before it can hold c. With {10-20, 30-40}, c=15 is found and
// c=25 fails 25<=20.
bool in_ranges(const table::CodeRange* ranges, std::size_t count, char32_t c) {
  const table::CodeRange* end = ranges + count;
  const auto* it = std::upper_bound(
      ranges, end, c, [](char32_t v, const table::CodeRange& r) { return v < r.first; });
  return it != ranges && c <= std::prev(it)->last;
}

bool is_cased(char32_t c) { return in_ranges(table::cased, table::cased_count, c); }

bool is_case_ignorable(char32_t c) {
  return in_ranges(table::case_ignorable, table::case_ignorable_count, c);
}

// Code points listed in lower_specials get their mapped sequence, of any length. Otherwise the
// last run starting at or before c applies, but only when c lies within it and a whole number of
// strides from its start. A run with first 0x100, last 0x12F, stride 2 and delta 1 maps 0x102 to
// 0x103 but keeps 0x103, since (0x103-0x100)%2 is 1.
void append_lower(std::u32string& out, char32_t c) {
  const table::LowerSpecial* specials_end = table::lower_specials + table::lower_special_count;
  const auto* special =
      std::lower_bound(table::lower_specials, specials_end, c,
                       [](const table::LowerSpecial& s, char32_t v) { return s.code_point < v; });
  if (special != specials_end && special->code_point == c) {
    out.append(special->mapped, special->mapped + special->length);
    return;
  }
  const table::LowerRun* runs_end = table::lower_runs + table::lower_run_count;
  const auto* run =
      std::upper_bound(table::lower_runs, runs_end, c,
                       [](char32_t v, const table::LowerRun& r) { return v < r.first; });
  if (run != table::lower_runs) {
    const table::LowerRun& r = *std::prev(run);
    if (c <= r.last && (c - r.first) % static_cast<char32_t>(r.stride) == 0) {
      out += static_cast<char32_t>(static_cast<std::int32_t>(c) + r.delta);
      return;
    }
  }
  out += c;
}

// A capital sigma is final when a cased letter precedes it and none follows
// it, case-ignorable characters in between skipped on both sides.
bool sigma_is_final(const std::u32string& text, std::size_t at) {
  std::size_t j = at;
  while (j > 0 && is_case_ignorable(text[j - 1])) --j;
  // A sigma at the start, or one after only case-ignorable characters, is not final; U+0391 U+03A3
  // with nothing after it gives a final sigma.
  if (j == 0 || !is_cased(text[j - 1])) return false;
  std::size_t k = at + 1;
  while (k < text.size() && is_case_ignorable(text[k])) ++k;
  return k == text.size() || !is_cased(text[k]);
}

std::u32string decode_keeping_raw_bytes(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // pos is advanced here only on failure, by one byte, so each invalid byte becomes its own
    // value: 0xFF becomes 0x1100FF.
    if (auto c = next_utf8(text, pos)) {
      out += *c;
    } else {
      out += raw_byte_base + static_cast<unsigned char>(text[pos]);
      ++pos;
    }
  }
  return out;
}

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Calls `emit` with each scalar value, or with nothing for an unpaired surrogate.
template <class Emit>
void decode_utf16(std::u16string_view text, Emit emit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are
    // consumed.
    if (is_high_surrogate(u) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      emit(std::optional<char32_t>(0x10000 + ((char32_t{u} - 0xD800) << 10) +
                                   (char32_t{text[i + 1]} - 0xDC00)));
      ++i;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
      emit(std::optional<char32_t>());
    } else {
      emit(std::optional<char32_t>(u));
    }
  }
}

// Each byte that does not start a valid sequence gives one U+FFFD, and decoding resumes at the
// next byte.
[[maybe_unused]] std::string utf8_lossy(std::string_view text) {  // Linux paths only
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (auto c = next_utf8(text, pos)) {
      append_utf8(out, *c);
    } else {
      append_utf8(out, replacement_character);
      ++pos;
    }
  }
  return out;
}

template <class Unit>
std::string native_to_text(const std::basic_string<Unit>& native) {
  if constexpr (std::is_same_v<Unit, char>) {
    return utf8_lossy(native);
  } else {
    return utf16_to_utf8_lossy(std::u16string(native.begin(), native.end()));
  }
}

template <class Unit>
std::basic_string<Unit> native_from_text(std::string_view text) {
  if constexpr (std::is_same_v<Unit, char>) {
    return std::string(text);
  } else {
    // Converted here rather than by the library, which throws on bad UTF-8.
    const std::u16string units = utf8_to_utf16(text);
    return std::basic_string<Unit>(units.begin(), units.end());
  }
}

}  // namespace

// The whole text is decoded first because the final-sigma rule looks at the characters on both
// sides of each capital sigma.
std::string unicode_lower(std::string_view text) {
  const std::u32string decoded = decode_keeping_raw_bytes(text);
  std::u32string lowered;
  lowered.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const char32_t c = decoded[i];
    if (c == capital_sigma && sigma_is_final(decoded, i)) {
      lowered += small_final_sigma;
    } else if (c < raw_byte_base) {
      append_lower(lowered, c);
    } else {
      lowered += c;
    }
  }
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : lowered) {
    // Raw-byte values turn back into their single original byte, so "A\xFF" lowers to "a\xFF".
    if (c >= raw_byte_base) {
      out += static_cast<char>(c - raw_byte_base);
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

std::string normalize_windows_path(std::string_view path) {
  // The raw literal is the four characters \\?\, so \\?\C:/Dir becomes C:/Dir, then C:\Dir, then
  // c:\dir.
  if (path.starts_with(R"(\\?\)")) path.remove_prefix(4);
  std::string text(path);
  std::replace(text.begin(), text.end(), '/', '\\');
  return unicode_lower(text);
}

bool same_windows_path(std::string_view a, std::string_view b) {
  // Checked before normalising, so two empty texts do not count as the same path.
  if (a.empty()) return false;
  return normalize_windows_path(a) == normalize_windows_path(b);
}

std::string wide_buffer_to_string(std::u16string_view buffer) {
  // The buffer is capped first and then cut at the first zero; when there is no zero, find gives
  // npos and the capped view stays whole.
  buffer = buffer.substr(0, wide_buffer_units);
  buffer = buffer.substr(0, buffer.find(u'\0'));
  return utf16_to_utf8_lossy(buffer);
}

std::string wide_buffer_to_string(const char16_t* buffer) {
  std::size_t length = 0;
  while (length < wide_buffer_units && buffer[length] != u'\0') ++length;
  return utf16_to_utf8_lossy(std::u16string_view(buffer, length));
}

std::string utf16_to_utf8_lossy(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  decode_utf16(text, [&](std::optional<char32_t> c) {
    append_utf8(out, c.value_or(replacement_character));
  });
  return out;
}

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  bool valid = true;
  decode_utf16(text, [&](std::optional<char32_t> c) {
    if (c) {
      append_utf8(out, *c);
    } else {
      valid = false;
    }
  });
  if (!valid) return std::nullopt;
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = replacement_character;
    if (auto decoded = next_utf8(text, pos)) {
      c = *decoded;
    } else {
      ++pos;
    }
    if (c >= 0x10000) {
      // Above the BMP a surrogate pair is written: 0x1F600 gives 0xD800 + 0x3D = 0xD83D and 0xDC00
      // + 0x200 = 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string path_to_text(const std::filesystem::path& path) {
  return native_to_text(path.native());
}

std::filesystem::path path_from_text(std::string_view text) {
  return native_from_text<std::filesystem::path::value_type>(text);
}

}  // namespace orvek
