// The one-line bound (codec/text_bound.h) on the masters a Tally file
// brings: the company's name and state, the names of its groups, units,
// ledgers, items and godowns and the one-line texts of its ledgers and items. The import writes several of
// them without an input record (groups, units and godowns by their own
// statements), so the file is held to the bound once, when it is read: a
// file that breaks it is refused before anything is written, naming the
// master by the start of its name.
#pragma once

#include "core/app_error.h"

namespace korva {

struct TallyData;

Status check_tally_line_texts(const TallyData& data);

}  // namespace korva
