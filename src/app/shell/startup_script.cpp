/*
 * Fills the compiled-in start-up script template with the edition flag and the version.
 */
#include "app/shell/startup_script.h"

#include <cstddef>
#include <string_view>

#include "common/json_string.h"

// src/app/shell/startup_script.js, compiled in.
extern const unsigned char embedded_startup_script_js[];
extern const std::size_t embedded_startup_script_js_size;

namespace orvek {

namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the placeholder is
  // not replaced again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string compose_startup_script(bool edition, const SemVer& version) {
  std::string script(reinterpret_cast<const char*>(embedded_startup_script_js),
                     embedded_startup_script_js_size);
  script = replace_all(std::move(script), "__VESKEL__", edition ? "true" : "false");
  // E.g. version 0.1.5 replaces __VERSION__ with "0.1.5", quotes included.
  return replace_all(std::move(script), "__VERSION__", json_string_literal(to_string(version)));
}

}  // namespace orvek
