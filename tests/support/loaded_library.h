// The library loaded at run time, as a host that does not link it loads
// it: dlopen and dlsym, or LoadLibrary and GetProcAddress on Windows. For
// the tests that unload and reload it and for the benchmarks that need a
// fresh registry.
#pragma once

#include <string>

#include "brindlex.h"
#include "system.h"

namespace brindlex_test {

class LoadedLibrary {
 public:
  using ParseFn = decltype(&VyrTagParse);
  using SizeFn = decltype(&VyrGetTagDataSize);
  using DataFn = decltype(&VyrGetTagData);
  using ReleaseFn = decltype(&VyrReleaseTagData);
  using VersionFn = decltype(&VyrbrindlexVer);

  // Loads the library at `path`; Loaded() says whether that and every
  // look-up worked, Error() what the loader said when not.
  explicit LoadedLibrary(const std::string& path) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(path.c_str());
    if (handle_ == nullptr) error_ = "LoadLibrary failed: " + std::to_string(GetLastError());
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = dlerror();
#endif
    if (handle_ == nullptr) return;
    Find("VyrTagParse", &parse);
    Find("VyrGetTagDataSize", &size);
    Find("VyrGetTagData", &data);
    Find("VyrReleaseTagData", &release);
    Find("VyrbrindlexVer", &version);
  }

  ~LoadedLibrary() { Close(); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr && error_.empty(); }
  const std::string& Error() const { return error_; }

  // Unloads the library; true when it was loaded and the loader reports
  // success. The functions must not be called afterwards.
  bool Close() {
    if (handle_ == nullptr) return false;
#if defined(_WIN32)
    const bool closed = FreeLibrary(handle_) != 0;
#else
    const bool closed = dlclose(handle_) == 0;
#endif
    handle_ = nullptr;
    return closed;
  }

  // Whether the process has the library at `path` loaded now (without
  // loading it).
  static bool IsLoaded(const std::string& path) {
#if defined(_WIN32)
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
#endif
  }

  ParseFn parse = nullptr;
  SizeFn size = nullptr;
  DataFn data = nullptr;
  ReleaseFn release = nullptr;
  VersionFn version = nullptr;

 private:
  template <class Fn>
  void Find(const char* name, Fn* function) {
#if defined(_WIN32)
    *function = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
#else
    *function = reinterpret_cast<Fn>(dlsym(handle_, name));
#endif
    if (*function == nullptr && error_.empty()) error_ = std::string("no function ") + name;
  }

#if defined(_WIN32)
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  std::string error_;
};

}  // namespace brindlex_test
