// What a named query does when its row is missing, in one place.
//
// Every single-row query reports a missing row as the no-rows Db error; each
// named query then applies one of four treatments, chosen per call site:
//   propagate            the Db error goes up unchanged;
//   optional             no row becomes none, every other error goes up;
//   default              no row (and NULL, where a query says so) becomes a
//                        fixed default, every other error goes up: a broken
//                        or busy database is never taken as "nothing there",
//                        so a guard whose query fails refuses;
//   message on any error any error, no row included, becomes the caller's
//                        NotFound or Validation message.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva::db {

// The Result<R> a row mapper returns, and its R.
template <class F>
using MappedResult = std::invoke_result_t<F&, const Row&>;
template <class F>
using MappedValue = typename MappedResult<F>::value_type;

// Optional: the no-rows error becomes none.
template <class T>
Result<std::optional<T>> none_if_no_rows(Result<T> r) {
  if (r) return std::optional<T>(std::move(*r));
  if (r.error().is_no_rows()) return std::nullopt;
  return std::unexpected(std::move(r).error());
}

// Default: the no-rows error becomes `fallback`.
template <class T>
Result<T> default_if_no_rows(Result<T> r, T fallback) {
  if (r) return r;
  if (r.error().is_no_rows()) return fallback;
  return r;
}

// Message on any error: every error becomes the one `make_error()` builds.
template <class T, class M>
Result<T> message_on_any_error(Result<T> r, M&& make_error) {
  if (r) return r;
  return std::unexpected(std::forward<M>(make_error)());
}

// Message on a missing row only: other errors stay Db.
template <class T, class M>
Result<T> message_if_no_rows(Result<T> r, M&& make_error) {
  if (r || !r.error().is_no_rows()) return r;
  return std::unexpected(std::forward<M>(make_error)());
}

}  // namespace korva::db
