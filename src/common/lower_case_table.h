// Unicode data for full default lower-casing, generated from Python's
// str.lower() by scripts/gen-lower-case-table.py into lower_case_table.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace orvek::lower_case_table {

// Code points first, first + stride, ... up to last map to themselves + delta.
struct LowerRun {
  char32_t first;
  char32_t last;
  std::int32_t stride;
  std::int32_t delta;
};

// A code point whose lower case is more than one code point.
struct LowerSpecial {
  char32_t code_point;
  std::int32_t length;
  char32_t mapped[3];
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

// All tables are sorted by code point and do not overlap.
extern const char unicode_version[];
extern const LowerRun lower_runs[];
extern const std::size_t lower_run_count;
extern const LowerSpecial lower_specials[];
extern const std::size_t lower_special_count;
extern const CodeRange cased[];
extern const std::size_t cased_count;
extern const CodeRange case_ignorable[];
extern const std::size_t case_ignorable_count;

}  // namespace orvek::lower_case_table
