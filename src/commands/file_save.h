// Saving a file that the page produced (a PDF, a CSV, an XML export): the
// content arrives as Base64, the user chooses where it goes, the core writes
// it and answers with the path written, or null when the user cancelled.
//
// Order of checks: the Base64 is decoded before any dialog is shown
// ("Unable to prepare the file to save.", nothing written); then the dialog;
// then the write (the Io error). The command touches no database, session or
// audit log and checks no permission: any screen may save what it made.
//
// Where the file goes is the business of a `FileDialogs` provider that the
// host installs. Without a desktop window there is no native dialog, so the
// browser-mode provider (`FolderSaveDialogs`) stands in for it: it writes
// into one folder (the user's download folder, or the one given with
// --export-dir) without asking, under the proposed name made bare and safe,
// with " (2)", " (3)", ... before the extension when the name is taken. The
// proposed name comes from the page, so it is reduced here again whatever
// the page did to it: no file is ever written outside the folder.
#pragma once

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace korva {

inline constexpr std::string_view kUnpreparedFileText = "Unable to prepare the file to save.";

// The platform's save dialog.
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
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

// Browser mode's stand-in for the dialog. Each save claims a free name in
// the folder (created when missing). A test can queue the answer of the next
// save: "cancel", "fail", or a file name that is then used as the user's own
// choice (an existing file of that name is replaced).
class FolderSaveDialogs : public FileDialogs {
 public:
  explicit FolderSaveDialogs(std::filesystem::path folder);
  Result<std::optional<std::filesystem::path>> choose_save_path(std::string_view proposed_name,
                                                                std::string_view filter_name,
                                                                const std::vector<std::string>& extensions) override;
  void queue_answer(std::string answer);
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::mutex mutex_;
  std::deque<std::string> answers_;
};

// The command: decode, ask, write. The path written, or none when cancelled.
Result<std::optional<std::string>> save_file_as(const std::string& default_name, const std::string& filter_name,
                                                const std::vector<std::string>& filter_extensions,
                                                const std::string& content_base64);

class Registry;
void register_file_save(Registry& registry);

}  // namespace korva
