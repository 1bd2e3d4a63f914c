/*
 * Turns a PNG into the application icon, and puts the built-in icon back. apply_app_icon_png
 * decodes the picture, builds the ICO and writes it under a name taken from its bytes. Then it
 * optionally saves the PNG and the "logo" choice, updates the window, starts the shortcut refresh
 * and prunes stale ICO files. reset_app_icon does the same steps with the built-in icon. Both
 * return at the first failing step.
 */
#include "app/branding/icon_apply.h"

#include <optional>
#include <string_view>
#include <utility>

#include "app/branding/branding_files.h"
#include "app/branding/ico_writer.h"
#include "app/branding/shortcut_refresh.h"
#include "common/files.h"
#include "common/image/icon_png.h"
#include "common/image/square_resize.h"

namespace orvek {

namespace {
// Must equal the last icon_sizes value, as the static_assert below checks.
constexpr std::uint32_t kWindowIconSide = 256;
constexpr std::string_view kChoiceLogo = "logo";
constexpr std::string_view kChoiceDefault = "default";
}  // namespace

std::mutex& app_icon_lock() {
  static std::mutex lock;
  return lock;
}

Result<void> apply_app_icon_png(const shell::App& app, std::span<const std::uint8_t> png,
                                bool save) {
  auto picture = decode_icon_png(png);
  if (!picture) return fail(picture.error());
  auto folder = app_icon_dir(app);
  if (!folder) return fail(folder.error());

  auto ico = build_ico(*picture);
  if (!ico) return fail(ico.error());
  // Content-named: an existing file already holds these very bytes.
  const auto ico_path = *folder / icon_file_name(ico->bytes);
  if (!orvek::is_regular_file(ico_path)) {
    if (auto written = write_file_whole(ico_path, ico->bytes); !written) {
      return fail(written.error());
    }
  }

  // Only the icon command saves; the start-up restore passes false because it read this very PNG
  // from the folder.
  if (save) {
    if (auto written = write_file_whole(*folder / kAppIconPng, png); !written) {
      return fail(written.error());
    }
    if (auto written = write_file_whole(*folder / kAppIconChoice, kChoiceLogo); !written) {
      return fail(written.error());
    }
  }

  if (auto window = app.main_webview_window()) {
    // The ICO file's 256 entry is this very resize.
    static_assert(icon_sizes.back() == kWindowIconSide);
    // The largest picture's pixels are moved into the call; a failing set_icon is ignored and the
    // steps below still run.
    ignore(window->set_icon({std::move(ico->largest.pixels), kWindowIconSide, kWindowIconSide}));
  }
  spawn_shortcut_icon_refresh(app_product_name(app), ico_path);
  // The file just written is passed so that it is kept while the other ICO files go.
  prune_icon_files(*folder, ico_path);
  return {};
}

Result<void> reset_app_icon(const shell::App& app, bool forget) {
  const auto& icon = app.context().default_window_icon;
  if (auto window = app.main_webview_window(); window && icon) ignore(window->set_icon(*icon));
  // The shortcuts go back to the executable even when the folder is unusable.
  spawn_shortcut_icon_refresh(app_product_name(app), std::nullopt);

  auto folder = app_icon_dir(app);
  if (!folder) return fail(folder.error());
  if (forget) {
    // A missing saved PNG is ignored; only the choice write can fail here.
    ignore(remove_file(*folder / kAppIconPng));
    if (auto written = write_file_whole(*folder / kAppIconChoice, kChoiceDefault); !written) {
      return fail(written.error());
    }
  }
  prune_icon_files(*folder, std::nullopt);
  return {};
}

}  // namespace orvek
