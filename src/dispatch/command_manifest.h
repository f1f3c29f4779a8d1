// The command manifest: every command's name, owner, arguments and traits.
//
// commands.json is the one source of truth: the registry checks each bound
// function against it, the UI's command client is generated from it, and a
// test drives every row of it through the dispatcher.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korva {

enum class StateKind { None, App, Startup };

struct ArgSpec {
  std::string key;
  std::string kind;  // "string", "i64", "u16", "bool", "list:string", "record:X", "list:record:X"
  bool optional = false;
};

struct CommandSpec {
  std::string name;
  int subsystem = 0;
  StateKind state = StateKind::App;
  bool async = false;
  std::vector<ArgSpec> args;
};

const std::vector<CommandSpec>& command_manifest();
const CommandSpec* find_command_spec(std::string_view name);

}  // namespace korva
