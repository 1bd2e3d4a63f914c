// Which installer this executable came from, and the platform identity the
// updater reports to the update site.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvek {

enum class BundleKind { deb, rpm, appimage, msi, nsis };

// The marker compiled into the executable: this fixed prefix followed by a
// three-letter code ("DEB", "RPM", "APP", "MSI", "NSS").
inline constexpr std::string_view kBundleMarkerPrefix = "ORVEK-UPDATER-BUNDLE-KND";
inline constexpr std::size_t kBundleMarkerLength = 27;

// Reads a marker text; anything but the prefix and a known code is no kind.
std::optional<BundleKind> bundle_kind_from_marker(std::string_view text);

// The kind named by this executable's own marker.
std::optional<BundleKind> read_bundle_kind();

// "deb", "rpm", "appimage", "msi", "nsis".
std::string_view bundle_kind_name(BundleKind kind);

struct PlatformIdentity {
  std::string os;
  std::string arch;
  std::optional<BundleKind> kind;

  std::string target() const { return os + '-' + arch; }
};

// The build's own identity: "windows"/"x86_64" with the marker's kind on
// Windows, "linux"/"x86_64" without a kind elsewhere.
PlatformIdentity current_platform();

}  // namespace orvek
