// The update client: asks the update server whether a newer KORVA ERP exists,
// downloads the package it names, checks the package's Ed25519 signature
// against the compiled-in public key and stages it in the data folder.
//
// Invariants:
// - Every transfer is HTTPS with the peer's certificate and host name
//   verified; a plain-http address (endpoint, package or redirect) is refused.
// - A package is kept only after its signature verified with the configured
//   key (same key id); otherwise the download is deleted. A staged package is
//   only a file (0600, never executable) under <data>/updates/ (0700): this
//   client never runs downloaded code.
// - Only a strictly newer version (semantic-version order) is offered, so a
//   server cannot push a downgrade.
//
// Failures are plain texts, as the page receives them; every failure of the
// signature check says "signature", which the page turns into its
// "could not be verified" message.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/app_context.h"
#include "dispatch/dispatcher.h"
#include "host/event_hub.h"

namespace korva {

struct UpdaterSettings {
  std::string endpoint;  // https URL with {{target}}, {{arch}} and {{current_version}}
  std::string pubkey;    // base64 of the two-line public-key text
  std::string ca_file;   // PEM bundle to trust instead of the system's; empty: the system's
};

// The settings compiled into the context, with the test-only overrides from
// the environment applied (read once, when the host starts):
//   KORVA_UPDATE_ENDPOINT  replaces the endpoint (still https only)
//   KORVA_UPDATE_PUBKEY    replaces the public key (same base64 form)
//   KORVA_UPDATE_CA_FILE   a PEM file of certificates to trust instead of the
//                          system's, for a local test server's own certificate
// None of them can turn certificate or signature checks off.
UpdaterSettings updater_settings_from(const AppContext& ctx);

class Updater {
 public:
  // `current_version`: the running version (semver text).
  Updater(UpdaterSettings settings, std::string current_version, EventHub& events);

  // Where verified packages are staged: <data folder>/updates. Until set,
  // downloads are refused.
  void set_data_dir(const std::filesystem::path& data_dir);

  // "plugin:updater|check": args {headers: [[name, value], ...]}. Answers null
  // when there is no newer version, else
  // {rid, currentVersion, version, date, body, rawJson}.
  Reply check(const nlohmann::json& args);

  // "plugin:updater|download_and_install": args {rid, onEvent: channel id}.
  // Sends Started/Progress/Finished on the channel and answers null once the
  // verified package is staged.
  Reply download_and_install(const nlohmann::json& args);

  // Makes transfers in flight give up (the program is closing).
  void cancel();

 private:
  struct Pending {
    std::string version;
    std::string url;
    std::string signature;  // base64 of the signature text, as the manifest has it
  };

  UpdaterSettings settings_;
  std::string current_version_;
  EventHub& events_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::optional<std::filesystem::path> staging_dir_;
  int64_t next_rid_ = 1;
  std::map<int64_t, Pending> pending_;
};

}  // namespace korva
