/*
 * Turns the manifest's JSON text into typed specs and answers lookups by command name. The text is
 * parsed on the first call of command_manifest() and kept until the program ends, so the pointers
 * find_command_spec gives out stay valid. command_awaits_file_check parses the text again into a
 * set of its own, because CommandSpec has no field for that trait.
 */
#include "dispatch/command_manifest.h"

#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "dispatch/command_manifest_text.h"
#include "dispatch/command_turns.h"

namespace korva {

namespace {

std::vector<CommandSpec> parse_manifest() {
  auto doc = nlohmann::json::parse(kCommandManifestJson);
  std::vector<CommandSpec> out;
  for (const auto& c : doc.at("commands")) {
    CommandSpec spec;
    spec.name = c.at("name").get<std::string>();
    spec.subsystem = c.at("subsystem").get<int>();
    const std::string state = c.value("state", "app");
    // Text other than "none" and "startup" gives App, the same as a command that names no state.
    spec.state = state == "none" ? StateKind::None : state == "startup" ? StateKind::Startup : StateKind::App;
    spec.async = c.value("async", false);
    for (const auto& a : c.value("args", nlohmann::json::array()))
      spec.args.push_back({a.at("key").get<std::string>(), a.at("kind").get<std::string>(), a.value("optional", false)});
    out.push_back(std::move(spec));
  }
  return out;
}

}  // namespace

const std::vector<CommandSpec>& command_manifest() {
  static const std::vector<CommandSpec> manifest = parse_manifest();
  return manifest;
}

bool command_awaits_file_check(std::string_view name) {
  // std::less<> lets contains() compare a string_view without building a string.
  static const std::set<std::string, std::less<>> awaiting = [] {
    std::set<std::string, std::less<>> out;
    for (const auto& c : nlohmann::json::parse(kCommandManifestJson).at("commands"))
      if (c.value("awaitsFileCheck", false)) out.insert(c.at("name").get<std::string>());
    return out;
  }();
  return awaiting.contains(name);
}

const CommandSpec* find_command_spec(std::string_view name) {
  for (const auto& c : command_manifest())
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace korva
