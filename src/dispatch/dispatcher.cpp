#include "dispatch/dispatcher.h"

#include <stdexcept>

#include "dispatch/channel.h"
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

namespace {

// The stand-in reads each argument only as far as its manifest kind tells,
// so a call to a command not built yet still fails exactly like the real
// command would on missing or mistyped arguments.
bool read_arg_by_kind(const ArgSpec& arg, std::string_view command, const Payload& payload, std::string& err) {
  const std::string& k = arg.kind;
  auto read_as = [&]<class T>(T*) {
    if (arg.optional) {
      std::optional<T> v;
      return read_arg(v, command, arg.key, payload, err);
    }
    T v{};
    return read_arg(v, command, arg.key, payload, err);
  };
  if (k == "string") return read_as(static_cast<std::string*>(nullptr));
  if (k == "i64") return read_as(static_cast<int64_t*>(nullptr));
  if (k == "u16") return read_as(static_cast<uint16_t*>(nullptr));
  if (k == "bool") return read_as(static_cast<bool*>(nullptr));
  if (k == "list:string") return read_as(static_cast<std::vector<std::string>*>(nullptr));
  if (k == "channel") return read_as(static_cast<Channel*>(nullptr));
  // Records: presence and shape only; the record itself is decoded once built.
  if (payload.bytes) {
    std::string unused;
    return read_arg(unused, command, arg.key, payload, err);  // the bytes-payload text
  }
  const nlohmann::json* v = nullptr;
  if (payload.value.is_object()) {
    auto it = payload.value.find(arg.key);
    if (it != payload.value.end()) v = &*it;
  }
  if (arg.optional && (!v || v->is_null())) return true;
  if (!v) {
    err = invalid_args_text(arg.key, command, "command " + std::string(command) + " missing required key " + arg.key);
    return false;
  }
  std::string expected;
  bool fits = true;
  if (k.starts_with("record:")) {
    fits = v->is_object() || v->is_array();
    expected = "struct " + k.substr(7);
  } else if (k.starts_with("list:")) {
    fits = v->is_array();
    expected = "a sequence";
  } else if (k.starts_with("map:")) {
    fits = v->is_object();
    expected = "a map";
  } else {
    fits = !v->is_null();
    expected = k;
  }
  if (!fits) {
    err = invalid_args_text(arg.key, command, codec::invalid_type(*v, expected));
    return false;
  }
  return true;
}

CommandHandler stand_in_handler(const CommandSpec& spec) {
  return [&spec](const ManagedState& ms, const Payload& payload) {
    if ((spec.state == StateKind::App && !ms.app) || (spec.state == StateKind::Startup && !ms.startup))
      return Reply::failure(missing_state_text(spec.name));
    std::string err;
    for (const auto& arg : spec.args)
      if (!read_arg_by_kind(arg, spec.name, payload, err)) return Reply::failure(err);
    return Reply::failure(kNotAvailableYet);
  };
}

}  // namespace

Registry::Registry() {
  for (const auto& spec : command_manifest()) entries_.emplace(spec.name, Entry{&spec, stand_in_handler(spec)});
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

const CommandHandler* Registry::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second.handler;
}

std::optional<Reply> dispatch_invoke_streamed(const Registry& registry, const ManagedState& state,
                                              std::string_view name, const Payload& payload) {
  const CommandHandler* handler = registry.find(name);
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
    if (!written) return Reply::failure(written.error().message());
    return Reply::success(std::move(sink.text));
  });
}

void check_binding(const CommandSpec& spec, StateKind state, const std::vector<std::pair<std::string, bool>>& params) {
  auto fail = [&](const std::string& why) {
    throw std::logic_error("command " + spec.name + " does not match the manifest: " + why);
  };
  if (spec.state != state) fail("it reads a different state");
  if (spec.args.size() != params.size())
    fail("it takes " + std::to_string(params.size()) + " arguments, the manifest lists " +
         std::to_string(spec.args.size()));
  for (size_t i = 0; i < params.size(); ++i) {
    if (spec.args[i].kind != params[i].first)
      fail("argument " + spec.args[i].key + " is " + params[i].first + ", the manifest says " + spec.args[i].kind);
    if (spec.args[i].optional != params[i].second) fail("argument " + spec.args[i].key + " differs in optionality");
  }
}

namespace detail {

const CommandSpec& spec_for(std::string_view name) {
  const CommandSpec* spec = find_command_spec(name);
  if (!spec) throw std::logic_error("command " + std::string(name) + " is not in the manifest");
  return *spec;
}

}  // namespace detail

}  // namespace korva
