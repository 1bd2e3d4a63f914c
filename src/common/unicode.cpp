/*
 * Decodes, checks and encodes UTF-8 one scalar value at a time, and classifies code points as
 * white space or controls. trim_white_space builds on next_utf8 and is_white_space and adds an
 * eight-byte fast path for long runs of plain ASCII.
 */
#include "common/unicode.h"

#include <cstdint>
#include <cstring>

namespace orvek {

// The lead byte fixes the sequence length and the smallest value that length may carry.
// Continuation bytes are checked, and pos moves only on success. Example: C0 80 decodes to 0,
// below the 0x80 minimum, and is rejected as overlong.
std::optional<char32_t> next_utf8(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  std::size_t len;
  char32_t c;
  char32_t min;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    // Continuation bytes 0x80–0xBF and the bytes 0xF8–0xFF cannot start a sequence.
    return std::nullopt;
  }
  if (pos + len > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  // Also rejects values past U+10FFFF and the UTF-16 surrogate range.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  pos += len;
  return c;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!next_utf8(text, pos)) return false;
  }
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// C0 controls, DEL and the C1 controls 0x80–0x9F.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

namespace {

// Whether the eight bytes at `p` are all in 0x21..0x7F: ASCII, no white
// space, nothing to decode. A picture's data URL is a megabyte of these.
bool is_dense_ascii8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  constexpr std::uint64_t kAbove20 = 0x5F5F5F5F5F5F5F5F;  // 0x21 + 0x5F = 0x80
  // With no high bit set, no byte carries into the next when 0x5F is added.
  return (word & kHigh) == 0 && ((word + kAbove20) & kHigh) == kHigh;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  // Stops at the first code point that is not white space or at an invalid sequence, leaving begin
  // just past the last white space.
  for (std::size_t pos = 0; pos < text.size();) {
    auto c = next_utf8(text, pos);
    if (!c || !is_white_space(*c)) break;
    begin = pos;
  }
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    // A dense block holds no white space, so end can move past all eight bytes at once.
    if (text.size() - pos >= 8 && is_dense_ascii8(text.data() + pos)) {
      pos += 8;
      end = pos;
      continue;
    }
    auto c = next_utf8(text, pos);
    // On invalid UTF-8 only the leading white space is removed.
    if (!c) return text.substr(begin);
    // end stays just past the last non-white code point, so trailing white space falls outside the
    // result.
    if (!is_white_space(*c)) end = pos;
  }
  return text.substr(begin, end - begin);
}

}  // namespace orvek
