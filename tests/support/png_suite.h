// The PngSuite pictures in the test data.
#pragma once

#include <filesystem>
#include <vector>

namespace orvek::test {

// Every .png of the suite, sorted by name (the corrupt ones start with 'x').
std::vector<std::filesystem::path> png_suite();

}  // namespace orvek::test
