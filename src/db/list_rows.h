// The rows of a list with the connection they are read from, for a list
// whose command opens its own file (bind_list_command): the connection is
// declared first, so it is let go after the reader.
#pragma once

#include "db/row_source.h"
#include "db/sqlite.h"

namespace korva {

template <RowSource S>
struct ListRows {
  db::Connection conn;
  S rows;
};

}  // namespace korva
