/*
 * Turns the stored updater configuration object into UpdaterSettings and fails on the first member
 * that is missing or has the wrong JSON type. parse_updater_settings requires `endpoints` (read
 * through read_text_list) and `pubkey`, applies the optional `windows` group through
 * read_windows_group, then reads the five boolean flags with read_flag. Members it does not look
 * for are ignored.
 */
#include "platform/updater/update_settings.h"

#include <nlohmann/json.hpp>

namespace orvek {

namespace {

Result<bool> read_flag(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  // An absent flag is false; a present flag of any non-boolean type, null included, is an error.
  if (it == object.end()) return false;
  if (!it->is_boolean())
    return fail(std::string("updater setting `") + key + "` must be a boolean");
  return it->get<bool>();
}

Result<std::vector<std::string>> read_text_list(const nlohmann::json& value, const char* key) {
  // Every item must be text; an empty array is accepted and gives an empty list.
  if (!value.is_array()) return fail(std::string("updater setting `") + key + "` must be an array");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string())
      return fail(std::string("updater setting `") + key + "` holds a non-text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<InstallMode> parse_install_mode(const nlohmann::json& value) {
  // Matching is exact and case-sensitive, so "basicui" or a non-string value falls through to the
  // same error.
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == "passive") return InstallMode::passive;
    if (text == "quiet") return InstallMode::quiet;
    if (text == "basicUi") return InstallMode::basic_ui;
  }
  return fail("updater setting `installMode` must be \"passive\", \"quiet\" or \"basicUi\"");
}

// Writes into `settings` in place; a missing `installMode` or `installerArgs` leaves the defaults
// of passive mode and no extra arguments.
Result<void> read_windows_group(const nlohmann::json& windows, UpdaterSettings& settings) {
  if (!windows.is_object()) return fail("updater setting `windows` must be an object");
  if (const auto mode = windows.find("installMode"); mode != windows.end()) {
    auto parsed = parse_install_mode(*mode);
    if (!parsed) return fail(parsed.error());
    settings.install_mode = *parsed;
  }
  if (const auto args = windows.find("installerArgs"); args != windows.end()) {
    auto parsed = read_text_list(*args, "installerArgs");
    if (!parsed) return fail(parsed.error());
    settings.installer_args = std::move(*parsed);
  }
  return {};
}

}  // namespace

Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& object) {
  if (!object.is_object()) return fail("updater settings must be a JSON object");
  UpdaterSettings settings;

  const auto endpoints = object.find("endpoints");
  // `endpoints` must be present, but an empty list still passes here; build_updater refuses it
  // later.
  if (endpoints == object.end()) return fail("updater setting `endpoints` is missing");
  auto list = read_text_list(*endpoints, "endpoints");
  if (!list) return fail(list.error());
  settings.endpoints = std::move(*list);

  const auto pubkey = object.find("pubkey");
  if (pubkey == object.end() || !pubkey->is_string()) {
    return fail("updater setting `pubkey` must be a text");
  }
  settings.pubkey = pubkey->get<std::string>();

  if (const auto windows = object.find("windows"); windows != object.end()) {
    if (auto ok = read_windows_group(*windows, settings); !ok) return fail(ok.error());
  }

  // Each key is paired with the field it sets, so one loop reads every flag and the first
  // malformed one stops parsing.
  const std::pair<const char*, bool*> flags[] = {
      {"dangerousInsecureTransportProtocol", &settings.dangerous_insecure_transport_protocol},
      {"dangerousAcceptInvalidCerts", &settings.dangerous_accept_invalid_certs},
      {"dangerousAcceptInvalidHostnames", &settings.dangerous_accept_invalid_hostnames},
      {"requireSignedVersion", &settings.require_signed_version},
      {"allowDowngrades", &settings.allow_downgrades},
  };
  for (const auto& [key, target] : flags) {
    auto value = read_flag(object, key);
    if (!value) return fail(value.error());
    *target = *value;
  }
  return settings;
}

}  // namespace orvek
