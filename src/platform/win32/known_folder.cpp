#include "platform/win32/known_folder.h"

#include "platform/win32/handles.h"
#include "platform/win32/wide_text.h"

namespace orvek::win32 {

std::optional<std::filesystem::path> known_folder_path(REFKNOWNFOLDERID id) {
  // The buffer is ours to free whether the call succeeds or not.
  co_task_mem_string path;
  if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, path.put())) || !path) return std::nullopt;
  const std::wstring_view text(path.get());
  if (!is_valid_utf16(text)) return std::nullopt;
  return std::filesystem::path(std::wstring(text));
}

}  // namespace orvek::win32
