// The executable's own icon (group 32512) as an RGBA picture at the
// system's icon size.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/shell/system.h"
#include "platform/win32/handles.h"

namespace orvek::shell {
namespace {

constexpr WORD app_icon_resource = 32512;

int icon_dimension(int metric) {
  const int value = GetSystemMetrics(metric);
  return value < 1 ? 32 : value;
}

// The bitmap as 32-bit pixels (blue, green, red, alpha), top row first.
std::optional<std::vector<std::uint8_t>> read_pixels(HBITMAP bitmap, int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  int lines = 0;
  {
    const win32::unique_hdc dc(CreateCompatibleDC(nullptr));
    if (dc) {
      lines = GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                        DIB_RGB_COLORS);
    }
  }
  if (lines != height) return std::nullopt;
  return pixels;
}

bool has_no_alpha(const std::vector<std::uint8_t>& bgra) {
  for (std::size_t i = 3; i < bgra.size(); i += 4) {
    if (bgra[i] != 0) return false;
  }
  return true;
}

}  // namespace

std::optional<Rgba> load_default_window_icon() {
  const int width = icon_dimension(SM_CXICON);
  const int height = icon_dimension(SM_CYICON);

  const HMODULE module = GetModuleHandleW(nullptr);
  if (!module) return std::nullopt;
  const HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(app_icon_resource), IMAGE_ICON, width,
                                  height, LR_DEFAULTCOLOR);
  if (!image || image == INVALID_HANDLE_VALUE) return std::nullopt;
  // Declared in this order so that they go colour bitmap, mask, icon.
  const win32::unique_hicon icon(static_cast<HICON>(image));

  ICONINFO parts{};
  if (!GetIconInfo(icon.get(), &parts)) return std::nullopt;
  const win32::unique_hbitmap mask(parts.hbmMask);
  const win32::unique_hbitmap color(parts.hbmColor);
  if (!parts.hbmColor) return std::nullopt;  // monochrome icons are not supported

  auto pixels = read_pixels(color.get(), width, height);
  if (!pixels) return std::nullopt;

  // Without any alpha the transparency lives in the AND mask.
  if (has_no_alpha(*pixels)) {
    const auto mask_pixels = read_pixels(mask.get(), width, height);
    if (!mask_pixels) return std::nullopt;
    const std::size_t count = std::min(pixels->size(), mask_pixels->size()) / 4;
    for (std::size_t i = 0; i < count; ++i) {
      (*pixels)[i * 4 + 3] = (*mask_pixels)[i * 4] == 0 ? 255 : 0;
    }
  }

  for (std::size_t i = 0; i + 3 < pixels->size(); i += 4) {
    std::swap((*pixels)[i], (*pixels)[i + 2]);
  }
  return Rgba{std::move(*pixels), static_cast<std::uint32_t>(width),
              static_cast<std::uint32_t>(height)};
}

}  // namespace orvek::shell
