// Tally XML: the imports, their repairs and the export: the functions that add their commands' rows to
// the registry, which src/app/registry_all.cpp calls once each.
#pragma once

namespace korva {

class Registry;

// generate_tally_export (its own gate, in tally_export.h), validate_tally_export and
// export_preview_counts (TALLY_EXPORT VIEW, through the company gate).
void register_tally_export(Registry& registry);
void register_tally_import(Registry& registry);
void register_tally_full_import(Registry& registry);
// The six preview_ and apply_ commands of the three repairs.
void register_tally_repair(Registry& registry);

}  // namespace korva
