// Z85 against the known answers of its definition (ZeroMQ RFC 32).
#include "common/z85.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvek {
namespace {

TEST(Z85, KnownAnswers) {
  const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},  // the definition's own
      {{}, ""},
      {{0x00, 0x00, 0x00, 0x00}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},  // the largest group uses the top of the alphabet
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(z85_encode(bytes), text);
}

}  // namespace
}  // namespace orvek
