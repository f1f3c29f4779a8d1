// The command dispatcher: one registry of every command the UI can call.
//
// The registry holds a handler for each name of the manifest. Names match
// exactly (bytes, whole, case-sensitive). Each handler reads the state first,
// then the arguments in the command's order (the first failure answers the
// call), runs the command and turns its result or AppError into the reply.
// A manifest command without a handler is a wiring fault: the registry the
// program uses refuses to be built with one.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/app_error.h"
#include "db/app_state.h"
#include "dispatch/command_manifest.h"

namespace korva {

// The argument payload of one call: a JSON value (normally an object) or raw bytes.
struct Payload {
  bool bytes = false;
  nlohmann::json value = nlohmann::json::object();

  static Payload object(nlohmann::json v) { return {false, std::move(v)}; }
  static Payload raw_bytes() { return {true, nullptr}; }
};

// Where a reply written while it is produced goes: the HTTP reply's chunks,
// or one text for a caller in this process.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False once the bytes can no longer be taken (the caller went away).
  virtual bool write(std::string_view bytes) = 0;
};

// Writes a successful reply's JSON into a sink. An error means the body was
// cut short: a database error after the first rows, or a sink that refused.
using BodyWriter = std::move_only_function<Status(ByteSink&)>;

// What a call is answered with: success and the result JSON, or failure and
// the error text encoded as a JSON string. A list's success may instead
// carry a writer that produces the JSON while its rows are read (`body` is
// then empty); whatever could refuse the call was settled before the reply
// was made, so the writer can only fail part way, on a database error.
struct Reply {
  bool ok = false;
  std::string body;
  std::shared_ptr<BodyWriter> writer;

  static Reply success(std::string json) { return {true, std::move(json), nullptr}; }
  static Reply failure(std::string_view text);
  static Reply streamed(BodyWriter writer) {
    return {true, {}, std::make_shared<BodyWriter>(std::move(writer))};
  }
  bool streams() const { return writer != nullptr; }
};

// The whole text of a reply: a streamed one is written into one string; a
// database error while writing it answers the call with that error, as a
// reply built whole would have.
Reply settle_reply(Reply reply);

using CommandHandler = std::function<Reply(const ManagedState&, const Payload&)>;

class Registry {
 public:
  // Knows every manifest command; none has a handler yet.
  Registry();

  // Binds a manifest command. Throws std::logic_error when the name is not in
  // the manifest or already bound: wiring faults surface when the registry is
  // built, not when a user calls the command.
  void set_handler(std::string_view name, CommandHandler handler);
  bool is_bound(std::string_view name) const;
  // Throws std::logic_error naming the manifest commands that have no handler.
  void require_complete() const;

  // The command's handler, or none when the name is not bound.
  const CommandHandler* find(std::string_view name) const;

 private:
  struct Entry {
    const CommandSpec* spec;
    CommandHandler handler;
    bool bound = false;
  };
  std::unordered_map<std::string_view, Entry> entries_;
};

// The registry with every feature's commands bound, built once.
const Registry& command_registry();

// Answers the call with its whole text, or nullopt when the name is not
// registered (the host then answers "Command <name> not found").
std::optional<Reply> dispatch_invoke(const Registry& registry, const ManagedState& state, std::string_view name,
                                     const Payload& payload);
// As dispatch_invoke, but a list's reply may come as a writer (Reply::streams)
// for the HTTP host to send as it is written. The writer holds the company's
// connection: it must be run (or dropped) on the calling thread.
std::optional<Reply> dispatch_invoke_streamed(const Registry& registry, const ManagedState& state,
                                              std::string_view name, const Payload& payload);

// The fixed texts of argument failures.
std::string missing_state_text(std::string_view command);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

}  // namespace korva
