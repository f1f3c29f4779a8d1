// The desktop window's module (korva-window.so), loaded by window_module.cpp
// only when --window is asked for: GTK and WebKit are not linked into korva.
#include "host/native_window.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/imports/file_save.h"
#include "host/host_permissions.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

// The page reads its secret from session storage (see ui/src/host/invoke.ts);
// session storage is kept in memory only, per window.
constexpr std::string_view kTokenStorageKey = "korva.launch-token";
// Tells the page it runs in the window, whose core has native dialogs (see
// ui/src/host/pickFile.ts).
constexpr std::string_view kWindowStorageKey = "korva.window";

// "scheme://host[:port]" of a URL; blob: URLs have their creator's origin.
std::string origin_of(std::string_view url) {
  if (url.starts_with("blob:")) url.remove_prefix(5);
  GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return {};
  std::string origin;
  if (g_uri_get_scheme(uri) && g_uri_get_host(uri)) {
    origin = std::string(g_uri_get_scheme(uri)) + "://" + g_uri_get_host(uri);
    if (g_uri_get_port(uri) != -1) origin += ":" + std::to_string(g_uri_get_port(uri));
  }
  g_uri_unref(uri);
  return origin;
}

class GtkNativeWindow;

// The native open and save dialogs. The command asks from an HTTP worker;
// the dialog is shown on the GTK thread and the worker waits for the user's
// answer.
class GtkFileDialogs final : public FileDialogs {
 public:
  explicit GtkFileDialogs(GtkWindow* parent) : parent_(parent) {}

  Result<std::optional<OpenChoice>> choose_open_file(std::string_view filter_name,
                                                     const std::vector<std::string>& extensions) override {
    auto* ask = new Ask{parent_, {}, std::string(filter_name), extensions, {}};
    auto answer = ask->answer.get_future();
    g_main_context_invoke(nullptr, &GtkFileDialogs::show_open, ask);
    auto chosen = answer.get();
    if (!chosen) return std::optional<OpenChoice>();
    return std::optional<OpenChoice>(std::move(*chosen));
  }

  Result<std::optional<fs::path>> choose_save_path(std::string_view proposed_name, std::string_view filter_name,
                                                   const std::vector<std::string>& extensions) override {
    auto* ask = new Ask{parent_, bare_file_name(proposed_name), std::string(filter_name), extensions, {}};
    auto answer = ask->answer.get_future();
    g_main_context_invoke(nullptr, &GtkFileDialogs::show, ask);
    return answer.get();
  }

 private:
  struct Ask {
    GtkWindow* parent;
    std::string name, filter_name;
    std::vector<std::string> extensions;
    std::promise<std::optional<fs::path>> answer;
  };

  // The one filter of the call; none for an empty list of extensions.
  static void add_filter(GtkFileChooser* files, const Ask& ask) {
    if (ask.extensions.empty()) return;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, ask.filter_name.c_str());
    for (const auto& ext : ask.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(files, filter);  // takes the filter
  }

  // One existing file, with the platform's own title and starting folder.
  static gboolean show_open(gpointer data) {
    auto* ask = static_cast<Ask*>(data);
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(nullptr, ask->parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(files, FALSE);
    gtk_file_chooser_set_local_only(files, TRUE);
    add_filter(files, *ask);
    wait_for_answer(chooser, ask);
    return G_SOURCE_REMOVE;
  }

  static gboolean show(gpointer data) {
    auto* ask = static_cast<Ask*>(data);
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Save As", ask->parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
    std::error_code ec;
    if (const fs::path folder = default_download_dir(); fs::is_directory(folder, ec))
      gtk_file_chooser_set_current_folder(files, folder.c_str());
    gtk_file_chooser_set_current_name(files, ask->name.c_str());
    add_filter(files, *ask);
    wait_for_answer(chooser, ask);
    return G_SOURCE_REMOVE;
  }

  // The chosen file's path reaches the waiting worker; the dialog and the
  // question go when it is answered.
  static void wait_for_answer(GtkFileChooserNative* chooser, Ask* ask) {
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                       auto* ask = static_cast<Ask*>(data);
                       std::optional<fs::path> chosen;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                           chosen = fs::path(name);
                           g_free(name);
                         }
                       }
                       ask->answer.set_value(std::move(chosen));
                       delete ask;
                       g_object_unref(dialog);
                     }),
                     ask);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }

  GtkWindow* parent_;
};

class GtkNativeWindow final : public NativeWindow {
 public:
  explicit GtkNativeWindow(NativeWindowOptions options) : options_(std::move(options)) {
    std::error_code ec;
    fs::create_directories(options_.storage_dir, ec);
    // Local and session storage under the data folder; the disk cache is
    // sized to nothing by the cache model, and cookies and credentials stay
    // in memory.
    const fs::path cache_dir = options_.storage_dir / "cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", options_.storage_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    webkit_website_data_manager_set_persistent_credential_storage_enabled(data, FALSE);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_spell_checking_enabled(context_, FALSE);
    g_signal_connect(context_, "download-started", G_CALLBACK(&GtkNativeWindow::on_download_started), this);
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkNativeWindow::on_automation_started), this);
    }

    WebKitSettings* settings = webkit_settings_new();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    webkit_settings_set_enable_dns_prefetching(settings, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);

    // The secret reaches the page when its document starts, and only a
    // document of the bridge's own origin.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string script = "if (location.origin === '" + options_.origin + "') { try { sessionStorage.setItem('" +
                               std::string(kTokenStorageKey) + "', '" + options_.token + "'); sessionStorage.setItem('" +
                               std::string(kWindowStorageKey) + "', '1'); } catch (e) {} }";
    const gchar* allow[] = {"http://127.0.0.1/*", nullptr};
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings,
                                         "user-content-manager", content, "is-controlled-by-automation",
                                         options_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkNativeWindow::on_decide_policy), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request) {
                       webkit_permission_request_deny(request);
                       return TRUE;
                     }),
                     nullptr);
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*) -> GtkWidget* {
                       return nullptr;  // no second window
                     }),
                     nullptr);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // The page sees every key first; only what it leaves goes to the
    // window's own mnemonics and accelerators.
    g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget* w, GdkEventKey* event) {
                       return gtk_window_propagate_key_event(GTK_WINDOW(w), event);
                     }),
                     nullptr);
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                       static_cast<GtkNativeWindow*>(self)->ask_close();
                       return TRUE;  // the exit flow decides
                     }),
                     this);

    if (options_.native_dialogs) install_file_dialogs(std::make_shared<GtkFileDialogs>(GTK_WINDOW(window_)));
    webkit_web_view_load_uri(view_, (options_.origin + "/").c_str());
    gtk_widget_grab_focus(GTK_WIDGET(view_));
  }

  ~GtkNativeWindow() override {
    gtk_widget_destroy(window_);
    g_object_unref(context_);
  }

  void run(std::function<void()> on_close) override {
    on_close_ = std::move(on_close);
    // SIGTERM and SIGINT press the close button; a second one, while the
    // page's exit flow is pending, ends the program. GLib turns the signal
    // into a call on this loop, whichever thread it reaches (threads of
    // the web engine do not keep the process's signal mask).
    for (int sig : {SIGTERM, SIGINT}) g_unix_signal_add(sig, &GtkNativeWindow::on_close_signal, this);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    gtk_widget_show_all(window_);
    gtk_main();
  }

  void quit() override {
    g_main_context_invoke(nullptr, +[](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
  }

 private:
  void ask_close() {
    if (on_close_) on_close_();
  }

  static gboolean on_close_signal(gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    if (++self->close_signals_ > 1) std::_Exit(0);
    gtk_window_close(GTK_WINDOW(self->window_));  // the close button's delete event
    return G_SOURCE_CONTINUE;
  }

  bool own_origin(std::string_view url) const {
    return url == "about:blank" || url == "about:srcdoc" || origin_of(url) == options_.origin;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      // What the view cannot show would become a download.
      if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool own = self->own_origin(url);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    // A link the user followed to another site, or to a new window, opens in
    // the system browser.
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if ((!own || new_window) && webkit_navigation_action_is_user_gesture(action) && is_url_in_opener_scope(url))
      gtk_show_uri_on_window(GTK_WINDOW(self->window_), url.c_str(), GDK_CURRENT_TIME, nullptr);
    return TRUE;
  }

  // ---- files the page saves as downloads ----
  //
  // Screens save some files as a browser would (a Blob link with a
  // `download` name). Only a download of the page's own origin is taken, for
  // this window's view; each goes through the save dialog that save_file_as
  // uses (the test stand-in under --test-control), one dialog at a time in
  // the order the page asked. WebKit writes into a private folder beside the
  // chosen path and the complete file is renamed over that path, so the path
  // holds its old content or the whole new file, never a part; anything
  // left half-done is removed.

  struct Download {
    WebKitDownload* download;  // a reference of ours
    std::string name;          // the suggested file name, made bare
  };

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    if (webkit_download_get_web_view(download) != self->view_ || !uri || origin_of(uri) != self->options_.origin) {
      webkit_download_cancel(download);
      return;
    }
    g_signal_connect(download, "decide-destination", G_CALLBACK(&GtkNativeWindow::on_decide_destination), data);
  }

  // Answered later (the dialog is the user's): the download waits until its
  // destination is set or it is cancelled.
  static gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer data) {
    auto* self = static_cast<GtkNativeWindow*>(data);
    self->downloads_.push_back({WEBKIT_DOWNLOAD(g_object_ref(download)), bare_file_name(suggested ? suggested : "")});
    if (self->downloads_.size() == 1) self->ask_download_path();
    return TRUE;
  }

  struct DownloadAnswer {
    GtkNativeWindow* self;
    Result<std::optional<fs::path>> path;
  };

  // The dialog provider waits for the user; it is asked from a thread of its
  // own so that this one keeps running the window (and the dialog).
  void ask_download_path() {
    if (downloads_.empty()) return;
    const std::string name = downloads_.front().name;
    auto dialogs = installed_file_dialogs();
    if (!dialogs) {
      answer_download(std::unexpected(AppError::io("no save dialog is available")));
      return;
    }
    std::string ext = fs::path(name).extension().string();
    std::vector<std::string> extensions;
    std::string filter_name;
    if (ext.size() > 1) {
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      extensions.push_back(ext.substr(1));
      for (char c : extensions.front()) filter_name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::thread([this, dialogs, name, filter_name, extensions] {
      auto* answer = new DownloadAnswer{this, dialogs->choose_save_path(name, filter_name, extensions)};
      g_main_context_invoke(nullptr, +[](gpointer data) -> gboolean {
        std::unique_ptr<DownloadAnswer> answer(static_cast<DownloadAnswer*>(data));
        answer->self->answer_download(std::move(answer->path));
        return G_SOURCE_REMOVE;
      }, answer);
    }).detach();
  }

  void answer_download(Result<std::optional<fs::path>> path) {
    const Download next = downloads_.front();
    downloads_.pop_front();
    if (!path) {
      report_unsaved(next.name, path.error().message());
      webkit_download_cancel(next.download);
    } else if (!*path) {
      webkit_download_cancel(next.download);  // the user cancelled: nothing is written
    } else {
      save_download(next, fs::absolute(**path));
    }
    g_object_unref(next.download);
    ask_download_path();
  }

  struct Saving {
    GtkNativeWindow* self;
    std::string name;
    fs::path target, stage, part;
    std::string error;  // set when the download failed
  };

  void save_download(const Download& d, const fs::path& target) {
    std::string stage = (target.parent_path() / ".korva-download-XXXXXX").string();
    if (!g_mkdtemp(stage.data())) {
      report_unsaved(d.name, "create a folder in " + target.parent_path().string() + ": " + std::strerror(errno));
      webkit_download_cancel(d.download);
      return;
    }
    auto* saving = new Saving{this, d.name, target, stage, fs::path(stage) / target.filename(), {}};
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(saving->part.c_str(), nullptr, &error);
    if (!uri) {
      report_unsaved(d.name, error->message);
      g_error_free(error);
      discard_stage(*saving);
      delete saving;
      webkit_download_cancel(d.download);
      return;
    }
    g_signal_connect(d.download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer data) {
                       static_cast<Saving*>(data)->error = error->message;
                     }),
                     saving);
    // Always the last signal of a download, after "failed" when it failed.
    g_signal_connect(d.download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                       std::unique_ptr<Saving> saving(static_cast<Saving*>(data));
                       if (saving->error.empty()) saving->error = move_into_place(*saving);
                       discard_stage(*saving);
                       if (!saving->error.empty()) saving->self->report_unsaved(saving->name, saving->error);
                     }),
                     saving);
    // The private folder is empty; the path itself was the user's choice,
    // which the rename replaces.
    webkit_download_set_allow_overwrite(d.download, FALSE);
    webkit_download_set_destination(d.download, uri);
    g_free(uri);
  }

  // The complete file, flushed, replaces the chosen path in one step.
  static std::string move_into_place(const Saving& saving) {
    const int fd = ::open(saving.part.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "open " + saving.part.string() + ": " + std::strerror(errno);
    const bool synced = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    if (!synced) return "write " + saving.part.string() + ": " + std::strerror(saved);
    if (std::rename(saving.part.c_str(), saving.target.c_str()) != 0)
      return "rename to " + saving.target.string() + ": " + std::strerror(errno);
    return {};
  }

  static void discard_stage(const Saving& saving) {
    std::error_code ec;
    fs::remove_all(saving.stage, ec);
  }

  void report_unsaved(const std::string& name, const std::string& reason) {
    std::cerr << "korva: " << name << " was not saved: " << reason << std::endl;
    if (!options_.native_dialogs) return;
    const auto flags = GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                               "%s could not be saved.", name.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "korva");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The driver's browsing context is this window's one view.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
                       return GTK_WIDGET(static_cast<GtkNativeWindow*>(data)->view_);
                     }),
                     data);
  }

  NativeWindowOptions options_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::function<void()> on_close_;
  int close_signals_ = 0;
  std::deque<Download> downloads_;  // waiting for their path; the first is being asked
};

std::expected<std::unique_ptr<NativeWindow>, std::string> open_gtk_window(NativeWindowOptions options) {
  // WebKit offers the page to a remote inspector or driver named in these;
  // outside a test nobody may look into the window (the page holds the
  // secret).
  if (!options.automation) {
    unsetenv("WEBKIT_INSPECTOR_SERVER");
    unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected("no display to open the window on (is DISPLAY or WAYLAND_DISPLAY set?)");
  return std::unique_ptr<NativeWindow>(std::make_unique<GtkNativeWindow>(std::move(options)));
}

}  // namespace

}  // namespace korva

// The module's one entry point, looked up by name (see window_module.cpp).
extern "C" void korva_open_native_window(korva::NativeWindowOptions* options,
                                         std::expected<std::unique_ptr<korva::NativeWindow>, std::string>* result) {
  *result = korva::open_gtk_window(std::move(*options));
}
