// The paged list of the items for the screens, a page at a time through the
// master lists' keyset (list_page_masters.h): by name ignoring case, then
// the id; the search matches the name, the item code or the barcode.
#pragma once

#include <string_view>

#include "codec/record.h"
#include "commands/inventory/item.h"
#include "db/list_page.h"

namespace korva {

using ItemPage = Page<Item>;
KORVA_RECORD(ItemPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

Result<ItemPage> list_items_page(const db::Connection& conn, std::string_view company_id, const ItemFilter& filter,
                                 const PageRequest& page);

}  // namespace korva
