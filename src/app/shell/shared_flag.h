#pragma once

#include <atomic>
#include <memory>

namespace orvek {

// One boolean shared between threads, owned jointly.
using SharedFlag = std::shared_ptr<std::atomic<bool>>;

inline SharedFlag make_shared_flag() { return std::make_shared<std::atomic<bool>>(false); }

}  // namespace orvek
