// Whole files in and out, for tests that look at what the program wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvek::test {

// The file's bytes; none when it cannot be read.
std::vector<std::uint8_t> read_binary_file(const std::filesystem::path& file);
// The file's bytes as text; empty when it cannot be read.
std::string read_text_file(const std::filesystem::path& file);
void write_text_file(const std::filesystem::path& file, const std::string& text);

}  // namespace orvek::test
