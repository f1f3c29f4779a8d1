// The compiled-in application context handed to the host at start: identity,
// the one window, the page's content-security policy, the update client's
// settings and the package information.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korva {

struct SemVer {
  int major = 0, minor = 0, patch = 0;
};

struct WindowConfig {
  std::string label;
  std::string title;
  double width = 0, height = 0;
  std::string url = "index.html";
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
};

struct UpdaterConfig {
  std::string endpoint;  // with {{target}}, {{arch}} and {{current_version}}
  std::string pubkey;    // base64 of the two-line Ed25519 public-key text
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  std::string product_name;
  std::string version_text;
  std::string identifier;
  WindowConfig window;
  std::string csp;  // the base policy; script hashes and the IPC origin are added per document
  UpdaterConfig updater;
  PackageInfo package;
};

// Built once per process on its own thread (see run.cpp). Throws only when
// its literal values are broken (a version that is not semver).
AppContext build_app_context();

// The policy sent with an HTML document: the base policy with the script
// hashes added to script-src and the IPC origin (plus any run-time connect
// sources, such as a Team Mode server) added to connect-src.
std::string document_policy(const AppContext& ctx, std::string_view ipc_origin,
                            const std::vector<std::string>& extra_connect_sources);

SemVer parse_semver(std::string_view text);

}  // namespace korva
