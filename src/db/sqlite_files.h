// The file layer every connection of this program opens its database through:
// the system's own, with two kinds of file handled differently (see
// sqlite_files.cpp): the write-ahead log's writes of one commit reach the
// system as one write, and a savepoint's sub-journal stays in memory.
#pragma once

namespace korva::db {

// The registered name of the layer, for sqlite3_open_v2; registered on the
// first call. Null when it cannot be registered (the system's layer is used).
const char* program_file_layer();

}  // namespace korva::db
