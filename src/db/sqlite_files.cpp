// SQLite reads and writes its files through a file layer; this one passes
// everything to the system's own layer except two kinds of file.
//
// The write-ahead log. SQLite writes each page of a commit to the log as two
// writes (the frame's 24-byte header, then the page), so a posting that
// changes 170 pages made 340 system calls at its commit, a third of its time.
// Here the log's writes that follow one another are gathered in memory and
// reach the system as one write: when a commit's last frame is complete,
// before anything reads, syncs, truncates or measures the log, when a write
// lands elsewhere, and when 8 MiB are waiting. So every byte of a commit is
// in the file before SQLite syncs it and before other connections can see
// the commit, in the same order: nothing about durability changes. A gathered
// write that fails fails the write that sent it, and SQLite abandons the
// commit as it would have.
//
// The savepoint sub-journal. A statement or savepoint inside a transaction
// keeps the original of every page it changes; past 64 KiB SQLite moves that
// journal to a temporary file, which cost a file created, written page by
// page and deleted per posting. Here that file is a buffer in memory: it
// never outlives its transaction (SQLite closes it at the commit or the
// rollback) and holds at most one copy of each page the transaction changed
// that was already in the database, plus the pages of the statement running.
// One spare buffer per thread is kept for the next transaction, so a
// posting's journal does not ask the system for fresh memory each time.
#include "db/sqlite_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "db/sqlite_page_cache.h"

namespace korva::db {

namespace {

using Bytes = std::vector<unsigned char>;

sqlite3_vfs* system_layer = nullptr;

constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t aligned(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

// ---- the write-ahead log ----

// The log's format: a 32-byte header, then frames of a 24-byte header and a
// page; bytes 4..7 of a frame header are nonzero only in a commit's last frame.
constexpr int kFrameHeaderBytes = 24;
constexpr sqlite3_int64 kLogHeaderBytes = 32;
constexpr size_t kMaxGathered = size_t{8} << 20;

struct LogFile {
  sqlite3_file base;  // first: SQLite sees this
  sqlite3_file* real;
  Bytes gathered;
  sqlite3_int64 gathered_at = 0;
  bool commit_page_next = false;  // the last write was a commit frame's header
};

LogFile* log_of(sqlite3_file* f) { return reinterpret_cast<LogFile*>(f); }
sqlite3_file* real_of(sqlite3_file* f) { return log_of(f)->real; }

// The system's layer writes at most 128 KiB less one byte per call and takes
// a longer write for a full disk, so the gathered bytes go in pieces of whole
// 4 KiB blocks below that.
constexpr size_t kLargestWrite = (size_t{128} << 10) - 4096;

int write_gathered(LogFile* log) {
  int rc = SQLITE_OK;
  for (size_t at = 0; at < log->gathered.size() && rc == SQLITE_OK; at += kLargestWrite) {
    const size_t n = std::min(kLargestWrite, log->gathered.size() - at);
    rc = log->real->pMethods->xWrite(log->real, log->gathered.data() + at, static_cast<int>(n),
                                     log->gathered_at + static_cast<sqlite3_int64>(at));
  }
  // Written or failed, the bytes are no longer this layer's: SQLite treats a
  // failed write as not made and writes the frames again if it goes on.
  log->gathered.clear();
  return rc;
}

int log_close(sqlite3_file* f) {
  LogFile* log = log_of(f);
  const int written = write_gathered(log);
  const int closed = log->real->pMethods->xClose(log->real);
  log->~LogFile();
  f->pMethods = nullptr;
  return written != SQLITE_OK ? written : closed;
}

int log_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  if (const int rc = write_gathered(log_of(f)); rc != SQLITE_OK) return rc;
  return real_of(f)->pMethods->xRead(real_of(f), out, amount, offset);
}

int log_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  LogFile* log = log_of(f);
  const bool follows = !log->gathered.empty() &&
                       offset == log->gathered_at + static_cast<sqlite3_int64>(log->gathered.size());
  if (!follows || log->gathered.size() + static_cast<size_t>(amount) > kMaxGathered) {
    if (const int rc = write_gathered(log); rc != SQLITE_OK) return rc;
    log->gathered_at = offset;
  }
  try {
    const auto* bytes = static_cast<const unsigned char*>(data);
    log->gathered.insert(log->gathered.end(), bytes, bytes + amount);
  } catch (const std::bad_alloc&) {
    log->gathered.clear();
    return SQLITE_IOERR_NOMEM;
  }
  const bool commit_page = log->commit_page_next;
  log->commit_page_next = amount == kFrameHeaderBytes && offset >= kLogHeaderBytes &&
                          std::any_of(static_cast<const unsigned char*>(data) + 4,
                                      static_cast<const unsigned char*>(data) + 8, [](unsigned char b) { return b; });
  return commit_page ? write_gathered(log) : SQLITE_OK;
}

int log_truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (const int rc = write_gathered(log_of(f)); rc != SQLITE_OK) return rc;
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}

int log_sync(sqlite3_file* f, int flags) {
  if (const int rc = write_gathered(log_of(f)); rc != SQLITE_OK) return rc;
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}

int log_file_size(sqlite3_file* f, sqlite3_int64* size) {
  if (const int rc = write_gathered(log_of(f)); rc != SQLITE_OK) return rc;
  return real_of(f)->pMethods->xFileSize(real_of(f), size);
}

int log_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int log_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int log_check_reserved(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int log_file_control(sqlite3_file* f, int op, void* arg) {
  if (const int rc = write_gathered(log_of(f)); rc != SQLITE_OK) return rc;
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int log_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int log_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
// SQLite asks a log for none of these; they pass on where the system's file has them.
int log_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  if (real_of(f)->pMethods->iVersion < 2) return SQLITE_IOERR_SHMMAP;
  return real_of(f)->pMethods->xShmMap(real_of(f), region, size, extend, out);
}
int log_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  if (real_of(f)->pMethods->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void log_shm_barrier(sqlite3_file* f) {
  if (real_of(f)->pMethods->iVersion >= 2) real_of(f)->pMethods->xShmBarrier(real_of(f));
}
int log_shm_unmap(sqlite3_file* f, int remove) {
  if (real_of(f)->pMethods->iVersion < 2) return SQLITE_OK;
  return real_of(f)->pMethods->xShmUnmap(real_of(f), remove);
}
int log_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  *out = nullptr;
  if (real_of(f)->pMethods->iVersion < 3) return SQLITE_OK;
  if (const int rc = write_gathered(log_of(f)); rc != SQLITE_OK) return rc;
  return real_of(f)->pMethods->xFetch(real_of(f), offset, amount, out);
}
int log_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  if (real_of(f)->pMethods->iVersion < 3) return SQLITE_OK;
  return real_of(f)->pMethods->xUnfetch(real_of(f), offset, p);
}

constexpr sqlite3_io_methods kLogMethods = {
    3,           log_close,        log_read,     log_write,      log_truncate,       log_sync,
    log_file_size, log_lock,       log_unlock,   log_check_reserved, log_file_control, log_sector_size,
    log_device,  log_shm_map,      log_shm_lock, log_shm_barrier, log_shm_unmap,     log_fetch,
    log_unfetch,
};

// ---- the sub-journal ----

// The journal's length is `size`; `bytes` may be longer, with bytes of an
// earlier journal past it, so a reused buffer is not cleared to zeros again
// before each write over it.
struct MemoryFile {
  sqlite3_file base;  // first: SQLite sees this
  Bytes bytes;
  size_t size = 0;
};

MemoryFile* memory_of(sqlite3_file* f) { return reinterpret_cast<MemoryFile*>(f); }

// A spare buffer's capacity beyond this is given back rather than kept.
constexpr size_t kMaxSpare = size_t{8} << 20;
thread_local Bytes spare;

int memory_close(sqlite3_file* f) {
  MemoryFile* m = memory_of(f);
  if (m->bytes.size() <= kMaxSpare && m->bytes.size() > spare.size()) spare.swap(m->bytes);
  m->~MemoryFile();
  f->pMethods = nullptr;
  return SQLITE_OK;
}

int memory_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  const MemoryFile* m = memory_of(f);
  const size_t at = static_cast<size_t>(offset);
  const size_t have = at < m->size ? std::min(m->size - at, static_cast<size_t>(amount)) : 0;
  if (have > 0) std::memcpy(out, m->bytes.data() + at, have);
  if (have == static_cast<size_t>(amount)) return SQLITE_OK;
  // SQLite's rule for a read past the end: the rest is zeros.
  std::memset(static_cast<unsigned char*>(out) + have, 0, static_cast<size_t>(amount) - have);
  return SQLITE_IOERR_SHORT_READ;
}

int memory_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  MemoryFile* m = memory_of(f);
  const size_t at = static_cast<size_t>(offset);
  const size_t end = at + static_cast<size_t>(amount);
  try {
    if (end > m->bytes.size()) m->bytes.resize(std::max(end, m->bytes.size() * 2));
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  }
  // A write past the end leaves a gap that reads as zeros, as a file's would.
  if (at > m->size) std::memset(m->bytes.data() + m->size, 0, at - m->size);
  std::memcpy(m->bytes.data() + at, data, static_cast<size_t>(amount));
  m->size = std::max(m->size, end);
  return SQLITE_OK;
}

int memory_truncate(sqlite3_file* f, sqlite3_int64 size) {
  MemoryFile* m = memory_of(f);
  m->size = std::min(m->size, static_cast<size_t>(size));
  return SQLITE_OK;
}

int memory_sync(sqlite3_file*, int) { return SQLITE_OK; }
int memory_file_size(sqlite3_file* f, sqlite3_int64* size) {
  *size = static_cast<sqlite3_int64>(memory_of(f)->size);
  return SQLITE_OK;
}
int memory_lock(sqlite3_file*, int) { return SQLITE_OK; }
int memory_check_reserved(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}
int memory_file_control(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int memory_sector_size(sqlite3_file*) { return 4096; }
int memory_device(sqlite3_file*) { return 0; }

constexpr sqlite3_io_methods kMemoryMethods = {
    1,           memory_close, memory_read,  memory_write,          memory_truncate,     memory_sync,
    memory_file_size, memory_lock, memory_lock, memory_check_reserved, memory_file_control, memory_sector_size,
    memory_device,
};

// ---- the layer ----

int layer_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
  if (flags & SQLITE_OPEN_SUBJOURNAL) {
    auto* m = new (f) MemoryFile{};
    m->bytes.swap(spare);
    f->pMethods = &kMemoryMethods;
    if (out_flags) *out_flags = flags;
    return SQLITE_OK;
  }
  if (!(flags & SQLITE_OPEN_WAL)) return system_layer->xOpen(system_layer, name, f, flags, out_flags);
  auto* log = new (f) LogFile{};
  log->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(f) + aligned(sizeof(LogFile)));
  std::memset(log->real, 0, static_cast<size_t>(system_layer->szOsFile));
  const int rc = system_layer->xOpen(system_layer, name, log->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (log->real->pMethods) log->real->pMethods->xClose(log->real);
    log->~LogFile();
    f->pMethods = nullptr;
    return rc;
  }
  f->pMethods = &kLogMethods;
  return SQLITE_OK;
}

int layer_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return system_layer->xDelete(system_layer, name, sync_dir);
}
int layer_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return system_layer->xAccess(system_layer, name, flags, out);
}
int layer_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return system_layer->xFullPathname(system_layer, name, size, out);
}
void* layer_dl_open(sqlite3_vfs*, const char* name) { return system_layer->xDlOpen(system_layer, name); }
void layer_dl_error(sqlite3_vfs*, int size, char* out) { system_layer->xDlError(system_layer, size, out); }
void (*layer_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return system_layer->xDlSym(system_layer, handle, symbol);
}
void layer_dl_close(sqlite3_vfs*, void* handle) { system_layer->xDlClose(system_layer, handle); }
int layer_randomness(sqlite3_vfs*, int size, char* out) { return system_layer->xRandomness(system_layer, size, out); }
int layer_sleep(sqlite3_vfs*, int micros) { return system_layer->xSleep(system_layer, micros); }
int layer_current_time(sqlite3_vfs*, double* out) { return system_layer->xCurrentTime(system_layer, out); }
int layer_last_error(sqlite3_vfs*, int size, char* out) { return system_layer->xGetLastError(system_layer, size, out); }
int layer_current_time_ms(sqlite3_vfs*, sqlite3_int64* out) {
  return system_layer->xCurrentTimeInt64(system_layer, out);
}

sqlite3_vfs layer;

}  // namespace

const char* program_file_layer() {
  static std::once_flag once;
  static const char* name = nullptr;
  std::call_once(once, [] {
    (void)install_page_cache();  // its own cache serves if it cannot
    // Nothing reads SQLite's memory statistics, and keeping them takes a
    // global lock around every allocation it makes.
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (sqlite3_initialize() != SQLITE_OK) return;
    system_layer = sqlite3_vfs_find(nullptr);
    // The time and system-call methods arrived with versions 2 and 3.
    if (!system_layer || system_layer->iVersion < 2) return;
    layer = sqlite3_vfs{};
    layer.iVersion = 2;
    layer.szOsFile = static_cast<int>(
        std::max({static_cast<size_t>(system_layer->szOsFile), sizeof(MemoryFile),
                  aligned(sizeof(LogFile)) + static_cast<size_t>(system_layer->szOsFile)}));
    layer.mxPathname = system_layer->mxPathname;
    layer.zName = "korva";
    layer.xOpen = layer_open;
    layer.xDelete = layer_delete;
    layer.xAccess = layer_access;
    layer.xFullPathname = layer_full_pathname;
    layer.xDlOpen = layer_dl_open;
    layer.xDlError = layer_dl_error;
    layer.xDlSym = layer_dl_sym;
    layer.xDlClose = layer_dl_close;
    layer.xRandomness = layer_randomness;
    layer.xSleep = layer_sleep;
    layer.xCurrentTime = layer_current_time;
    layer.xGetLastError = layer_last_error;
    layer.xCurrentTimeInt64 = layer_current_time_ms;
    if (sqlite3_vfs_register(&layer, 0) == SQLITE_OK) name = layer.zName;
  });
  return name;
}

}  // namespace korva::db
