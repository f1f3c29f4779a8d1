// The start-up sweep of working files that only a crash leaves behind.
#pragma once

#include "core/app_paths.h"

namespace korva {

// Removes, each with any "-journal", "-wal" or "-shm" beside it:
// ".<name>.partial" and ".upload-staging-*" in the backups folder,
// ".restore-stage-*" in the data folder, "import-staging-*.db" and
// "*.export-tmp" in the exports folder. A ".restore-rollback-*" folder is
// never touched: the restore's journal decides it. Runs under the data
// folder's lock, before the master database opens; what cannot be removed
// now is tried again at the next start.
void sweep_stale_working_files(const AppPaths& paths);

}  // namespace korva
