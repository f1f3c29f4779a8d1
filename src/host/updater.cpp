/*
 * Asks an update server whether a newer release exists and, on request, downloads that release,
 * verifies its signature and stages it under the data folder. A check turns the server's manifest
 * into a numbered pending entry; a later download names that number and takes its address, version
 * and signature from the entry, not from the page. The package streams into a temporary file and a
 * running hash at once, and gets its final name only after the signature checks pass. The data
 * folder must be set before a download can start. A mutex guards the pending entries and the
 * folder but is not held during transfers, and one cancel flag is shared by the transfers.
 */
#include "host/updater.h"

#include "core/base64.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "codec/json_writer.h"
#include "core/https_client.h"

namespace korva {

namespace fs = std::filesystem;

namespace {

// The update client's failures are the page's texts, not AppError: the page
// shows them only through its own wording.
template <class T>
using Fallible = std::expected<T, std::string>;
// The unexpected value converts to a Fallible of whatever type the caller returns, so one helper
// serves them all.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// What this build asks the server for.
constexpr std::string_view kTarget = "linux";
constexpr std::string_view kArch = "x86_64";

// Header names are compared without regard to case, but the request carries this spelling,
// whatever the page wrote.
constexpr std::string_view kChannelHeader = "X-Korva-Update-Channel";
constexpr size_t kMaxManifestBytes = 1024 * 1024;
constexpr int kMaxRedirects = 5;
// Limits each phase of a transfer, not its total time, which https_get leaves open.
constexpr int kPhaseTimeoutSeconds = 30;
// Progress is reported per this many bytes (and once for the rest), not per
// network read: the page only sums the lengths.
constexpr size_t kProgressStep = 64 * 1024;

// ---- small text helpers ----

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: tolower is undefined for a negative char, which a byte
  // above 0x7F is where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The position moves past the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty, since an empty text is found at every position and the
// loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}


// Lines of a small text, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // The returned views point into the caller's text, which must outlive them. A final line end
  // adds no empty line: "a\nb\n" gives "a" and "b", while "a\n\nb" gives three lines, the middle
  // one empty.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// ---- versions: semantic-version order, so only a newer release is offered ----

struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty for a release
};

// An empty text is not numeric, so the callers need no length check of their own before looking at
// the first digit.
bool is_numeric(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits at dots and checks each identifier: letters, digits and hyphens, none empty, so "rc.1"
// yields "rc" and "1" while "rc..1" and "" fail. Leading zeros are refused only when asked: "01"
// is wrong in a pre-release but allowed in build metadata. On failure `out` may already hold the
// earlier identifiers, so the caller must drop it.
bool valid_identifiers(std::string_view s, bool numeric_no_leading_zero, std::vector<std::string>* out) {
  while (true) {
    size_t dot = s.find('.');
    std::string_view id = s.substr(0, dot);
    if (id.empty()) return false;
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (numeric_no_leading_zero && is_numeric(id) && id.size() > 1 && id[0] == '0') return false;
    if (out) out->emplace_back(id);
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

std::optional<Version> parse_version(std::string_view text) {
  Version v;
  // Build metadata is cut off before the dash is looked for, because it may hold dashes itself: in
  // "1.0.0+a-b" the dash starts no pre-release. It is checked and then dropped, so "1.0.0+a" and
  // "1.0.0+b" compare as equal.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!valid_identifiers(text.substr(plus + 1), false, nullptr)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    if (!valid_identifiers(text.substr(dash + 1), true, &v.pre)) return std::nullopt;
    text = text.substr(0, dash);
  }
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    std::string_view num = text.substr(0, dot);
    if (!is_numeric(num) || (num.size() > 1 && num[0] == '0')) return std::nullopt;
    auto r = std::from_chars(num.data(), num.data() + num.size(), *parts[i]);
    // The digits are already checked, so what fails here is a number too large for 64 bits.
    if (r.ec != std::errc()) return std::nullopt;
    if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  }
  return v;
}

int compare_identifier(const std::string& a, const std::string& b) {
  bool an = is_numeric(a), bn = is_numeric(b);
  if (an && bn) {
    // Numeric identifiers have no leading zeros, as parse_version refuses them, so the longer one
    // is the larger: "9" comes before "10" by length alone. With equal lengths the text order is
    // the number order. Nothing is converted, so no count of digits can overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  }
  if (an != bn) return an ? -1 : 1;  // numeric identifiers sort first
  return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
}

// Returns -1, 0 or 1 as `a` is older than, equal to or newer than `b`.
int compare_versions(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  // With equal numbers a release is newer than its own pre-releases: 2.0.0 comes after 2.0.0-rc.1.
  // Two releases are equal here.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : a.pre.empty() ? 1 : -1;
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
    if (int c = compare_identifier(a.pre[i], b.pre[i])) return c;
  // When the shared identifiers all match, the longer list is newer: 1.0.0-rc comes before
  // 1.0.0-rc.1.
  return a.pre.size() == b.pre.size() ? 0 : a.pre.size() < b.pre.size() ? -1 : 1;
}

// ---- HTTPS transfers ----

// The update server's failures, in the page's words.
std::string failure_text(const HttpsError& e) {
  switch (e.kind) {
    case HttpsFailure::kNotHttps:
      return "Refusing the update address " + e.url + ": only https addresses are allowed";
    case HttpsFailure::kInvalidUrl: return "The update address is not valid: " + e.url;
    case HttpsFailure::kInvalidRedirect: return "The update server sent an invalid redirect";
    case HttpsFailure::kTooManyRedirects: return "The update server redirected too many times";
    case HttpsFailure::kCertificate:
      return "Could not reach the update server: its certificate could not be verified";
    case HttpsFailure::kTrustStore:
      return "Could not reach the update server: the trusted certificates could not be loaded";
    case HttpsFailure::kConnectTimeout: return "Could not reach the update server: the connection timed out";
    case HttpsFailure::kCancelled: return "The update transfer was stopped because KORVA ERP is closing";
    // The remaining kinds show the client's own detail. A stop by a callback does not get this far
    // from https_get, which returns the callback's text instead.
    default: return "Could not reach the update server: " + e.detail;
  }
}

// The callbacks and the error text of one transfer. A callback that returns false must set
// `failure` first, because https_get hands that text on as the reason; left unset, the page would
// get an empty message.
struct Transfer {
  // Called with the final (non-redirect) response; false (with `failure`
  // set) stops the transfer.
  std::function<bool(int status, const HttpsHeaders&)> on_response;
  std::function<bool(const char*, size_t)> on_data;
  std::string failure;
};

// GET over verified TLS, following up to kMaxRedirects redirects to any
// https address (a package may live on a download host), no overall
// deadline: a package download may take long, each phase may not.
Fallible<void> https_get(const std::string& url, const HttpsHeaders& headers, const std::string& ca_file,
                         const std::atomic<bool>& cancelled, Transfer& t) {
  HttpsOptions options;
  // No overall deadline, so a large package on a slow line can finish; the phase timeout and the
  // cancel flag are what end a stalled or unwanted transfer.
  options.deadline = std::nullopt;
  options.phase_timeout = std::chrono::seconds(kPhaseTimeoutSeconds);
  options.redirects = RedirectPolicy::kAnyHttps;
  options.max_redirects = kMaxRedirects;
  options.cancelled = &cancelled;
  HttpsClient client(options);
  if (!ca_file.empty()) client.trust_only_file(ca_file);
  HttpsStream s{t.on_response, t.on_data};
  auto r = client.stream({.method = "GET", .url = url, .headers = headers}, s);
  if (!r) {
    if (r.error().kind == HttpsFailure::kStoppedByCaller) return fail(t.failure);
    return fail(failure_text(r.error()));
  }
  return {};
}

// Returns the first header of that name, compared without case. A missing header and an empty one
// both give an empty text.
std::string header_value(const HttpsHeaders& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (lower(n) == lower(name)) return v;
  return {};
}

// ---- minisign-style signatures ----

constexpr size_t kKeyIdBytes = 8;

// The id only tells which key made a signature; the 32 key bytes are what verifies it.
struct PublicKey {
  std::array<uint8_t, kKeyIdBytes> key_id{};
  std::array<uint8_t, 32> key{};
};

// Two signatures in one: `signature` covers the package or its hash, `global_signature` covers
// `signature` followed by the trusted comment.
struct Signature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
  std::array<uint8_t, kKeyIdBytes> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};
};

// The setting is base64 around a whole key text, whose second line is base64 again. That line must
// decode to exactly 42 bytes: the letters "Ed", 8 bytes of key id and 32 of key. Each failure
// gives the same message.
Fallible<PublicKey> parse_public_key(const std::string& config) {
  const std::string bad = "The configured update key is not valid, so no update signature can be checked";
  auto text = base64_decode(config);
  if (!text) return fail(bad);
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) return fail(bad);
  auto raw = base64_decode(lines[1]);
  if (!raw || raw->size() != 2 + kKeyIdBytes + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return fail(bad);
  PublicKey key;
  std::copy_n(raw->begin() + 2, kKeyIdBytes, key.key_id.begin());
  std::copy_n(raw->begin() + 2 + kKeyIdBytes, 32, key.key.begin());
  return key;
}

// The manifest's value is base64 around a text of at least four lines: untrusted comment,
// signature, trusted comment, global signature. The second decodes to 74 bytes (two letters, 8 of
// key id, 64 of signature), the fourth to 64. Only the form is checked here; verify_signature does
// the rest.
Fallible<Signature> parse_signature(const std::string& manifest_value) {
  const std::string bad = "The update signature is malformed";
  auto text = base64_decode(manifest_value);
  if (!text) return fail(bad);
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    return fail(bad);
  auto raw = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!raw || raw->size() != 2 + kKeyIdBytes + 64 || !global || global->size() != 64) return fail(bad);
  Signature sig;
  if ((*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D')) return fail(bad);
  // "Ed" means the signature covers the package itself, "ED" its hash; this decides at the end of
  // the download which of the two is verified.
  sig.prehashed = (*raw)[1] == 'D';
  std::copy_n(raw->begin() + 2, kKeyIdBytes, sig.key_id.begin());
  std::copy_n(raw->begin() + 2 + kKeyIdBytes, 64, sig.signature.begin());
  // The comment is kept without its prefix, since the global signature covers only the text after
  // it. It is copied into a string because the line is a view into `text`, which ends with this
  // function.
  sig.trusted_comment = lines[2].substr(kTrusted.size());
  std::copy(global->begin(), global->end(), sig.global_signature.begin());
  return sig;
}

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// No digest is named because Ed25519 does its own hashing and takes the message in one call. A
// failure inside OpenSSL also gives false, so a caller sees it as a signature that does not match.
bool ed25519_verify(const PublicKey& key, std::span<const uint8_t> signature, std::span<const uint8_t> message) {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  return pkey && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

// The file's signature, then the global signature that binds the trusted
// comment to it. `message` is the file itself or its BLAKE2b-512 hash.
Fallible<void> verify_signature(const PublicKey& key, const Signature& sig, std::span<const uint8_t> message) {
  if (!ed25519_verify(key, sig.signature, message))
    return fail("The update signature does not match the downloaded package");
  // The signed bytes are the 64 of the first signature followed directly by the comment's text.
  // Another order, or a line end left on the comment, would make the check fail.
  std::vector<uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (!ed25519_verify(key, sig.global_signature, global))
    return fail("The update signature's trusted comment does not verify");
  return {};
}

// ---- staging ----

std::string errno_text() { return std::strerror(errno); }

// <data>/updates, owner-only. An existing entry must be a real folder.
Fallible<fs::path> ensure_staging_dir(const fs::path& data_dir) {
  fs::path dir = data_dir / "updates";
  // A folder left by an earlier run is fine; its type and mode are checked below, as mkdir sets
  // the mode only on a folder it creates.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("Could not create the update folder " + dir.string() + ": " + errno_text());
  // lstat, not stat: a symbolic link named "updates" is refused even when it points to a folder.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail("The update folder " + dir.string() + " is not a folder");
  if (::chmod(dir.c_str(), 0700) != 0) return fail("Could not protect the update folder " + dir.string());
  return dir;
}

// The staged file's name: the package's own bare file name when it is plain,
// else one made from the version. Never a path from outside.
std::string staged_name(const HttpsUrl& url, const std::string& version) {
  // The query is cut off before the last slash is looked for, since it may hold slashes too:
  // "/dl/korva-2.1.0.bin?from=a/b" gives "korva-2.1.0.bin". An address that ends in a slash gives
  // an empty name and so the fallback. The version in that fallback has been through
  // parse_version, so it holds no slash.
  std::string_view path = url.target;
  path = path.substr(0, path.find('?'));
  std::string_view name = path.substr(path.rfind('/') + 1);
  // Refusing a leading dot rules out ".." and hidden names, and keeps a package from taking a name
  // like those of the temporary downloads.
  bool plain = !name.empty() && name.size() <= 128 && name[0] != '.' &&
               std::all_of(name.begin(), name.end(), [](char c) {
                 return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
               });
  return plain ? std::string(name) : "korva-erp-" + version + ".update";
}

// A download in progress: a private temporary file that is removed unless
// it was moved into place.
class PartFile {
 public:
  // Not copyable: a second owner would close the descriptor and remove the file a second time.
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  // Runs on every way out of a download, so a failed transfer or a signature that does not match
  // leaves no file behind.
  ~PartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  static Fallible<std::unique_ptr<PartFile>> create(const fs::path& dir) {
    // mkostemp writes the name it chose over the X's, so the text must be writable, and afterwards
    // it is the path the object keeps. The file lies in the folder of its final name, which lets
    // move_to work by a plain rename.
    std::string templ = (dir / ".download-XXXXXX").string();
    int fd = ::mkostemp(templ.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return fail("Could not save the update: " + errno_text());
    return std::unique_ptr<PartFile>(new PartFile(fd, templ));
  }
  // A write may take only part of the data, so it goes on until all is stored, and repeats a call
  // that a signal interrupted. On false, errno still tells the cause, and the download's callback
  // reads it.
  bool write(const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  // Must follow the last write and come before move_to: the data is flushed to disk first, so the
  // final name does not appear on contents that are still only in memory. Once closed, fd_ is -1
  // and the destructor does not close it again.
  Fallible<void> finish() {
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
      fd_ = -1;
      return fail("Could not save the update: " + errno_text());
    }
    fd_ = -1;
    return {};
  }
  // Opens the file anew by its path, because finish() has closed the descriptor. The whole package
  // is held in memory, which only a signature over the file itself needs. A file that ends before
  // its reported size is an error, not a short result.
  Fallible<std::vector<uint8_t>> read_all() const {
    std::error_code ec;
    auto size = fs::file_size(path_, ec);
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (ec || fd < 0) return fail("Could not read the downloaded update: " + errno_text());
    std::vector<uint8_t> data(size);
    size_t got = 0;
    while (got < size) {
      ssize_t n = ::read(fd, data.data() + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got != size) return fail("Could not read the downloaded update");
    return data;
  }
  Fallible<void> move_to(const fs::path& dest) {
    if (::rename(path_.c_str(), dest.c_str()) != 0) return fail("Could not stage the update: " + errno_text());
    // Set only after the rename worked; until then the destructor still removes the temporary
    // file. A file already at `dest` is replaced.
    kept_ = true;
    return {};
  }

 private:
  PartFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
  bool kept_ = false;
};

// One message on the page's progress channel: {"event":..., "data":{key: n}}
// or, without a key, just {"event":...}.
std::string channel_message(std::string_view event, std::string_view key = {}, std::optional<uint64_t> n = {}) {
  JsonWriter w;
  w.begin_object();
  w.key("event");
  w.string(event);
  if (!key.empty()) {
    w.key("data");
    w.begin_object();
    w.key(key);
    // A key without a number is sent as null, so the page can tell an unknown package size from a
    // size of 0.
    n ? w.unsigned_integer(*n) : w.null();
    w.end_object();
  }
  w.end_object();
  return w.take();
}

// The one header the page may pass on: the update channel.
Fallible<HttpsHeaders> forwarded_headers(const nlohmann::json& args) {
  HttpsHeaders out;
  // No headers, or null, is a valid request and gives an empty list.
  if (!args.is_object() || !args.contains("headers") || args.at("headers").is_null()) return out;
  const auto& list = args.at("headers");
  const std::string bad = "headers must be a list of [name, value] pairs";
  if (!list.is_array()) return fail(bad);
  for (const auto& pair : list) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return fail(bad);
    // Other headers are skipped without an error, and so is a second channel header: the first one
    // counts. A malformed pair fails the call even when its name would have been skipped.
    if (lower(pair[0].get<std::string>()) != lower(kChannelHeader) || !out.empty()) continue;
    std::string value = pair[1].get<std::string>();
    // Control characters are refused, among them carriage return and line feed, which would end
    // the header line and let a value add lines of its own to the request.
    for (unsigned char c : value)
      if (c < 0x20 || c == 0x7F) return fail("The update channel header is not valid");
    out.emplace_back(std::string(kChannelHeader), value);
  }
  return out;
}

// Missing and null both mean absent. `wrong_type` is only ever set, never cleared, so check() can
// read all its fields and test the flag once.
std::optional<std::string> optional_text(const nlohmann::ordered_json& obj, const char* key, bool& wrong_type) {
  if (!obj.contains(key) || obj.at(key).is_null()) return std::nullopt;
  if (!obj.at(key).is_string()) {
    wrong_type = true;
    return std::nullopt;
  }
  return obj.at(key).get<std::string>();
}

}  // namespace

UpdaterSettings updater_settings_from(const AppContext& ctx) {
  UpdaterSettings s{ctx.updater.endpoint, ctx.updater.pubkey, {}};
  // A variable that is set but empty changes nothing; the value from the context stays.
  if (const char* v = std::getenv("KORVA_UPDATE_ENDPOINT"); v && *v) s.endpoint = v;
  if (const char* v = std::getenv("KORVA_UPDATE_PUBKEY"); v && *v) s.pubkey = v;
  if (const char* v = std::getenv("KORVA_UPDATE_CA_FILE"); v && *v) s.ca_file = v;
  return s;
}

Updater::Updater(UpdaterSettings settings, std::string current_version, EventHub& events)
    : settings_(std::move(settings)), current_version_(std::move(current_version)), events_(events) {}

void Updater::set_data_dir(const fs::path& data_dir) {
  std::lock_guard lock(mutex_);
  // Holds the data folder itself; ensure_staging_dir adds "updates" to it. Until it is set,
  // download_and_install refuses to start.
  staging_dir_ = data_dir;
}

// Takes no lock, as the flag is atomic: a running transfer reads it through the pointer https_get
// gave the client.
void Updater::cancel() { cancelled_ = true; }

// Replies with JSON null when there is nothing to offer, and otherwise with the release's details
// and the `rid` that download_and_install needs. The running version is parsed before the request,
// so an unusable one fails without any traffic.
Reply Updater::check(const nlohmann::json& args) {
  auto headers = forwarded_headers(args);
  if (!headers) return Reply::failure(headers.error());
  auto current = parse_version(current_version_);
  if (!current) return Reply::failure("The running version " + current_version_ + " is not a valid version");

  std::string url = settings_.endpoint;
  replace_all(url, "{{target}}", kTarget);
  replace_all(url, "{{arch}}", kArch);
  replace_all(url, "{{current_version}}", current_version_);
  headers->emplace_back("Accept", "application/json");
  // Asks for an uncompressed body, since the bytes go to the JSON parser as they arrive.
  headers->emplace_back("Accept-Encoding", "identity");

  int status = 0;
  std::string body;
  Transfer t;
  t.on_response = [&](int res_status, const HttpsHeaders&) {
    status = res_status;
    // 200 carries a manifest and 204 means no update. Any other status stops the transfer before
    // its body is read.
    if (status == 200 || status == 204) return true;
    t.failure = "Could not check for updates: the update server answered HTTP " + std::to_string(status);
    return false;
  };
  t.on_data = [&](const char* data, size_t size) {
    // Tested before the bytes are added, so `body` does not grow past the limit, whatever length
    // the server announced.
    if (body.size() + size > kMaxManifestBytes) {
      t.failure = "Could not check for updates: the update manifest is too large";
      return false;
    }
    body.append(data, size);
    return true;
  };
  if (auto r = https_get(url, *headers, settings_.ca_file, cancelled_, t); !r) return Reply::failure(r.error());
  if (status == 204) return Reply::success("null");

  // Parsing without exceptions: bad JSON comes back as a discarded value. The ordered type keeps
  // the manifest's key order for "rawJson" below.
  auto manifest = nlohmann::ordered_json::parse(body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object())
    return Reply::failure("Could not check for updates: the update manifest is not a JSON object");
  bool wrong_type = false;
  auto version_text = optional_text(manifest, "version", wrong_type);
  auto package_url = optional_text(manifest, "url", wrong_type);
  auto signature = optional_text(manifest, "signature", wrong_type);
  auto notes = optional_text(manifest, "notes", wrong_type);
  auto date = optional_text(manifest, "pub_date", wrong_type);
  if (wrong_type || !version_text || !package_url || !signature)
    return Reply::failure("Could not check for updates: the update manifest needs version, url and signature texts");
  // One leading "v" is dropped, so "v2.1.0" is offered, stored and shown as "2.1.0".
  std::string version = version_text->starts_with('v') ? version_text->substr(1) : *version_text;
  auto offered = parse_version(version);
  if (!offered) return Reply::failure("Could not check for updates: the update manifest's version is not valid");
  // Same or older: nothing to offer, so no downgrade can be pushed.
  if (compare_versions(*offered, *current) <= 0) return Reply::success("null");

  int64_t rid = 0;
  {
    // Held only for the map and the counter, after the network work is done. The address and
    // signature stay on this side, so the page can only pick an offer by its number.
    std::lock_guard lock(mutex_);
    rid = next_rid_++;
    pending_[rid] = {version, *package_url, *signature};
  }
  JsonWriter w;
  w.begin_object();
  w.key("rid");
  w.integer(rid);
  w.key("currentVersion");
  w.string(current_version_);
  w.key("version");
  w.string(version);
  w.key("date");
  date ? w.string(*date) : w.null();
  w.key("body");
  notes ? w.string(*notes) : w.null();
  w.key("rawJson");
  w.raw(manifest.dump());
  w.end_object();
  return Reply::success(w.take());
}

// Fetches, verifies and stages the package of an earlier check, and reports to the page's channel
// on the way. The work ends with the file under <data>/updates; nothing is started from here.
Reply Updater::download_and_install(const nlohmann::json& args) {
  if (!args.is_object() || !args.contains("rid") || !args.at("rid").is_number_integer())
    return Reply::failure("rid is required");
  if (!args.contains("onEvent") || !args.at("onEvent").is_number_integer())
    return Reply::failure("onEvent must be a channel id");
  const int64_t rid = args.at("rid").get<int64_t>();
  const int64_t channel = args.at("onEvent").get<int64_t>();

  Pending update;
  fs::path data_dir;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(rid);
    if (it == pending_.end()) return Reply::failure("The update was not found; check for updates again");
    if (!staging_dir_) return Reply::failure("The data folder is not ready for updates yet");
    // Copied so that the lock can go before the download, which may take long. The entry stays in
    // the map, so a failed download can be tried again with the same `rid`.
    update = it->second;
    data_dir = *staging_dir_;
  }

  // A function of its own so that each step can leave early with an error text, which is turned
  // into a Reply in one place below. Leaving early also destroys `part` and with it the temporary
  // file.
  auto run = [&]() -> Fallible<void> {
    // Everything the signature check needs is read before any byte is fetched.
    PublicKey key = TRY(parse_public_key(settings_.pubkey));
    Signature sig = TRY(parse_signature(update.signature));
    // The id is no proof, but comparing it first gives a clearer message and spares a download
    // that could not verify.
    if (sig.key_id != key.key_id)
      return fail("The update signature was made with a different key than the one this program trusts");
    auto parsed = parse_https_url(update.url);
    if (!parsed) return fail(failure_text(parsed.error()));
    const HttpsUrl& url = *parsed;
    fs::path dir = TRY(ensure_staging_dir(data_dir));
    auto part = TRY(PartFile::create(dir));

    // The hash is fed as the data arrives, so a prehashed signature can be checked without reading
    // the file again.
    MdCtx hash(EVP_MD_CTX_new());
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_blake2b512(), nullptr) != 1)
      return fail("Could not prepare the update signature check");
    std::optional<uint64_t> length;
    uint64_t received = 0;
    size_t unreported = 0;
    // Sends the bytes since the last report, not the total. For 150,000 bytes arriving in pieces
    // of 16,384 the page gets 65,536, then 65,536, and after the transfer the remaining 18,928.
    auto report = [&] {
      events_.send_to_channel(channel, channel_message("Progress", "chunkLength", unreported));
      unreported = 0;
    };

    Transfer t;
    t.on_response = [&](int res_status, const HttpsHeaders& res_headers) {
      if (res_status != 200) {
        t.failure = "The update download failed: the server answered HTTP " + std::to_string(res_status);
        return false;
      }
      const std::string len = header_value(res_headers, "Content-Length");
      uint64_t n = 0;
      // The length counts only when the number reaches the end of the text: "12 kB" is ignored.
      // Without a length the page is told null and the completeness check after the transfer is
      // skipped.
      if (!len.empty() && std::from_chars(len.data(), len.data() + len.size(), n).ptr == len.data() + len.size())
        length = n;
      events_.send_to_channel(channel, channel_message("Started", "contentLength", length));
      return true;
    };
    t.on_data = [&](const char* data, size_t size) {
      if (!part->write(data, size)) {
        t.failure = "Could not save the update: " + errno_text();
        return false;
      }
      EVP_DigestUpdate(hash.get(), data, size);
      received += size;
      unreported += size;
      if (unreported >= kProgressStep) report();
      return true;
    };
    // "identity" keeps the body as the package's own bytes, which are what the signature covers
    // and what Content-Length is compared with.
    HttpsHeaders headers{{"Accept", "application/octet-stream"}, {"Accept-Encoding", "identity"}};
    TRY_OK(https_get(update.url, headers, settings_.ca_file, cancelled_, t));
    if (unreported > 0) report();
    if (length && received != *length) return fail("The update download was incomplete");
    TRY_OK(part->finish());

    std::array<uint8_t, 64> digest{};
    unsigned int digest_len = 0;
    if (EVP_DigestFinal_ex(hash.get(), digest.data(), &digest_len) != 1 || digest_len != digest.size())
      return fail("Could not compute the update signature hash");
    // The digest stands in for the file only when the signature says so; otherwise the package is
    // read back whole, which is why finish() comes first.
    if (sig.prehashed) {
      TRY_OK(verify_signature(key, sig, digest));
    } else {
      auto whole = TRY(part->read_all());
      TRY_OK(verify_signature(key, sig, whole));
    }
    // Reached only after both signatures verified, so a package that failed does not get the final
    // name. "Finished" follows the move, when the file is in place.
    TRY_OK(part->move_to(dir / staged_name(url, update.version)));
    events_.send_to_channel(channel, channel_message("Finished"));
    return {};
  };
  if (auto r = run(); !r) return Reply::failure(r.error());
  return Reply::success("null");
}

}  // namespace korva
