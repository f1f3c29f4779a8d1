/*
 * Turns an error's kind and stored text into the strings a caller can show. message() swaps the
 * text of Db, Io and Path for fixed sentences, while debug() includes it for each kind and
 * source() hands it out for those three alone. A storage problem attached to a Db or Io error
 * overrides the fixed sentence in message().
 */
#include "core/app_error.h"

namespace korva {

std::string AppError::message() const {
  // A full disk or a read-only folder says so, whether a database or a
  // plain file met it.
  if (kind_ == AppErrorKind::Db || kind_ == AppErrorKind::Io) {
    if (storage_problem_ == StorageProblem::DiskFull)
      return "The disk is full. Free some space on the disk that holds the KORVA ERP data folder, then try again.";
    if (storage_problem_ == StorageProblem::ReadOnly)
      return "The data folder is read-only. KORVA ERP cannot save changes until it can write to its data folder.";
  }
  // StorageProblem::None lands here, as does any other kind even if a storage problem is set on
  // it.
  switch (kind_) {
    case AppErrorKind::Db: return "Something went wrong while accessing your data. Please try again.";
    case AppErrorKind::Io: return "Something went wrong reading or saving a file. Please try again.";
    case AppErrorKind::Path: return "Something went wrong opening application data. Please try again.";
    case AppErrorKind::AmbiguousProviderResponse:
      return "ambiguous provider response, verify before retrying: " + text_;
    case AppErrorKind::NotFound:
    case AppErrorKind::Validation: return text_;
  }
  return text_;
}

std::string AppError::debug() const {
  const char* name = "";
  switch (kind_) {
    case AppErrorKind::Db: name = "Db"; break;
    case AppErrorKind::Io: name = "Io"; break;
    case AppErrorKind::NotFound: name = "NotFound"; break;
    case AppErrorKind::Validation: name = "Validation"; break;
    case AppErrorKind::Path: name = "Path"; break;
    case AppErrorKind::AmbiguousProviderResponse: name = "AmbiguousProviderResponse"; break;
  }
  return std::string(name) + "(\"" + text_ + "\")";
}

const std::string& AppError::source() const {
  // The return type is a reference, so the empty answer needs an object that outlives the call; a
  // local string would dangle.
  static const std::string none;
  switch (kind_) {
    case AppErrorKind::Db:
    case AppErrorKind::Io:
    case AppErrorKind::Path: return text_;
    default: return none;
  }
}

}  // namespace korva
