// The one error type of every command and of the start-up steps.
//
// What the user sees is `message()`: the fixed text of the variant for Db, Io
// and Path (their detail is kept only for debugging and never crosses the
// bridge), the rule's own text for NotFound and Validation.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace korva {

enum class AppErrorKind { Db, Io, NotFound, Validation, Path, AmbiguousProviderResponse };

// A database failure that the user can mend and must be told about plainly.
enum class StorageProblem { None, DiskFull, ReadOnly };

class AppError {
 public:
  static AppError db(std::string detail) { return {AppErrorKind::Db, std::move(detail)}; }
  // A Db error the database library reported with its extended result code,
  // so a caller can tell a refused constraint from any other failure.
  static AppError db_with_code(std::string detail, int sqlite_code) {
    AppError e{AppErrorKind::Db, std::move(detail)};
    e.sqlite_code_ = sqlite_code;
    return e;
  }
  // The database layer's "single-row query found no row": still a Db error for
  // the user, but callers that treat a missing row as absent can tell it apart.
  static AppError db_no_rows() {
    AppError e{AppErrorKind::Db, "query returned no rows"};
    e.no_rows_ = true;
    return e;
  }
  static AppError io(std::string detail) { return {AppErrorKind::Io, std::move(detail)}; }
  static AppError not_found(std::string message) { return {AppErrorKind::NotFound, std::move(message)}; }
  static AppError validation(std::string message) { return {AppErrorKind::Validation, std::move(message)}; }
  // A refused grant: a Validation error for the user, which a caller with a
  // fallback grant can tell apart from every other refusal.
  static AppError permission_denied(std::string message) {
    AppError e{AppErrorKind::Validation, std::move(message)};
    e.permission_denied_ = true;
    return e;
  }
  static AppError path(std::string detail) { return {AppErrorKind::Path, std::move(detail)}; }
  static AppError ambiguous_provider_response(std::string detail) {
    return {AppErrorKind::AmbiguousProviderResponse, std::move(detail)};
  }

  AppErrorKind kind() const { return kind_; }
  // The display text: what a failed command answers.
  std::string message() const;
  // "Validation(\"...\")" and the like, for tests and debugging.
  std::string debug() const;
  // The underlying error's text for Db, Io and Path; empty for the others.
  const std::string& source() const;
  // The message text a NotFound/Validation/AmbiguousProviderResponse carries.
  const std::string& text() const { return text_; }
  bool is_no_rows() const { return no_rows_; }
  bool is_permission_denied() const { return permission_denied_; }
  StorageProblem storage_problem() const { return storage_problem_; }
  AppError&& with_storage_problem(StorageProblem problem) && {
    storage_problem_ = problem;
    return std::move(*this);
  }
  // The database library's extended result code; 0 when there is none.
  int sqlite_code() const { return sqlite_code_; }

  bool operator==(const AppError&) const = default;

 private:
  AppError(AppErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  AppErrorKind kind_;
  std::string text_;
  bool no_rows_ = false;
  bool permission_denied_ = false;
  StorageProblem storage_problem_ = StorageProblem::None;
  int sqlite_code_ = 0;
};

template <class T>
using Result = std::expected<T, AppError>;
using Status = std::expected<void, AppError>;

inline std::unexpected<AppError> validation_error(std::string message) {
  return std::unexpected(AppError::validation(std::move(message)));
}
inline std::unexpected<AppError> not_found_error(std::string message) {
  return std::unexpected(AppError::not_found(std::move(message)));
}
inline std::unexpected<AppError> db_error(std::string detail) {
  return std::unexpected(AppError::db(std::move(detail)));
}
inline std::unexpected<AppError> io_error(std::string detail) {
  return std::unexpected(AppError::io(std::move(detail)));
}

}  // namespace korva

// Propagate a failed Result<T> from the enclosing function, else yield its value.
#define TRY(expr)                                                   \
  ({                                                                \
    auto&& korva_try_result_ = (expr);                              \
    if (!korva_try_result_) return std::unexpected(std::move(korva_try_result_).error()); \
    std::move(*korva_try_result_);                                  \
  })

// Propagate a failed Status (Result<void>) from the enclosing function.
#define TRY_OK(expr)                                                \
  do {                                                              \
    auto&& korva_try_status_ = (expr);                              \
    if (!korva_try_status_) return std::unexpected(std::move(korva_try_status_).error()); \
  } while (0)
