// Loads the desktop window's module (see native_window.h) the first time a
// window is asked for.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "host/native_window.h"

namespace korva {

bool native_window_built() {
#ifdef KORVA_WINDOW_MODULE
  return true;
#else
  return false;
#endif
}

std::expected<std::unique_ptr<NativeWindow>, std::string> open_native_window(NativeWindowOptions options) {
#ifndef KORVA_WINDOW_MODULE
  (void)options;
  return std::unexpected("this korva was built without the native window (WebKitGTK 4.1 was not found at build time)");
#else
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot find korva's own folder: " + ec.message());
  const std::filesystem::path module = exe.parent_path() / KORVA_WINDOW_MODULE;
  // Kept loaded for the life of the process: the window's code lives there.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return std::unexpected("cannot load the window module: " + std::string(dlerror()));
  using Open = void (*)(NativeWindowOptions*, std::expected<std::unique_ptr<NativeWindow>, std::string>*);
  auto open = reinterpret_cast<Open>(dlsym(handle, "korva_open_native_window"));
  if (!open) return std::unexpected(module.string() + " is not korva's window module");
  std::expected<std::unique_ptr<NativeWindow>, std::string> window = std::unexpected("the window module gave no window");
  open(&options, &window);
  return window;
#endif
}

}  // namespace korva
