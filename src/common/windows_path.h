// Path texts as the Windows shell hands them out: comparison without regard
// to letter case or separator style, and conversion of its UTF-16 buffers.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvek {

// Size of the text buffers the shell-link queries fill.
inline constexpr std::size_t wide_buffer_units = 1024;

// Unicode default lower case of UTF-8 text with the full mappings and the
// final-sigma rule. Bytes that are not valid UTF-8 are kept as they are.
std::string unicode_lower(std::string_view text);

// Drops a leading "\\?\", turns every "/" into "\" and lower-cases the text.
std::string normalize_windows_path(std::string_view path);

// True when both texts name the same path after normalisation. An empty
// `a` matches nothing (a shortcut without a file target is nobody's).
bool same_windows_path(std::string_view a, std::string_view b);

// The text in a shell buffer: the units up to the first zero, at most
// wide_buffer_units of them; unpaired surrogates become U+FFFD. The pointer
// form reads a zero-terminated or wide_buffer_units-long buffer.
std::string wide_buffer_to_string(std::u16string_view buffer);
std::string wide_buffer_to_string(const char16_t* buffer);

// UTF-16 to UTF-8, unpaired surrogates replaced by U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);
// UTF-16 to UTF-8; nothing when the text holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text);
// UTF-8 to UTF-16; each byte that is not part of a valid sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// A path as UTF-8 text for comparisons and messages: whatever is not valid
// in the platform's encoding (UTF-16 on Windows, UTF-8 elsewhere) becomes U+FFFD.
std::string path_to_text(const std::filesystem::path& path);
// A path from UTF-8 text, on every platform.
std::filesystem::path path_from_text(std::string_view text);

}  // namespace orvek
