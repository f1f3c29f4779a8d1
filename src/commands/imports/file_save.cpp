#include "commands/imports/file_save.h"
#include "commands/imports/register.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "core/base64.h"
#include "core/text.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

std::mutex g_dialogs_mutex;
std::shared_ptr<FileDialogs> g_dialogs;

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
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.starts_with("$HOME/")) return home / value.substr(6);
    if (value.starts_with("/")) return fs::path(value);
  }
  return std::nullopt;
}

// The longest name a file system takes, in bytes.
constexpr size_t kMaxNameBytes = 255;
// An extension longer than this is part of the name, cut with it.
constexpr size_t kMaxExtensionBytes = 32;

// Marks that turn the direction of the text around them: a name holding one
// can show as another ("invoice\u202Efdp.exe" reads as "invoiceexe.pdf").
bool is_direction_control(char32_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The longest start of `text` within `limit` bytes that ends between two
// characters (a byte that is no UTF-8 counts as one).
std::string_view head_within(std::string_view text, size_t limit) {
  size_t end = 0;
  while (end < text.size()) {
    size_t length = 1;
    decode_utf8_at(text, end, length);
    if (end + length > limit) break;
    end += length;
  }
  return text.substr(0, end);
}

// `name` with `suffix` before its extension, within kMaxNameBytes: the part
// before the extension is cut, the extension kept. A leading dot is not an
// extension.
std::string fitted_name(std::string_view name, std::string_view suffix = {}) {
  const auto dot = name.rfind('.');
  std::string_view stem = name;
  std::string_view extension;
  if (dot != std::string_view::npos && dot != 0 && name.size() - dot <= kMaxExtensionBytes) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  const size_t room = kMaxNameBytes - suffix.size() - extension.size();
  return std::string(head_within(stem, room)).append(suffix).append(extension);
}

// "name.pdf" -> "name (n).pdf".
std::string numbered_name(const std::string& name, int n) { return fitted_name(name, " (" + std::to_string(n) + ")"); }

constexpr int kMaxNumberedNames = 10'000;

// ---- decoding ----

// A path as text: bytes that are not UTF-8 become U+FFFD.
std::string display_form(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t pos = 0; pos < raw.size();) {
    size_t length = 0;
    decode_utf8_at(raw, pos, length);
    if (length == 1 && static_cast<unsigned char>(raw[pos]) >= 0x80)
      out += "\xEF\xBF\xBD";
    else
      out.append(raw.substr(pos, length));
    pos += length;
  }
  return out;
}

// ---- opening ----

AppError too_large() { return AppError::validation(std::string(kFileTooLargeText)); }

AppError file_error(const std::string& what, const fs::path& path, int err) {
  return AppError::io(what + " " + path.string() + ": " + std::strerror(err));
}

Result<OpenTextFileResult> decoded_result(std::string path, Result<DecodedText> decoded) {
  if (!decoded) return std::unexpected(decoded.error());
  return OpenTextFileResult{std::move(path), std::move(decoded->text), std::string(decoded->encoding)};
}

// Steps after the dialog for a file on disk: its metadata, the size, the
// read in blocks, the decoding. A file that is not a regular file (a folder,
// a pipe that would wait for a writer, a device) cannot be read as one.
Result<OpenTextFileResult> open_on_disk(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(file_error("open", path, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(file_error("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(AppError::io(path.string() + " is not a file"));
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > kOpenFileLimit) return std::unexpected(too_large());

  TextBytesDecoder decoder;
  decoder.expect_bytes(size);
  std::vector<char> block(kTextBlockBytes);
  uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(file_error("read", path, errno));
    }
    if (n == 0) break;
    // A file that grew past the limit while it was read is refused as one
    // that was too large from the start.
    total += static_cast<uint64_t>(n);
    if (total > kOpenFileLimit) return std::unexpected(too_large());
    TRY_OK(decoder.feed({block.data(), static_cast<size_t>(n)}));
  }
  return decoded_result(display_form(path.string()), decoder.finish());
}

// The same steps for a file the page handed over; its size is the one the
// page stated, and the bytes of a file over the limit never came. Each block
// goes as soon as it is decoded.
Result<OpenTextFileResult> open_handed(HandedFile file) {
  if (file.size > kOpenFileLimit) return std::unexpected(too_large());
  if (file.bytes_held() != file.size) return std::unexpected(AppError::io("the picked file arrived incomplete"));
  TextBytesDecoder decoder;
  decoder.expect_bytes(file.size);
  for (; !file.blocks.empty(); file.blocks.pop_front()) TRY_OK(decoder.feed(file.blocks.front()));
  return decoded_result(display_form(file.name), decoder.finish());
}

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
  // A name of its own, not the target's: that may already be as long as a
  // name can be.
  std::string tmp = (target.parent_path() / ".korva-save-XXXXXX").string();
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return std::unexpected(AppError::io(std::string("create ") + tmp + ": " + std::strerror(errno)));
  auto fail = [&](AppError e) -> Status {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(e));
  };
  if (auto w = write_all(fd, bytes); !w) return fail(w.error());
  // For this account's eyes only, like every file the program writes: an
  // invoice or a tax working is nobody else's business.
  if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0)
    return fail(AppError::io(std::string("finish ") + tmp + ": " + std::strerror(errno)));
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return std::unexpected(AppError::io(std::string("close ") + tmp + ": " + std::strerror(errno)));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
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

std::shared_ptr<FileDialogs> installed_file_dialogs() {
  std::lock_guard lock(g_dialogs_mutex);
  return g_dialogs;
}

std::string bare_file_name(std::string_view proposed) {
  std::string kept;
  for (size_t at = 0; at < proposed.size();) {
    size_t length = 1;
    const char32_t c = decode_utf8_at(proposed, at, length);
    const bool dropped = length == 1 ? forbidden_in_name(static_cast<unsigned char>(proposed[at]))
                                     : is_direction_control(c);
    if (!dropped) kept.append(proposed.substr(at, length));
    at += length;
  }
  for (auto at = kept.find(".."); at != std::string::npos; at = kept.find(".."))
    kept.erase(at, 2);
  std::string name = trim_spaces(fitted_name(trim_spaces(kept)));
  return name.empty() || name == "." ? "file" : name;
}

fs::path default_download_dir() {
  if (const char* dir = std::getenv("XDG_DOWNLOAD_DIR"); dir && *dir == '/') return dir;
  const fs::path home = home_dir();
  if (auto dir = user_dirs_download(home)) return *dir;
  return home / "Downloads";
}

// ---- a handed file ----

void HandedFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (blocks.empty() || blocks.back().size() >= kTextBlockBytes) {
      blocks.emplace_back();
      blocks.back().reserve(kTextBlockBytes);
    }
    const size_t take = std::min(bytes.size(), kTextBlockBytes - blocks.back().size());
    blocks.back().append(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
}

uint64_t HandedFile::bytes_held() const {
  uint64_t total = 0;
  for (const auto& block : blocks) total += block.size();
  return total;
}

// ---- browser mode's dialogs ----

BrowserFileDialogs::BrowserFileDialogs(fs::path folder, std::chrono::milliseconds pick_lifetime)
    : folder_(fs::absolute(std::move(folder)).lexically_normal()),
      pick_lifetime_(pick_lifetime),
      sweeper_([this](std::stop_token stop) { drop_stale_picks(stop); }) {}

BrowserFileDialogs::~BrowserFileDialogs() {
  sweeper_.request_stop();
  sweeper_.join();
}

// A pick the page never claimed would hold its bytes (up to 150 MiB) for
// good; it goes when its time is up.
void BrowserFileDialogs::drop_stale_picks(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (!pick_) {
      pick_changed_.wait(lock, stop, [this] { return pick_.has_value(); });
      continue;
    }
    const auto deadline = picked_at_ + pick_lifetime_;
    if (std::chrono::steady_clock::now() >= deadline) {
      pick_.reset();
      continue;
    }
    pick_changed_.wait_until(lock, stop, deadline, [] { return false; });
  }
}

void BrowserFileDialogs::hand_over(HandedFile file) {
  std::optional<HandedFile> replaced;  // its bytes are let go outside the lock
  {
    std::lock_guard lock(mutex_);
    replaced = std::exchange(pick_, std::move(file));
    picked_at_ = std::chrono::steady_clock::now();
  }
  pick_changed_.notify_all();
}

void BrowserFileDialogs::queue_answer(std::string answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

void BrowserFileDialogs::queue_open_answer(std::string answer) {
  std::lock_guard lock(mutex_);
  open_answers_.push_back(std::move(answer));
}

Result<std::optional<OpenChoice>> BrowserFileDialogs::choose_open_file(std::string_view,
                                                                       const std::vector<std::string>&) {
  std::optional<HandedFile> pick;
  std::optional<std::string> answer;
  {
    std::lock_guard lock(mutex_);
    if (!open_answers_.empty()) {
      answer = std::move(open_answers_.front());
      open_answers_.pop_front();
    } else if (pick_) {
      if (std::chrono::steady_clock::now() < picked_at_ + pick_lifetime_) pick = std::move(pick_);
      pick_.reset();
    }
  }
  if (answer == "cancel") return std::optional<OpenChoice>();
  if (answer == "fail") return std::unexpected(AppError::io("the open dialog failed (test answer)"));
  if (answer) return std::optional<OpenChoice>(fs::path(*answer));
  if (!pick) return std::optional<OpenChoice>();
  return std::optional<OpenChoice>(std::move(*pick));
}

Result<std::optional<fs::path>> BrowserFileDialogs::choose_save_path(std::string_view proposed_name, std::string_view,
                                                                    const std::vector<std::string>&) {
  std::optional<std::string> answer;
  {
    std::lock_guard lock(mutex_);
    if (!answers_.empty()) {
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
  }
  if (answer == "cancel") return std::optional<fs::path>();
  if (answer == "fail") return std::unexpected(AppError::io("the save dialog failed (test answer)"));

  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return std::unexpected(AppError::io("create " + folder_.string() + ": " + ec.message()));
  // A name the user typed replaces a file of that name, as a dialog would
  // after asking; a proposed name never overwrites anything.
  if (answer) return std::optional<fs::path>(folder_ / bare_file_name(*answer));

  const std::string name = bare_file_name(proposed_name);
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const fs::path candidate = folder_ / (n == 1 ? name : numbered_name(name, n));
    // Claiming the name with O_EXCL keeps two saves at once apart.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return std::optional<fs::path>(candidate);
    }
    if (errno != EEXIST)
      return std::unexpected(AppError::io("create " + candidate.string() + ": " + std::strerror(errno)));
  }
  return std::unexpected(AppError::io("no free file name for " + name + " in " + folder_.string()));
}

Result<std::optional<OpenTextFileResult>> open_text_file_as(const std::string& filter_name,
                                                            const std::vector<std::string>& filter_extensions) {
  auto dialogs = installed_file_dialogs();
  if (!dialogs) return std::unexpected(AppError::io("no open dialog is available"));
  auto chosen = TRY(dialogs->choose_open_file(filter_name, filter_extensions));
  if (!chosen) return std::optional<OpenTextFileResult>();
  auto opened = std::holds_alternative<fs::path>(*chosen) ? open_on_disk(std::get<fs::path>(*chosen))
                                                          : open_handed(std::get<HandedFile>(std::move(*chosen)));
  if (!opened) return std::unexpected(opened.error());
  return std::optional<OpenTextFileResult>(std::move(*opened));
}

Result<std::optional<std::string>> save_file_as(const std::string& default_name, const std::string& filter_name,
                                                const std::vector<std::string>& filter_extensions,
                                                const std::string& content_base64) {
  auto bytes = base64_decode(content_base64);
  if (!bytes) return std::unexpected(AppError::validation(std::string(kUnpreparedFileText)));
  auto dialogs = installed_file_dialogs();
  if (!dialogs) return std::unexpected(AppError::io("no save dialog is available"));
  auto chosen = TRY(dialogs->choose_save_path(default_name, filter_name, filter_extensions));
  if (!chosen) return std::optional<std::string>();
  TRY_OK(replace_file(*chosen, *bytes));
  return std::optional<std::string>(chosen->string());
}

void register_file_save(Registry& registry) {
  bind_stateless_command(registry, "open_text_file_as", &open_text_file_as);
  bind_stateless_command(registry, "save_file_as", &save_file_as);
}

}  // namespace korva
