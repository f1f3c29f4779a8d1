// Rows read one at a time, whatever makes them. db::Rows<R> reads a query's
// rows as they are; a report's own reader folds or maps them (a register's
// voucher from its entries, a statement's running balance). A list's reply
// is written from such a reader as its rows are read (bind_company_list),
// and a caller that needs every row reads them all (read_all_rows).
//
// A reader may also carry the reply object its rows belong to, a statement
// with its opening and closing balances:
//
//   struct Statement { Money opening; std::vector<Line> rows; Money closing; };
//   class StatementRows {
//    public:
//     static constexpr auto kRows = &Statement::rows;
//     Result<bool> next(Line& line);        // sets `closing` once it answers false
//     const Statement& object() const;      // its rows left empty
//   };
//
// The object's fields before the rows are set when the reader is made, the
// ones after once next() has answered false.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "core/app_error.h"

namespace korva {

namespace detail {
template <class S, class R>
R row_read_by(Result<bool> (S::*)(R&));
}  // namespace detail

// A reader of rows: next(row) reads the next row into `row` (which may keep
// the room of the one before) and answers false once there is none.
template <class S>
concept RowSource = requires {
  detail::row_read_by(&S::next);
};

template <RowSource S>
using row_of = decltype(detail::row_read_by(&S::next));

// A reader whose rows are the `kRows` list of the object it carries.
template <class S>
concept RowsOfObject = RowSource<S> && requires(const S& s) {
  s.object();
  S::kRows;
};

template <RowsOfObject S>
using object_of = std::remove_cvref_t<decltype(std::declval<const S&>().object())>;

// Every row of a reader, in its order.
template <RowSource S>
Result<std::vector<row_of<S>>> read_all_rows(S& source) {
  std::vector<row_of<S>> rows;
  row_of<S> row{};
  while (TRY(source.next(row))) rows.push_back(row);
  return rows;
}

// The whole object of a reader that carries one, its rows read in.
template <RowsOfObject S>
Result<object_of<S>> read_whole_object(S& source) {
  auto rows = TRY(read_all_rows(source));
  object_of<S> whole = source.object();
  whole.*S::kRows = std::move(rows);
  return whole;
}

}  // namespace korva
