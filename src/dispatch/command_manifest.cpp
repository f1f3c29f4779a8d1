#include "dispatch/command_manifest.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "dispatch/command_manifest_text.h"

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

const CommandSpec* find_command_spec(std::string_view name) {
  for (const auto& c : command_manifest())
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace korva
