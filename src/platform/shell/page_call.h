// A page command call on its way from the page bridge to its handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/acl.h"
#include "platform/shell/window.h"

namespace orvek::shell {

// Answers the page once; later answers are ignored.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string json)>;
  Responder() = default;
  explicit Responder(Sink sink) : sink_(std::make_shared<Sink>(std::move(sink))) {}

  void resolve(const nlohmann::json& value) const { answer(true, value); }
  void reject(const nlohmann::json& value) const { answer(false, value); }

 private:
  void answer(bool ok, const nlohmann::json& value) const;
  std::shared_ptr<Sink> sink_;
};

struct PageCall {
  std::string command;
  std::variant<nlohmann::json, std::vector<std::uint8_t>> arguments;
  Window webview;
  Responder responder;
  std::vector<ResolvedCommand> resolved;  // the grants that admitted the call
};

}  // namespace orvek::shell
