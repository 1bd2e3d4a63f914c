#include "platform/updater/bundle_kind.h"

namespace orvek {

// Packaging tools may patch the code in the finished binary, so the marker
// must survive optimisation and linking intact: `used` keeps the symbol,
// `volatile` keeps every read of it.
#ifdef _WIN32
#define ORVEK_BUNDLE_CODE "NSS"
#else
#define ORVEK_BUNDLE_CODE "LNX"  // the Linux build has no installer kind of its own
#endif
#define ORVEK_BUNDLE_PREFIX "ORVEK-UPDATER-BUNDLE-KND"
static_assert(std::string_view(ORVEK_BUNDLE_PREFIX) == kBundleMarkerPrefix);
extern "C" {
[[gnu::used]] volatile const char orvek_bundle_kind_marker[kBundleMarkerLength + 1] =
    ORVEK_BUNDLE_PREFIX ORVEK_BUNDLE_CODE;
}

std::optional<BundleKind> bundle_kind_from_marker(std::string_view text) {
  if (text.size() != kBundleMarkerLength || !text.starts_with(kBundleMarkerPrefix)) {
    return std::nullopt;
  }
  const std::string_view code = text.substr(kBundleMarkerPrefix.size());
  if (code == "DEB") return BundleKind::deb;
  if (code == "RPM") return BundleKind::rpm;
  if (code == "APP") return BundleKind::appimage;
  if (code == "MSI") return BundleKind::msi;
  if (code == "NSS") return BundleKind::nsis;
  return std::nullopt;
}

std::optional<BundleKind> read_bundle_kind() {
  std::string text(kBundleMarkerLength, '\0');
  for (std::size_t i = 0; i < kBundleMarkerLength; ++i) text[i] = orvek_bundle_kind_marker[i];
  return bundle_kind_from_marker(text);
}

std::string_view bundle_kind_name(BundleKind kind) {
  switch (kind) {
    case BundleKind::deb:
      return "deb";
    case BundleKind::rpm:
      return "rpm";
    case BundleKind::appimage:
      return "appimage";
    case BundleKind::msi:
      return "msi";
    case BundleKind::nsis:
      return "nsis";
  }
  return "";
}

PlatformIdentity current_platform() {
#ifdef _WIN32
  return {"windows", "x86_64", read_bundle_kind()};
#else
  return {"linux", "x86_64", std::nullopt};
#endif
}

}  // namespace orvek
