// Owners for the Win32 and COM handles the backend uses: each closes its
// handle exactly once, on every path.
#pragma once

#include <windows.h>  // before any other Windows header

#include <objbase.h>
#include <oleauto.h>

#include <utility>

namespace orvek::win32 {

// Holds one reference of a COM interface.
template <class T>
class com_ptr {
 public:
  com_ptr() = default;
  explicit com_ptr(T* owned) : ptr_(owned) {}
  com_ptr(const com_ptr&) = delete;
  com_ptr& operator=(const com_ptr&) = delete;
  // The source is left empty, so only one owner ever releases the reference.
  com_ptr(com_ptr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  // The old reference is released by reset. On a self-move, exchange empties ptr_ before reset
  // runs, so nothing is released and the pointer is kept.
  com_ptr& operator=(com_ptr&& other) noexcept {
    reset(std::exchange(other.ptr_, nullptr));
    return *this;
  }
  ~com_ptr() { reset(); }

  // Releases the current reference, if any, before taking `owned`, which is adopted without an
  // AddRef.
  void reset(T* owned = nullptr) {
    if (ptr_) ptr_->Release();
    ptr_ = owned;
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  // The slot for an out-parameter; whatever was held is released first.
  T** put() {
    reset();
    return &ptr_;
  }
  // For calls such as QueryInterface or CoCreateInstance that take the out-parameter as void**.
  void** put_void() { return reinterpret_cast<void**>(put()); }

 private:
  T* ptr_ = nullptr;
};

// A handle with a close function and a set of values that mean "none".
template <class Traits>
class unique_handle {
 public:
  using handle_type = typename Traits::handle_type;

  unique_handle() = default;
  explicit unique_handle(handle_type owned) : handle_(owned) {}
  unique_handle(const unique_handle&) = delete;
  unique_handle& operator=(const unique_handle&) = delete;
  // Takes the other's handle through release, which leaves the other holding Traits::none().
  unique_handle(unique_handle&& other) noexcept : handle_(other.release()) {}
  unique_handle& operator=(unique_handle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~unique_handle() { reset(); }

  // Only handles the traits call valid are closed, so a failed call's "none" value is never passed
  // to the close function.
  void reset(handle_type owned = Traits::none()) {
    if (Traits::valid(handle_)) Traits::close(handle_);
    handle_ = owned;
  }
  // Gives up ownership without closing; the caller must close the returned handle.
  handle_type release() { return std::exchange(handle_, Traits::none()); }
  handle_type get() const { return handle_; }
  explicit operator bool() const { return Traits::valid(handle_); }
  // Closes what was held, then exposes the slot so a Windows call can write a new handle that this
  // owner will close.
  handle_type* put() {
    reset();
    return &handle_;
  }

 private:
  handle_type handle_ = Traits::none();
};

struct icon_traits {
  using handle_type = HICON;
  static HICON none() { return nullptr; }
  static bool valid(HICON h) { return h != nullptr; }
  static void close(HICON h) { DestroyIcon(h); }
};

// GDI calls may hand out -1 as well as null for "no bitmap".
struct bitmap_traits {
  using handle_type = HBITMAP;
  static HBITMAP none() { return nullptr; }
  static bool valid(HBITMAP h) { return h != nullptr && h != reinterpret_cast<HBITMAP>(-1); }
  static void close(HBITMAP h) { DeleteObject(h); }
};

struct dc_traits {
  using handle_type = HDC;
  static HDC none() { return nullptr; }
  static bool valid(HDC h) { return h != nullptr; }
  static void close(HDC h) { DeleteDC(h); }
};

struct module_traits {
  using handle_type = HMODULE;
  static HMODULE none() { return nullptr; }
  static bool valid(HMODULE h) { return h != nullptr; }
  static void close(HMODULE h) { FreeLibrary(h); }
};

// Functions that return a HANDLE report failure with either null or INVALID_HANDLE_VALUE depending
// on the call, so both count as empty here.
struct file_traits {
  using handle_type = HANDLE;
  static HANDLE none() { return INVALID_HANDLE_VALUE; }
  static bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) { CloseHandle(h); }
};

// Find handles report failure only with INVALID_HANDLE_VALUE, so only that value is treated as
// empty.
struct find_traits {
  using handle_type = HANDLE;
  static HANDLE none() { return INVALID_HANDLE_VALUE; }
  static bool valid(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) { FindClose(h); }
};

// Frees buffers that FormatMessageW allocates under FORMAT_MESSAGE_ALLOCATE_BUFFER.
struct local_memory_traits {
  using handle_type = HLOCAL;
  static HLOCAL none() { return nullptr; }
  static bool valid(HLOCAL h) { return h != nullptr; }
  static void close(HLOCAL h) { LocalFree(h); }
};

// Text the shell allocates with CoTaskMemAlloc (known-folder paths).
struct co_task_mem_string_traits {
  using handle_type = PWSTR;
  static PWSTR none() { return nullptr; }
  static bool valid(PWSTR p) { return p != nullptr; }
  static void close(PWSTR p) { CoTaskMemFree(p); }
};

struct bstr_traits {
  using handle_type = BSTR;
  static BSTR none() { return nullptr; }
  static bool valid(BSTR s) { return s != nullptr; }
  static void close(BSTR s) { SysFreeString(s); }
};

using unique_hicon = unique_handle<icon_traits>;
using unique_hbitmap = unique_handle<bitmap_traits>;
using unique_hdc = unique_handle<dc_traits>;
using unique_hmodule = unique_handle<module_traits>;
using unique_file = unique_handle<file_traits>;
using unique_find = unique_handle<find_traits>;
using unique_hlocal = unique_handle<local_memory_traits>;
using co_task_mem_string = unique_handle<co_task_mem_string_traits>;
using unique_bstr = unique_handle<bstr_traits>;

// One COM apartment on the calling thread, for tests and short-lived work.
class com_apartment {
 public:
  // S_FALSE (COM already initialized on this thread) also counts as success and needs its own
  // CoUninitialize. A failure such as a different threading model leaves nothing to undo.
  com_apartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  com_apartment(const com_apartment&) = delete;
  com_apartment& operator=(const com_apartment&) = delete;
  ~com_apartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  // Callers check this before using COM, because construction itself cannot report failure.
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace orvek::win32
