// The executable's own icon on Linux: the icon group compiled into the
// program (icons-veskel/resource), picked for the system icon size.
#include <span>

#include "common/image/icon_png.h"
#include "common/image/square_resize.h"
#include "platform/shell/system.h"

#define ORVEK_ICON(size)                                   \
  extern const unsigned char embedded_icon_##size##_png[]; \
  extern const std::size_t embedded_icon_##size##_png_size;
ORVEK_ICON(16)
ORVEK_ICON(24)
ORVEK_ICON(32)
ORVEK_ICON(48)
ORVEK_ICON(64)
ORVEK_ICON(256)
#undef ORVEK_ICON

namespace orvek::shell {

namespace {

// The desktop's standard icon size at the standard scale.
constexpr std::uint32_t kSystemIconSize = 32;

struct GroupImage {
  std::uint32_t side;
  const unsigned char* png;
  std::size_t size;
};

// In the group's order.
const GroupImage kIconGroup[] = {
    {32, embedded_icon_32_png, embedded_icon_32_png_size},
    {16, embedded_icon_16_png, embedded_icon_16_png_size},
    {24, embedded_icon_24_png, embedded_icon_24_png_size},
    {48, embedded_icon_48_png, embedded_icon_48_png_size},
    {64, embedded_icon_64_png, embedded_icon_64_png_size},
    {256, embedded_icon_256_png, embedded_icon_256_png_size},
};

// The exact size, else the smallest larger one, else the largest.
const GroupImage& best_fit(std::uint32_t side) {
  const GroupImage* best = nullptr;
  for (const auto& image : kIconGroup) {
    if (image.side == side) return image;
    if (image.side > side && (!best || best->side < side || image.side < best->side)) best = &image;
    if (!best || (best->side < side && image.side > best->side)) best = &image;
  }
  return *best;
}

}  // namespace

std::optional<Rgba> load_default_window_icon() {
  const GroupImage& image = best_fit(kSystemIconSize);
  auto decoded = decode_icon_png(std::span(image.png, image.size));
  if (!decoded) return std::nullopt;
  SquareRgba picture = std::move(*decoded);
  if (picture.side != kSystemIconSize) picture = resize_square_rgba(picture, kSystemIconSize);
  return Rgba{std::move(picture.pixels), kSystemIconSize, kSystemIconSize};
}

}  // namespace orvek::shell
