/*
 * Lists the test data's PngSuite files.
 */
#include "png_suite.h"

#include <algorithm>

namespace orvek::test {

std::vector<std::filesystem::path> png_suite() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(ORVEK_TEST_DATA "/pngsuite")) {
    if (e.path().extension() == ".png") files.push_back(e.path());
  }
  // directory_iterator gives no fixed order, so sorting keeps tests repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace orvek::test
