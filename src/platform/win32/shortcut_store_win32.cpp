// Program shortcuts through the shell's own link objects (IShellLinkW and
// IPersistFile), one single-threaded COM apartment per refresh pass.
#include <windows.h>  // before any other Windows header

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <array>

#include "platform/shell/shortcut_store.h"
#include "platform/win32/error_text.h"
#include "platform/win32/handles.h"
#include "platform/win32/known_folder.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using win32::com_error_text;
using win32::com_ptr;

// Copies exactly `length` units, one char16_t per wchar_t; both are 16-bit here, so no unit
// changes value.
std::u16string to_u16(const wchar_t* text, std::size_t length) {
  return std::u16string(text, text + length);
}

// Wraps one shell link object through two of its interfaces: IShellLinkW reads and sets target and
// icon, and IPersistFile writes the object to disk. open_link makes both and has already loaded
// the file into them.
class ComShellLink final : public ShellLink {
 public:
  ComShellLink(com_ptr<IShellLinkW> link, com_ptr<IPersistFile> file)
      : link_(std::move(link)), file_(std::move(file)) {}

  Result<std::u16string> get_path() override {
    std::array<wchar_t, 1024> buffer{};
    const HRESULT hr = link_->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, 0);
    if (FAILED(hr)) return fail(com_error_text(hr));
    return to_u16(buffer.data(), buffer.size());
  }

  Result<IconLocation> get_icon_location() override {
    std::array<wchar_t, 1024> buffer{};
    int index = 0;
    const HRESULT hr =
        link_->GetIconLocation(buffer.data(), static_cast<int>(buffer.size()), &index);
    if (FAILED(hr)) return fail(com_error_text(hr));
    return IconLocation{to_u16(buffer.data(), buffer.size()), index};
  }

  Result<void> set_icon_location(const fs::path& icon, int index) override {
    const HRESULT hr = link_->SetIconLocation(icon.c_str(), index);
    if (FAILED(hr)) return fail(com_error_text(hr));
    return {};
  }

  Result<void> save(const fs::path& path) override {
    // TRUE makes `path` the object's current file; the link was loaded read-write so it can be
    // saved back over itself.
    const HRESULT hr = file_->Save(path.c_str(), TRUE);
    if (FAILED(hr)) return fail(com_error_text(hr));
    return {};
  }

 private:
  com_ptr<IShellLinkW> link_;
  com_ptr<IPersistFile> file_;
};

bool is_real_folder(const WIN32_FIND_DATAW& entry) {
  if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // Symbolic links and junctions are name surrogates; other reparse points
  // (cloud placeholders and the like) are folders as far as we care.
  const bool reparse = entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
  // dwReserved0 is read as a reparse tag only once the reparse-point attribute is known to be set,
  // since it holds no tag otherwise.
  return !(reparse && IsReparseTagNameSurrogate(entry.dwReserved0));
}

class ComShortcutStore final : public ShortcutStore {
 public:
  bool begin_pass() override {
    // SUCCEEDED also accepts S_FALSE (COM already initialized on this thread), which still needs
    // its own CoUninitialize; a thread already in the multithreaded apartment gets false.
    return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  }
  // Balances one successful begin_pass; any ComShellLink from this pass is to be released first,
  // as its interfaces belong to this apartment.
  void end_pass() override { CoUninitialize(); }

  std::optional<fs::path> known_folder(KnownFolder folder) override {
    switch (folder) {
      case KnownFolder::desktop:
        return win32::known_folder_path(FOLDERID_Desktop);
      case KnownFolder::programs:
        return win32::known_folder_path(FOLDERID_Programs);
      case KnownFolder::roaming_app_data:
        return win32::known_folder_path(FOLDERID_RoamingAppData);
    }
    // Reached only for a value outside the three named enumerators.
    return std::nullopt;
  }

  std::vector<fs::path> real_subfolders(const fs::path& folder) override {
    std::vector<fs::path> out;
    WIN32_FIND_DATAW entry{};
    // FindExInfoBasic skips short 8.3 names; a folder that cannot be listed gives an empty result,
    // and an error partway through ends the list with what was found.
    const win32::unique_find search(FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic,
                                                     &entry, FindExSearchNameMatch, nullptr, 0));
    if (!search) return out;
    do {
      const std::wstring_view name(entry.cFileName);
      if (name == L"." || name == L"..") continue;
      if (is_real_folder(entry)) out.push_back(folder / std::wstring(name));
    } while (FindNextFileW(search.get(), &entry));
    return out;
  }

  bool exists_as_file(const fs::path& path) override {
    // Opening with no access follows links, as asking for metadata should.
    const win32::unique_file file(
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // A missing path, or a link whose target is gone, fails to open and counts as absent.
    if (!file) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return false;
    // FILE_FLAG_BACKUP_SEMANTICS lets folders open too, so the attributes of the final target tell
    // them apart here.
    return !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  Result<std::unique_ptr<ShellLink>> open_link(const fs::path& path) override {
    com_ptr<IShellLinkW> link;
    // Needs the apartment from begin_pass; the shell link object stays empty until Load.
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  link.put_void());
    if (FAILED(hr)) return fail(com_error_text(hr));
    // A success code with no pointer is turned into an error rather than dereferenced.
    if (!link) return fail(com_error_text(E_POINTER));

    com_ptr<IPersistFile> file;
    hr = link->QueryInterface(IID_IPersistFile, file.put_void());
    if (FAILED(hr)) return fail(com_error_text(hr));
    if (!file) return fail(com_error_text(E_POINTER));

    // STGM_READWRITE so the same object can later write itself back through save.
    hr = file->Load(path.c_str(), STGM_READWRITE);
    if (FAILED(hr)) return fail(com_error_text(hr));
    return std::unique_ptr<ShellLink>(
        std::make_unique<ComShellLink>(std::move(link), std::move(file)));
  }

  void notify_updated(const fs::path& path) override {
    // Tells the shell this one item changed, so views showing it can redraw its icon.
    SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW, path.c_str(), nullptr);
  }

  void notify_association_changed() override {
    // A system-wide notice, unlike the single-item one above; the shell rereads associations and
    // icons everywhere.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  }
};

}  // namespace

// The store has no state of its own; work with links belongs between begin_pass and end_pass.
std::unique_ptr<ShortcutStore> make_platform_shortcut_store() {
  return std::make_unique<ComShortcutStore>();
}

}  // namespace orvek
