/*
 * Ties command names to handlers and turns a call into a reply. The constructor makes an unbound
 * entry for each manifest command, set_handler fills the entries, and require_complete tells
 * whether any is still empty. A call then goes through find, the handler and, for dispatch_invoke,
 * settle_reply, which writes a streamed body into one string. Wiring faults are thrown as
 * std::logic_error, while a command's own failure is a reply with ok false.
 */
#include "dispatch/dispatcher.h"

#include <stdexcept>

#include "dispatch/command_binding.h"
#include "codec/json_writer.h"

namespace korva {

Reply Reply::failure(std::string_view text) {
  std::string body;
  JsonWriter::write_escaped(body, text);
  return {false, std::move(body)};
}

std::string missing_state_text(std::string_view command) {
  return "state not managed for field `state` on command `" + std::string(command) +
         "`. You must call `.manage()` before using this command";
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

Registry::Registry() {
  // The map's keys are views of the spec names and each entry points at its spec. Both rely on the
  // manifest vector living unchanged until the program ends.
  for (const auto& spec : command_manifest()) entries_.emplace(spec.name, Entry{&spec, nullptr});
}

void Registry::set_handler(std::string_view name, CommandHandler handler) {
  auto it = entries_.find(name);
  if (it == entries_.end()) throw std::logic_error("command " + std::string(name) + " is not in the manifest");
  if (it->second.bound) throw std::logic_error("command " + std::string(name) + " is bound twice");
  it->second.handler = std::move(handler);
  it->second.bound = true;
}

bool Registry::is_bound(std::string_view name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.bound;
}

void Registry::require_complete() const {
  std::string missing;
  for (const auto& spec : command_manifest()) {
    if (is_bound(spec.name)) continue;
    // The first name gets a space and later ones a comma, so two missing commands read "handler:
    // a, b".
    missing += missing.empty() ? " " : ", ";
    missing += spec.name;
  }
  if (!missing.empty()) throw std::logic_error("manifest commands without a handler:" + missing);
}

const CommandHandler* Registry::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() || !it->second.bound ? nullptr : &it->second.handler;
}

std::optional<Reply> dispatch_invoke_streamed(const Registry& registry, const ManagedState& state,
                                              std::string_view name, const Payload& payload) {
  const CommandHandler* handler = registry.find(name);
  // No reply at all means the name is unknown or unbound. A command that ran and failed still
  // gives a reply.
  if (!handler) return std::nullopt;
  return run_guarded([&] { return (*handler)(state, payload); });
}

std::optional<Reply> dispatch_invoke(const Registry& registry, const ManagedState& state, std::string_view name,
                                     const Payload& payload) {
  auto reply = dispatch_invoke_streamed(registry, state, name, payload);
  if (reply) *reply = settle_reply(std::move(*reply));
  return reply;
}

namespace {

struct TextSink final : ByteSink {
  std::string text;
  bool write(std::string_view bytes) override {
    text += bytes;
    return true;
  }
};

}  // namespace

Reply settle_reply(Reply reply) {
  if (!reply.streams()) return reply;
  return run_guarded([&] {
    TextSink sink;
    auto written = (*reply.writer)(sink);
    reply.writer.reset();  // the rows and the connection are let go before the text is handed on
    // The text gathered so far is dropped, so the caller gets either the whole list or the error,
    // not a part of each.
    if (!written) return Reply::failure(written.error().message());
    return Reply::success(std::move(sink.text));
  });
}

// Compares a function's parameters with the manifest by position, each given as its kind and
// whether it is optional. The first difference throws, as fail does not return.
void check_binding(const CommandSpec& spec, StateKind state, const std::vector<std::pair<std::string, bool>>& params) {
  auto fail = [&](const std::string& why) {
    throw std::logic_error("command " + spec.name + " does not match the manifest: " + why);
  };
  if (spec.state != state) fail("it reads a different state");
  if (spec.args.size() != params.size())
    fail("it takes " + std::to_string(params.size()) + " arguments, the manifest lists " +
         std::to_string(spec.args.size()));
  // The sizes are known to be equal here, so one index serves both lists.
  for (size_t i = 0; i < params.size(); ++i) {
    if (spec.args[i].kind != params[i].first)
      fail("argument " + spec.args[i].key + " is " + params[i].first + ", the manifest says " + spec.args[i].kind);
    if (spec.args[i].optional != params[i].second) fail("argument " + spec.args[i].key + " differs in optionality");
  }
}

namespace detail {

// The reference points into the manifest kept for the whole run, so a handler may capture it, as
// bind_list_command does.
const CommandSpec& spec_for(std::string_view name) {
  const CommandSpec* spec = find_command_spec(name);
  if (!spec) throw std::logic_error("command " + std::string(name) + " is not in the manifest");
  return *spec;
}

}  // namespace detail

}  // namespace korva
