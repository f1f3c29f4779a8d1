/*
 * Answers host commands by name, each with a Reply holding JSON text on success or a message on
 * failure. The call method compares the name with the commands it knows and answers from the
 * context or hands the work to the event hub, the process control or the updater. Both opener
 * commands check their arguments first and then meet in launch, which records the target and, when
 * enabled, starts xdg-open. That record is guarded by its own mutex.
 */
#include "host/host_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "codec/field_codec.h"
#include "host/host_permissions.h"

// Declared outside korva because the C library's variable is global; inside the namespace it would
// name another one.
extern char** environ;

namespace korva {

namespace fs = std::filesystem;

namespace {

Reply json_reply(const nlohmann::json& v) { return Reply::success(v.dump()); }

Reply unsupported(std::string_view name) {
  return Reply::failure("Command " + std::string(name) + " is not supported by this host");
}

// A missing key, a value that is not text and arguments that are no object all give an empty
// string, so callers need one test.
std::string string_arg(const nlohmann::json& args, const char* key) {
  if (args.is_object() && args.contains(key) && args.at(key).is_string()) return args.at(key).get<std::string>();
  return {};
}

}  // namespace

HostServices::HostServices(const AppContext& ctx, EventHub& events, ProcessControl process, bool launch_opener)
    : ctx_(ctx),
      events_(events),
      process_(std::move(process)),
      launch_opener_(launch_opener),
      updater_(updater_settings_from(ctx), ctx.version_text, events) {}

bool HostServices::runs_beside_commands(std::string_view name) {
  return name == "plugin:updater|check" || name == "plugin:updater|download_and_install";
}

void HostServices::set_data_dir(const fs::path& data_dir) { updater_.set_data_dir(data_dir); }

void HostServices::cancel_transfers() { updater_.cancel(); }

Reply HostServices::call(std::string_view name, const nlohmann::json& args) {
  const nlohmann::json size = {{"width", ctx_.window.width}, {"height", ctx_.window.height}};
  if (name == "plugin:window|title") return Reply::success(codec::encode_json(ctx_.window.title));
  if (name == "plugin:window|inner_size" || name == "plugin:window|outer_size") return json_reply(size);
  if (name == "plugin:window|destroy") {
    // Destroying the only window ends the program.
    process_.exit(0);
    return Reply::success("null");
  }

  if (name == "plugin:event|listen") {
    std::string event = string_arg(args, "event");
    // A missing or non-integer handler becomes 0 and is still passed on.
    int64_t handler = args.is_object() && args.contains("handler") && args.at("handler").is_number_integer()
                          ? args.at("handler").get<int64_t>()
                          : 0;
    if (event.empty()) return Reply::failure("event name is required");
    auto id = events_.listen(event, handler);
    if (!id) return Reply::failure("open the event stream before listening");
    return Reply::success(std::to_string(*id));
  }
  if (name == "plugin:event|unlisten") {
    std::string event = string_arg(args, "event");
    // Parsed JSON holds 7 as unsigned, so it reaches the hub; -1 or "7" is skipped, and the reply
    // is null all the same.
    if (args.is_object() && args.contains("eventId") && args.at("eventId").is_number_unsigned())
      events_.unlisten(event, args.at("eventId").get<uint64_t>());
    return Reply::success("null");
  }

  if (name == "plugin:process|exit") {
    int code = 0;
    if (args.is_object() && args.contains("code") && args.at("code").is_number_integer()) code = args.at("code").get<int>();
    process_.exit(code);
    return Reply::success("null");
  }
  if (name == "plugin:process|restart") {
    process_.restart();
    return Reply::success("null");
  }

  if (name == "plugin:opener|open_url") return open_url(args);
  if (name == "plugin:opener|reveal_item_in_dir") return reveal_item_in_dir(args);

  if (name == "plugin:updater|check") return updater_.check(args);
  if (name == "plugin:updater|download_and_install") return updater_.download_and_install(args);

  // A granted name can still end here: plugin:window|theme is in the grant table but has no branch
  // above.
  return unsupported(name);
}

Reply HostServices::open_url(const nlohmann::json& args) {
  std::string url = string_arg(args, "url");
  // A missing url arrives as an empty string, which the scope check refuses.
  if (!is_url_in_opener_scope(url)) return Reply::failure("Not allowed to open url " + url);
  launch(url);
  return Reply::success("null");
}

Reply HostServices::reveal_item_in_dir(const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("paths") || !args.at("paths").is_array() || args.at("paths").empty())
    return Reply::failure("paths is required");
  // Folders are gathered first and launched only after every path has passed, so one bad path
  // opens nothing.
  std::vector<fs::path> folders;
  for (const auto& p : args.at("paths")) {
    if (!p.is_string()) return Reply::failure("paths must be text");
    fs::path path = p.get<std::string>();
    std::error_code ec;
    if (!path.is_absolute() || !fs::exists(path, ec)) return Reply::failure("Path does not exist: " + path.string());
    // A folder opens itself, a file its parent: /srv/a/x.txt gives /srv/a. Two files of one folder
    // open it twice.
    folders.push_back(fs::is_directory(path, ec) ? path : path.parent_path());
  }
  for (const auto& f : folders) launch(f.string());
  return Reply::success("null");
}

void HostServices::launch(const std::string& target) {
  {
    // Recorded before the launch_opener_ test, so opened() lists targets even when nothing is
    // started.
    std::lock_guard lock(opened_mutex_);
    opened_.push_back(target);
  }
  if (!launch_opener_) return;
  // argv only, never a shell: the target cannot become a command.
  pid_t pid = 0;
  std::string prog = "xdg-open";
  char* argv[] = {prog.data(), const_cast<char*>(target.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
    // The child must be waited for or it stays a zombie; a detached thread does it so the reply
    // need not wait for the opener. The pid is copied because launch returns first.
    std::thread([pid] {
      int status = 0;
      waitpid(pid, &status, 0);
    }).detach();
  }
}

std::vector<std::string> HostServices::opened() {
  std::lock_guard lock(opened_mutex_);
  return opened_;
}

}  // namespace korva
