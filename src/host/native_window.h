// The desktop window (--window): a GTK window holding one WebKitGTK web view
// that shows the page the loopback bridge serves, at the bridge's own
// address. Commands, host permissions, the page's policy and the assets stay
// the bridge's; the window adds only what a browser tab cannot give:
//
// - every key reaches the page first (no browser keeps Ctrl+N, Ctrl+W, ...);
// - the launch secret is handed to the page by a script that runs when the
//   document starts, never through a command line or an address;
// - closing the window asks the page (its exit flow) instead of ending;
// - the page may navigate only within its own origin: a link to another
//   site goes to the system's opener, and new windows, permission requests
//   and downloads of other origins are refused;
// - the native save dialog answers save_file_as, and asks where a file the
//   page saves as a download (a Blob link with a `download` name) goes.
//
// The web view's storage (local and session storage) lives under
// <data folder>/webview, so workstation preferences survive a restart as a
// browser origin's do; nothing else is kept on disk.
//
// The window lives in a module of its own (korva-window.so, beside korva),
// loaded by open_native_window: GTK and WebKit's many libraries would
// otherwise load at every start, browser mode and --version included.
// Builds without WebKitGTK 4.1 have no window: native_window_built() is
// false there.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace korva {

struct NativeWindowOptions {
  std::string origin;  // http://127.0.0.1:PORT, the bridge's own
  std::string token;   // the launch secret
  std::filesystem::path storage_dir;  // <data folder>/webview
  std::string title;
  int width = 0, height = 0;
  // WebKitWebDriver, which names itself in WEBKIT_INSPECTOR_SERVER, may
  // drive the window (--test-control only).
  bool automation = false;
  // The native save dialog answers save_file_as; off when the tests'
  // stand-in answers it.
  bool native_dialogs = true;
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  // Runs the window until quit() is called; on_close runs (on this thread)
  // each time the user asks to close the window, and on SIGTERM or SIGINT.
  virtual void run(std::function<void()> on_close) = 0;
  // Ends run() from any thread; the window goes away.
  virtual void quit() = 0;
};

bool native_window_built();

// Initialises GTK and makes the window (not yet shown). The reason, when
// this build has no window or no display can be opened.
std::expected<std::unique_ptr<NativeWindow>, std::string> open_native_window(NativeWindowOptions options);

}  // namespace korva
