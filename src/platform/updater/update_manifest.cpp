/*
 * Parses the update endpoint's JSON manifest into an UpdateManifest, picks the download entry for
 * a target, and fills placeholders in endpoint URLs. parse_update_manifest checks `version`, the
 * optional `notes` and `pub_date`, then reads either the `platforms` map (through parse_platforms
 * and parse_entry) or the flat `url`/`signature` pair, and resolve_update_target later reads
 * whichever form was stored. fill_endpoint_placeholders stands apart from the other two and uses
 * replace_all and lower for plain and percent-encoded placeholders. Malformed JSON becomes a
 * Result failure rather than an exception.
 */
#include "platform/updater/update_manifest.h"

#include <cctype>
#include <utility>

#include <nlohmann/json.hpp>

namespace orvek {

namespace {

using json = nlohmann::json;

// Optional text member: absent or null is none, any other non-text is an error.
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
  const auto it = object.find(key);
  // A JSON null counts as absent, so `"notes": null` yields no notes rather than an error.
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return fail(std::string("manifest `") + key + "` must be a text");
  return std::optional<std::string>{it->get<std::string>()};
}

// True when `count` characters from `pos` are all ASCII digits; checking the end first keeps the
// indexing in bounds when the text is short.
bool digits_at(std::string_view s, std::size_t pos, std::size_t count) {
  if (pos + count > s.size()) return false;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)".
bool is_rfc3339(std::string_view s) {
  // The shortest accepted form, "YYYY-MM-DDTHH:MM:SSZ", has 20 characters, so after the length
  // check s[19] and every fixed field up to index 18 are in range. The separator between date and
  // time may be 'T', 't' or a space.
  if (!digits_at(s, 0, 4) || s.size() < 20 || s[4] != '-' || !digits_at(s, 5, 2) || s[7] != '-' ||
      !digits_at(s, 8, 2) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
      !digits_at(s, 11, 2) || s[13] != ':' || !digits_at(s, 14, 2) || s[16] != ':' ||
      !digits_at(s, 17, 2)) {
    return false;
  }
  // Two-digit field value at `pos`; for example "09" at index 5 gives month 9. Days are
  // range-checked as 1 to 31 whatever the month, and seconds allow 60 for a leap second.
  const auto number = [&](std::size_t pos) { return (s[pos] - '0') * 10 + (s[pos + 1] - '0'); };
  if (number(5) < 1 || number(5) > 12 || number(8) < 1 || number(8) > 31 || number(11) > 23 ||
      number(14) > 59 || number(17) > 60) {
    return false;
  }
  std::size_t pos = 19;
  // A fractional part needs at least one digit: "…:59.Z" is refused, while "…:59.123Z" passes.
  if (s[pos] == '.') {
    const std::size_t start = ++pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos == start) return false;
  }
  // Everything left must be exactly the zone, either "Z"/"z" or a six-character "+HH:MM"/"-HH:MM",
  // so any trailing text fails both checks.
  const std::string_view zone = s.substr(pos);
  if (zone == "Z" || zone == "z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, 1, 2) &&
         zone[3] == ':' && digits_at(zone, 4, 2);
}

// Each platform entry must hold `url` and `signature` as text; `key` is used only in the error
// messages.
Result<UpdatePlatformEntry> parse_entry(const std::string& key, const json& value) {
  if (!value.is_object()) return fail("manifest platform \"" + key + "\" must be an object");
  const auto url = value.find("url");
  const auto signature = value.find("signature");
  if (url == value.end() || !url->is_string()) {
    return fail("manifest platform \"" + key + "\" has no `url` text");
  }
  if (signature == value.end() || !signature->is_string()) {
    return fail("manifest platform \"" + key + "\" has no `signature` text");
  }
  return UpdatePlatformEntry{url->get<std::string>(), signature->get<std::string>()};
}

Result<std::map<std::string, UpdatePlatformEntry>> parse_platforms(const json& value) {
  if (!value.is_object()) return fail("manifest `platforms` must be an object");
  std::map<std::string, UpdatePlatformEntry> out;
  // The first failing entry aborts the whole map, so one malformed platform makes the manifest
  // unusable.
  for (const auto& [key, entry] : value.items()) {
    auto parsed = parse_entry(key, entry);
    if (!parsed) return fail(parsed.error());
    out.emplace(key, std::move(*parsed));
  }
  return out;
}

// Each search resumes just past the inserted text, so a replacement that itself contains `from` is
// not expanded again; replacing "{{a}}" with "{{a}}" in "{{a}}x" ends after one pass instead of
// looping.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Result<UpdateManifest> parse_update_manifest(std::string_view json_text) {
  // With exceptions off, malformed JSON yields a discarded value instead of throwing, and that is
  // tested next.
  const json document =
      json::parse(json_text.begin(), json_text.end(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return fail("the update manifest is not valid JSON");
  if (!document.is_object()) return fail("the update manifest is not a JSON object");

  UpdateManifest manifest;
  const auto version = document.find("version");
  if (version == document.end() || !version->is_string()) {
    return fail("manifest `version` must be a text");
  }
  manifest.version = version->get<std::string>();

  auto notes = optional_text(document, "notes");
  if (!notes) return fail(notes.error());
  manifest.notes = std::move(*notes);
  auto pub_date = optional_text(document, "pub_date");
  if (!pub_date) return fail(pub_date.error());
  // pub_date is only checked for shape when present; an absent or null pub_date passes.
  if (*pub_date && !is_rfc3339(**pub_date)) return fail("manifest `pub_date` is not RFC 3339");
  manifest.pub_date = std::move(*pub_date);

  // When `platforms` is present the manifest is in platforms form and the top-level `url` and
  // `signature` are not read at all; resolve_update_target picks the form by whether `platforms`
  // is set.
  if (const auto platforms = document.find("platforms"); platforms != document.end()) {
    auto parsed = parse_platforms(*platforms);
    if (!parsed) return fail(parsed.error());
    manifest.platforms = std::move(*parsed);
    return manifest;
  }
  // Flat form: both members are optional here, and resolve_update_target reports a missing one
  // only when an entry is asked for.
  auto url = optional_text(document, "url");
  if (!url) return fail(url.error());
  auto signature = optional_text(document, "signature");
  if (!signature) return fail(signature.error());
  manifest.url = std::move(*url);
  manifest.signature = std::move(*signature);
  return manifest;
}

Result<UpdatePlatformEntry> resolve_update_target(const UpdateManifest& manifest,
                                                  std::string_view target,
                                                  std::optional<BundleKind> kind) {
  if (manifest.platforms) {
    const auto& platforms = *manifest.platforms;
    // For example, target "T" with a kind named "K" tries "T-K" first and then falls back to "T";
    // without a kind only "T" is tried.
    if (kind) {
      const std::string with_kind =
          std::string(target) + '-' + std::string(bundle_kind_name(*kind));
      if (const auto it = platforms.find(with_kind); it != platforms.end()) return it->second;
    }
    if (const auto it = platforms.find(std::string(target)); it != platforms.end()) {
      return it->second;
    }
    return fail("the update manifest has no entry for target \"" + std::string(target) + "\"");
  }
  if (!manifest.url) return fail("the update manifest has no `url`");
  if (!manifest.signature) return fail("the update manifest has no `signature`");
  return UpdatePlatformEntry{*manifest.url, *manifest.signature};
}

std::string fill_endpoint_placeholders(std::string_view url, const EndpointValues& values) {
  const std::pair<std::string_view, const std::string*> names[] = {
      {"current_version", &values.current_version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type},
  };
  std::string out(url);
  for (const auto& [name, value] : names) {
    replace_all(out, "{{" + std::string(name) + "}}", *value);
    // Percent-encoded braces, in any hex case: scan a lower-cased copy.
    const std::string encoded = "%7b%7b" + std::string(name) + "%7d%7d";
    // lower(out) has the same length as `out`, so a position found in the lower-cased copy is
    // valid in `out`. The copy is rebuilt on every step because each replacement changes `out`,
    // and resuming past the inserted value means "%7B%7btarget%7D%7d" is replaced exactly once.
    for (std::size_t pos = lower(out).find(encoded); pos != std::string::npos;
         pos = lower(out).find(encoded, pos + value->size())) {
      out.replace(pos, encoded.size(), *value);
    }
  }
  return out;
}

}  // namespace orvek
