/*
 * Reads and writes whole files in binary mode, so newlines are not converted. A file that cannot
 * be opened reads as empty, and a failed write is not reported.
 */
#include "file_contents.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace orvek::test {

std::vector<std::uint8_t> read_binary_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string read_text_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text_file(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace orvek::test
