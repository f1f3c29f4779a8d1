#include "commands/companies/company_images.h"
#include "commands/companies/register.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "dispatch/command_binding.h"
#include "auth/access.h"
#include "auth/company_gate.h"
#include "core/base64.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "auth/audit_log.h"
#include "db/after_commit.h"

namespace korva {

namespace {

namespace fs = std::filesystem;

// The statements of one image kind. The two kinds are the only ways into
// these columns.
struct ImageColumn {
  std::string_view kind;
  std::string_view select_sql;
  std::string_view set_sql;
  std::string_view clear_sql;
};

constexpr ImageColumn kLogo{"logo", "SELECT logo_asset FROM companies WHERE id = ?1",
                            "UPDATE companies SET logo_asset = ?1, updated_at = ?2 WHERE id = ?3",
                            "UPDATE companies SET logo_asset = NULL, updated_at = ?1 WHERE id = ?2"};
constexpr ImageColumn kSignature{"signature", "SELECT signature_asset FROM companies WHERE id = ?1",
                                 "UPDATE companies SET signature_asset = ?1, updated_at = ?2 WHERE id = ?3",
                                 "UPDATE companies SET signature_asset = NULL, updated_at = ?1 WHERE id = ?2"};

Result<const ImageColumn*> image_column(std::string_view kind) {
  if (kind == kLogo.kind) return &kLogo;
  if (kind == kSignature.kind) return &kSignature;
  return validation_error("Invalid image kind");
}

enum class ImageFormat { Png, Jpeg, Webp };

// By the first bytes, trying PNG, then JPEG, then WebP.
std::optional<ImageFormat> detect_format(const std::vector<unsigned char>& b) {
  static constexpr unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), b.begin())) return ImageFormat::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageFormat::Jpeg;
  if (b.size() >= 12 && std::string_view(reinterpret_cast<const char*>(b.data()), 4) == "RIFF" &&
      std::string_view(reinterpret_cast<const char*>(b.data() + 8), 4) == "WEBP")
    return ImageFormat::Webp;
  return std::nullopt;
}

bool extension_matches(ImageFormat format, std::string_view ext) {
  switch (format) {
    case ImageFormat::Png:
      return ext == "png";
    case ImageFormat::Jpeg:
      return ext == "jpg" || ext == "jpeg";
    case ImageFormat::Webp:
      return ext == "webp";
  }
  return false;
}

Result<std::string> normalize_extension(std::string_view extension) {
  std::string ext(trim_unicode_space(extension));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "webp")
    return validation_error("Only PNG, JPEG, or WebP images are allowed");
  return ext;
}

// The image checks, before anything is read from the database.
Result<std::vector<unsigned char>> checked_content(std::string_view file_base64, std::string_view ext) {
  auto bytes = base64_decode(file_base64);
  if (!bytes) return validation_error("Could not decode uploaded image");
  if (bytes->empty()) return validation_error("Uploaded image is empty");
  if (bytes->size() > kMaxCompanyImageBytes) return validation_error("Image must be 2 MB or smaller");
  const auto format = detect_format(*bytes);
  if (!format) return validation_error("File does not look like a valid PNG/JPEG/WebP image");
  if (!extension_matches(*format, ext)) return validation_error("Image content does not match its file extension");
  return std::move(*bytes);
}

// Only canonical ids ever become file names; the gate has found the company.
Status check_file_name_id(std::string_view company_id) {
  if (!is_canonical_uuid(company_id)) return std::unexpected(company_not_found(company_id));
  return {};
}

Result<std::optional<std::string>> stored_name(const db::Connection& master, const ImageColumn& column,
                                               std::string_view company_id) {
  auto name = master.query_one(column.select_sql, {company_id}, [](const db::Row& r) { return r.opt_text(0); });
  if (!name && name.error().is_no_rows()) return std::unexpected(company_not_found(company_id));
  return name;
}

// A stored name as a file of the assets folder: a bare name that, once
// resolved (links included), is still directly inside the folder.
std::optional<fs::path> asset_file(const AppPaths& paths, std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != name.npos)
    return std::nullopt;
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(paths.company_assets_dir, ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::weakly_canonical(dir / fs::path(std::string(name)), ec);
  if (ec || file.parent_path() != dir) return std::nullopt;
  return file;
}

// Deletes a previous image file, but only one this feature named. A failure
// to delete leaves the file; it is no longer referenced.
void delete_old_image(const AppPaths& paths, std::string_view company_id, const ImageColumn& column,
                      std::string_view old_name) {
  const std::string prefix = std::string(company_id) + "_" + std::string(column.kind) + ".";
  if (!old_name.starts_with(prefix)) return;
  if (auto file = asset_file(paths, old_name)) {
    std::error_code ec;
    fs::remove(*file, ec);
  }
}

// A file written beside its final name and removed unless it was moved there.
class StagedFile {
 public:
  explicit StagedFile(fs::path path) : path_(std::move(path)) {}
  ~StagedFile() {
    std::error_code ec;
    if (!moved_) fs::remove(path_, ec);
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  Status write(const std::vector<unsigned char>& bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return io_error("could not write " + path_.string());
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    return {};
  }
  Status move_to(const fs::path& target) {
    std::error_code ec;
    fs::rename(path_, target, ec);
    if (ec) return io_error("could not move " + path_.string() + ": " + ec.message());
    moved_ = true;
    return {};
  }

 private:
  fs::path path_;
  bool moved_ = false;
};

std::optional<std::vector<unsigned char>> read_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::vector<unsigned char>> read_company_asset(const AppPaths& paths, std::string_view name) {
  const auto file = asset_file(paths, name);
  if (!file) return std::nullopt;
  return read_file(*file);
}

namespace {

// The kind, the extension and the content are checked before the gate, so a
// bad file says so whoever asks.
Status check_upload(const std::string& kind, const std::string& file_base64, const std::string& extension) {
  TRY(image_column(kind));
  const std::string ext = TRY(normalize_extension(extension));
  TRY(checked_content(file_base64, ext));
  return {};
}

Status check_kind(const std::string& kind) {
  TRY(image_column(kind));
  return {};
}

// A new image file that has taken its place stays only if the row naming it
// is committed: the work queued after the commit keeps it, and a rolled-back
// transaction (a failed commit included) drops that work, and the file with it.
class PlacedImage {
 public:
  PlacedImage(const AppPaths& paths, std::string company_id, const ImageColumn& column, std::string name)
      : paths_(paths), company_id_(std::move(company_id)), column_(column), name_(std::move(name)) {}
  ~PlacedImage() {
    if (!kept_) delete_old_image(paths_, company_id_, column_, name_);
  }
  PlacedImage(const PlacedImage&) = delete;
  PlacedImage& operator=(const PlacedImage&) = delete;
  void keep() { kept_ = true; }

 private:
  AppPaths paths_;
  std::string company_id_;
  const ImageColumn& column_;
  std::string name_;
  bool kept_ = false;
};

Result<Company> upload_company_image(AppState& state, const db::Connection& m, std::string_view company_id,
                                     const std::string& kind, const std::string& file_base64,
                                     const std::string& extension) {
  TRY_OK(check_file_name_id(company_id));
  const ImageColumn& column = *TRY(image_column(kind));
  const std::string ext = TRY(normalize_extension(extension));
  const auto bytes = TRY(checked_content(file_base64, ext));
  const std::string name = std::string(company_id) + "_" + std::string(column.kind) + "." + ext;
  const std::optional<std::string> previous = TRY(stored_name(m, column, company_id));

  const auto target = asset_file(state.paths, name);
  if (!target) return io_error("the company assets folder cannot hold " + name);
  StagedFile staged(fs::path(target->string() + ".upload"));
  TRY_OK(staged.write(bytes));

  TRY(m.execute(column.set_sql, {name, now_rfc3339(), company_id}));
  TRY_OK(write_audit_log(m, company_id, "COMPANY", company_id, "SETTINGS_UPDATED",
                         std::string(column.kind) + " image updated"));
  Company updated = TRY(load_company(m, company_id));
  // The file takes its place only once every write has succeeded; the
  // commit is the last step that can fail. A file of the same name was the
  // old image, overwritten: the row names it either way.
  TRY_OK(staged.move_to(*target));
  std::shared_ptr<PlacedImage> placed;
  if (previous != name) placed = std::make_shared<PlacedImage>(state.paths, std::string(company_id), column, name);
  // The old file goes only once the row no longer names it.
  db::after_commit(m, [placed, previous, name, paths = state.paths, id = std::string(company_id), &column] {
    if (placed) placed->keep();
    if (previous && *previous != name) delete_old_image(paths, id, column, *previous);
  });
  return updated;
}

// The file is read under the master's lock: the row and the file it names
// are read as one.
Result<std::optional<std::string>> get_company_image(AppState& state, const db::Connection& m,
                                                     std::string_view company_id, const std::string& kind) {
  TRY_OK(check_file_name_id(company_id));
  const ImageColumn& column = *TRY(image_column(kind));
  const auto name = TRY(stored_name(m, column, company_id));
  if (!name) return std::nullopt;
  const auto bytes = read_company_asset(state.paths, *name);
  if (!bytes) return std::nullopt;  // a missing or unreadable file shows as no image
  return base64_encode(*bytes);
}

Result<Company> remove_company_image(AppState& state, const db::Connection& m, std::string_view company_id,
                                     const std::string& kind) {
  TRY_OK(check_file_name_id(company_id));
  const ImageColumn& column = *TRY(image_column(kind));
  const std::optional<std::string> previous = TRY(stored_name(m, column, company_id));
  TRY(m.execute(column.clear_sql, {now_rfc3339(), company_id}));
  TRY_OK(write_audit_log(m, company_id, "COMPANY", company_id, "SETTINGS_UPDATED",
                         std::string(column.kind) + " image removed"));
  // The old file goes only once the row no longer names it.
  if (previous)
    db::after_commit(m, [paths = state.paths, id = std::string(company_id), &column, old = *previous] {
      delete_old_image(paths, id, column, old);
    });
  return load_company(m, company_id);
}

}  // namespace

// The rows live on the master file (a company registered whether active or
// not); the files move after the commit through db::after_commit.
void register_company_images(Registry& registry) {
  constexpr Grant kChange{Module::CompanySettings, Action::Edit};
  bind_company_command(registry, "upload_company_image", &upload_company_image,
                       {.grant = kChange, .writes = true, .master_file = true, .check_args = &check_upload});
  bind_company_command(registry, "get_company_image", &get_company_image,
                       {.master_file = true, .check_args = &check_kind});
  bind_company_command(registry, "remove_company_image", &remove_company_image,
                       {.grant = kChange, .writes = true, .master_file = true, .check_args = &check_kind});
}

}  // namespace korva
