// The page's two ways to the file system, through the platform's dialogs.
//
// Opening a text file (a Tally XML export): the user picks one file, the core
// reads it in blocks and decodes it (UTF-8 with or without a byte-order mark,
// or UTF-16 of either byte order with its mark, nothing else, never guessed)
// and answers with its path, its text and the encoding found, or null when
// the user cancelled. A file over 150 MiB is refused from its size before a
// byte is read.
//
// Saving a file that the page produced (a PDF, a CSV, an XML export): the
// content arrives as Base64, the user chooses where it goes, the core writes
// it and answers with the path written, or null when the user cancelled.
//
// Order of checks: the Base64 is decoded before any dialog is shown
// ("Unable to prepare the file to save.", nothing written); then the dialog;
// then the write (the Io error). The command touches no database, session or
// audit log and checks no permission: any screen may save what it made.
//
// Which file is read, and where a file goes, is the business of a
// `FileDialogs` provider that the host installs. Without a desktop window
// there is no native dialog, so the browser-mode provider
// (`BrowserFileDialogs`) stands in for it. To open, it hands over the one
// file that the page's own file input posted to the host just before (the
// browser tells only the file's bare name, never its folder). To save, it writes
// into one folder (the user's download folder, or the one given with
// --export-dir) without asking, under the proposed name made bare and safe,
// with " (2)", " (3)", ... before the extension when the name is taken. The
// proposed name comes from the page, so it is reduced here again whatever
// the page did to it: no file is ever written outside the folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "exchange/text_decoder.h"

namespace korva {

inline constexpr std::string_view kUnpreparedFileText = "Unable to prepare the file to save.";
inline constexpr std::string_view kFileTooLargeText = "Selected file is too large to import (150MB limit).";

// ---- the dialogs ----

// A file the page's own file input handed to the host (browser mode): its
// bare name, its size, and its bytes unless it is over kOpenFileLimit, in
// which case only its name and size crossed. The bytes are kept in blocks
// as they arrived, so that each can be let go once it is decoded.
struct HandedFile {
  std::string name;
  uint64_t size = 0;
  std::deque<std::string> blocks;

  // Adds bytes at the end, in blocks of about a mebibyte.
  void append(std::string_view bytes);
  uint64_t bytes_held() const;
};

// What the user chose in the open dialog: a path on disk (the window's
// chooser, a test's answer) or a file the page handed over.
using OpenChoice = std::variant<std::filesystem::path, HandedFile>;

// The platform's open and save dialogs.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The one existing file the user picked with the filter offered, none
  // when the user cancelled, or an error.
  virtual Result<std::optional<OpenChoice>> choose_open_file(std::string_view filter_name,
                                                             const std::vector<std::string>& extensions) = 0;
  // The path the user chose for `proposed_name` (a file that may already
  // exist; it is replaced), none when the user cancelled, or an error.
  virtual Result<std::optional<std::filesystem::path>> choose_save_path(std::string_view proposed_name,
                                                                        std::string_view filter_name,
                                                                        const std::vector<std::string>& extensions) = 0;
};

// The provider the save command uses; the host installs one at start.
void install_file_dialogs(std::shared_ptr<FileDialogs> dialogs);
// The provider installed (none before the host installs one); the desktop
// window asks it where a download of the page goes.
std::shared_ptr<FileDialogs> installed_file_dialogs();

// A proposed name reduced to a bare, safe file name: path separators, "..",
// control characters and < > : " | ? * removed, white space trimmed; what is
// left empty (or a lone ".") becomes "file".
std::string bare_file_name(std::string_view proposed);

// The user's download folder: $XDG_DOWNLOAD_DIR, else the XDG_DOWNLOAD_DIR
// line of user-dirs.dirs, else ~/Downloads.
std::filesystem::path default_download_dir();

// Browser mode's stand-in for the dialogs.
//
// Open: the page posts the file its user picked (`hand_over`) and then calls
// the command, which takes that pick once. One pick waits at a time: a later
// one replaces it, and one not taken within `pick_lifetime` is dropped. With
// none waiting the dialog answers as if cancelled.
//
// Save: each save claims a free name in the folder (created when missing).
//
// A test can queue the answers of the next dialogs of either kind: "cancel",
// "fail", or for a save a file name that is then used as the user's own
// choice (an existing file of that name is replaced), for an open the
// absolute path of the file the user picked. A queued open answer comes
// before a handed pick.
class BrowserFileDialogs : public FileDialogs {
 public:
  explicit BrowserFileDialogs(std::filesystem::path folder,
                              std::chrono::milliseconds pick_lifetime = std::chrono::seconds(60));
  ~BrowserFileDialogs() override;
  Result<std::optional<OpenChoice>> choose_open_file(std::string_view filter_name,
                                                     const std::vector<std::string>& extensions) override;
  Result<std::optional<std::filesystem::path>> choose_save_path(std::string_view proposed_name,
                                                                std::string_view filter_name,
                                                                const std::vector<std::string>& extensions) override;
  void hand_over(HandedFile file);
  void queue_answer(std::string answer);
  void queue_open_answer(std::string answer);
  const std::filesystem::path& folder() const { return folder_; }

 private:
  void drop_stale_picks(std::stop_token stop);

  std::filesystem::path folder_;
  std::chrono::milliseconds pick_lifetime_;
  std::mutex mutex_;
  std::deque<std::string> answers_;
  std::deque<std::string> open_answers_;
  std::optional<HandedFile> pick_;
  std::chrono::steady_clock::time_point picked_at_;
  std::condition_variable_any pick_changed_;
  std::jthread sweeper_;  // last: stopped and joined before the rest goes
};

// The open command's answer when a file was read.
struct OpenTextFileResult {
  std::string path;  // in display form: the full path, or a browser's bare name
  std::string content;
  std::string encoding;
};
KORVA_RECORD(OpenTextFileResult, FIELD(path), FIELD(content), FIELD(encoding))

// The commands. Open: ask, check the size, read and decode; none when
// cancelled. Save: decode, ask, write; the path written, or none when
// cancelled.
Result<std::optional<OpenTextFileResult>> open_text_file_as(const std::string& filter_name,
                                                            const std::vector<std::string>& filter_extensions);
Result<std::optional<std::string>> save_file_as(const std::string& default_name, const std::string& filter_name,
                                                const std::vector<std::string>& filter_extensions,
                                                const std::string& content_base64);

}  // namespace korva
