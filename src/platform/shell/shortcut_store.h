// What the shortcut icon refresh needs of the system: a few known folders,
// a folder listing, and the shell's link objects. Windows provides the real
// one (COM shell links); elsewhere there are no program shortcuts to find.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvek {

enum class KnownFolder { desktop, programs, roaming_app_data };

struct IconLocation {
  std::u16string buffer;  // as the shell filled it; the text ends at the first zero
  int index = 0;
};

// One opened shortcut file. Every error text is ready for the user:
// "<message> (0xXXXXXXXX)", or the code alone (see hresult_error_text).
class ShellLink {
 public:
  virtual ~ShellLink() = default;
  // The target, as the shell writes it into a 1024-unit buffer.
  virtual Result<std::u16string> get_path() = 0;
  virtual Result<IconLocation> get_icon_location() = 0;
  virtual Result<void> set_icon_location(const std::filesystem::path& icon, int index) = 0;
  // Writes the shortcut back to `path` and makes that its current file.
  virtual Result<void> save(const std::filesystem::path& path) = 0;
};

class ShortcutStore {
 public:
  virtual ~ShortcutStore() = default;

  // Brackets one refresh pass on the calling thread (the COM apartment).
  // end_pass is called only when begin_pass returned true.
  virtual bool begin_pass() = 0;
  virtual void end_pass() = 0;

  virtual std::optional<std::filesystem::path> known_folder(KnownFolder folder) = 0;
  // The direct subfolders of `folder` in listing order, without links and
  // junctions (judged from the listing, not followed). Nothing when the folder
  // cannot be listed.
  virtual std::vector<std::filesystem::path> real_subfolders(
      const std::filesystem::path& folder) = 0;
  // True for an existing file, links followed; false for folders.
  virtual bool exists_as_file(const std::filesystem::path& path) = 0;
  // Opens the shortcut file for reading and writing.
  virtual Result<std::unique_ptr<ShellLink>> open_link(const std::filesystem::path& path) = 0;

  // Tells the shell that the shortcut at `path` changed.
  virtual void notify_updated(const std::filesystem::path& path) = 0;
  // Tells the shell that icons may have changed (it drops its icon cache).
  virtual void notify_association_changed() = 0;
};

// The running system's store: COM shell links on Windows; on Linux one whose
// known folders resolve to nothing.
std::unique_ptr<ShortcutStore> make_platform_shortcut_store();

}  // namespace orvek
