/*
 * Bridges Windows wide text and UTF-8: each wchar_t is copied unit for unit to a char16_t, and the
 * shared UTF-16 helpers do the conversion. Wide text counts as valid when strict conversion
 * succeeds.
 */
#include "platform/win32/wide_text.h"

#include "common/windows_path.h"

namespace orvek::win32 {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

std::u16string to_u16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

std::wstring to_wide(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

std::string from_wide_lossy(std::wstring_view text) { return utf16_to_utf8_lossy(to_u16(text)); }

std::optional<std::string> from_wide_strict(std::wstring_view text) {
  return utf16_to_utf8_strict(to_u16(text));
}

bool is_valid_utf16(std::wstring_view text) { return from_wide_strict(text).has_value(); }

}  // namespace orvek::win32
