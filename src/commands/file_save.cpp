/*
 * Decodes a base64 document, asks the installed dialogs where it should go and writes it there.
 * Decoding comes first, so bad content never opens a dialog, and an empty choice ends the call
 * without writing. The dialogs object is shared by the whole process and has to be installed
 * before a save can succeed. FolderSaveDialogs answers without a user, from queued replies or by
 * claiming a free name in its folder.
 */
#include "commands/file_save.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/base64.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

// Guards the pointer alone; calls on the dialogs object run outside this lock.
std::mutex g_dialogs_mutex;
std::shared_ptr<FileDialogs> g_dialogs;

// Taking the byte as unsigned keeps UTF-8 bytes from 0x80 up; as negative values they would fall
// below 0x20 and be dropped.
bool forbidden_in_name(unsigned char c) {
  return c < 0x20 || c == 0x7f || std::strchr("<>:\"/\\|?*", c) != nullptr;
}

std::string trim_spaces(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

fs::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return fs::temp_directory_path();
}

// The value of XDG_DOWNLOAD_DIR in user-dirs.dirs: a quoted path, absolute
// or starting with $HOME.
std::optional<fs::path> user_dirs_download(const fs::path& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path file = (config && *config ? fs::path(config) : home / ".config") / "user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
  while (std::getline(in, line)) {
    if (!line.starts_with(key) || !line.ends_with('"')) continue;
    // The key already holds the opening quote, so just the closing one is cut:
    // XDG_DOWNLOAD_DIR="$HOME/Saved" gives $HOME/Saved.
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // The six characters dropped include the slash; joining home with a path that starts with one
    // would discard home.
    if (value.starts_with("$HOME/")) return home / value.substr(6);
    if (value.starts_with("/")) return fs::path(value);
  }
  return std::nullopt;
}

// "name.pdf" -> "name (n).pdf"; a leading dot is not an extension.
std::string numbered_name(const std::string& name, int n) {
  // Only the last dot counts: "a.tar.gz" with 2 becomes "a.tar (2).gz".
  const auto dot = name.rfind('.');
  const std::string suffix = " (" + std::to_string(n) + ")";
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

// Bounds the search for a free name, so a crowded folder ends in an error. Number 1 is the plain
// name.
constexpr int kMaxNumberedNames = 10'000;

// write may take fewer bytes than offered, so the loop continues from what was accepted; a call
// interrupted by a signal is repeated.
Status write_all(int fd, const std::vector<unsigned char>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(AppError::io(std::string("write: ") + std::strerror(errno)));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// Writes beside the target and renames over it, so the target holds either
// its old content or exactly the new bytes, never a mix of the two.
Status replace_file(const fs::path& target, const std::vector<unsigned char>& bytes) {
  // The temporary file shares the target's folder because rename cannot cross file systems.
  // mkstemp fills in the X characters in place, so tmp then holds the real name.
  std::string tmp = (target.parent_path() / ("." + target.filename().string() + ".korva-XXXXXX")).string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return std::unexpected(AppError::io(std::string("create ") + tmp + ": " + std::strerror(errno)));
  // For failures while fd is still open; after the close below, the later paths only unlink. The
  // error is built before this runs, so its text keeps the errno of the failing call.
  auto fail = [&](AppError e) -> Status {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(e));
  };
  if (auto w = write_all(fd, bytes); !w) return fail(w.error());
  // mkstemp creates the file readable by its owner alone, hence the wider mode. The sync comes
  // before the rename so that the target name is not given to data still unwritten.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)
    return fail(AppError::io(std::string("finish ") + tmp + ": " + std::strerror(errno)));
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return std::unexpected(AppError::io(std::string("close ") + tmp + ": " + std::strerror(errno)));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    // unlink may overwrite errno, so the rename's own is kept for the message.
    const int saved = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(AppError::io(std::string("rename to ") + target.string() + ": " + std::strerror(saved)));
  }
  return {};
}

}  // namespace

void install_file_dialogs(std::shared_ptr<FileDialogs> dialogs) {
  std::lock_guard lock(g_dialogs_mutex);
  g_dialogs = std::move(dialogs);
}

// Returns a shared copy, so a save under way keeps its dialogs alive even if others are installed
// meanwhile.
std::shared_ptr<FileDialogs> installed_file_dialogs() {
  std::lock_guard lock(g_dialogs_mutex);
  return g_dialogs;
}

// Forbidden characters go first, since removing them can bring dots together: "../../a.pdf"
// becomes "....a.pdf", then "a.pdf". A name with nothing left, or a single dot, becomes "file".
std::string bare_file_name(std::string_view proposed) {
  std::string kept;
  for (unsigned char c : proposed)
    if (!forbidden_in_name(c)) kept.push_back(static_cast<char>(c));
  for (auto at = kept.find(".."); at != std::string::npos; at = kept.find(".."))
    kept.erase(at, 2);
  std::string name = trim_spaces(kept);
  return name.empty() || name == "." ? "file" : name;
}

fs::path default_download_dir() {
  // A relative value is ignored and the search goes on to user-dirs.dirs, then to Downloads under
  // home.
  if (const char* dir = std::getenv("XDG_DOWNLOAD_DIR"); dir && *dir == '/') return dir;
  const fs::path home = home_dir();
  if (auto dir = user_dirs_download(home)) return *dir;
  return home / "Downloads";
}

// Made absolute once, so a later change of working directory does not move the folder.
FolderSaveDialogs::FolderSaveDialogs(fs::path folder) : folder_(fs::absolute(std::move(folder)).lexically_normal()) {}

void FolderSaveDialogs::queue_answer(std::string answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

Result<std::optional<fs::path>> FolderSaveDialogs::choose_save_path(std::string_view proposed_name, std::string_view,
                                                                    const std::vector<std::string>&) {
  // One queued answer is used up per call, oldest first; the lock is released before any file
  // work.
  std::optional<std::string> answer;
  {
    std::lock_guard lock(mutex_);
    if (!answers_.empty()) {
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
  }
  // With no answer queued the optional is empty and equals neither word, so the call goes on to
  // the proposed name.
  if (answer == "cancel") return std::optional<fs::path>();
  if (answer == "fail") return std::unexpected(AppError::io("the save dialog failed (test answer)"));

  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return std::unexpected(AppError::io("create " + folder_.string() + ": " + ec.message()));
  // A name the user typed replaces a file of that name, as a dialog would
  // after asking; a proposed name never overwrites anything.
  if (answer) return std::optional<fs::path>(folder_ / bare_file_name(*answer));

  const std::string name = bare_file_name(proposed_name);
  // With "report.pdf" and "report (2).pdf" present, the third pass claims "report (3).pdf".
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const fs::path candidate = folder_ / (n == 1 ? name : numbered_name(name, n));
    // Claiming the name with O_EXCL keeps two saves at once apart.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // The claim leaves an empty file under the name, which replace_file later renames over.
    if (fd >= 0) {
      ::close(fd);
      return std::optional<fs::path>(candidate);
    }
    // Only a taken name is worth another number; other errors end the search at once.
    if (errno != EEXIST)
      return std::unexpected(AppError::io("create " + candidate.string() + ": " + std::strerror(errno)));
  }
  return std::unexpected(AppError::io("no free file name for " + name + " in " + folder_.string()));
}

Result<std::optional<std::string>> save_file_as(const std::string& default_name, const std::string& filter_name,
                                                const std::vector<std::string>& filter_extensions,
                                                const std::string& content_base64) {
  auto bytes = base64_decode(content_base64);
  if (!bytes) return std::unexpected(AppError::validation(std::string(kUnpreparedFileText)));
  auto dialogs = installed_file_dialogs();
  if (!dialogs) return std::unexpected(AppError::io("no save dialog is available"));
  auto chosen = TRY(dialogs->choose_save_path(default_name, filter_name, filter_extensions));
  // A cancelled dialog is a success with no path, which keeps it apart from a failed save.
  if (!chosen) return std::optional<std::string>();
  TRY_OK(replace_file(*chosen, *bytes));
  return std::optional<std::string>(chosen->string());
}

void register_file_save(Registry& registry) { bind_stateless_command(registry, "save_file_as", &save_file_as); }

}  // namespace korva
