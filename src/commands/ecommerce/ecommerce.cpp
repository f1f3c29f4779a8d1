#include "commands/ecommerce/ecommerce.h"
#include "commands/ecommerce/register.h"

#include <array>
#include <vector>

#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/queries_common.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

constexpr std::string_view kMappingExists =
    "SELECT 1 FROM item_external_mappings WHERE company_id = ?1 AND source = ?2 AND external_sku = ?3";
constexpr std::string_view kInsertMapping =
    "INSERT INTO item_external_mappings (id, company_id, item_id, source, external_sku, external_product_id,"
    " external_title, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'ACTIVE', ?8)";
constexpr std::string_view kMappingById = "SELECT * FROM item_external_mappings WHERE id = ?1";
// Neither the company nor the status filters: every mapping of the file with
// that source is listed.
constexpr std::string_view kMappingsOfSource =
    "SELECT * FROM item_external_mappings WHERE source = ?1 ORDER BY external_sku, id";
constexpr std::string_view kMappedItem =
    "SELECT item_id FROM item_external_mappings"
    " WHERE company_id = ?1 AND source = ?2 AND external_sku = ?3 AND status = 'ACTIVE'";
constexpr std::string_view kUnmappedRecords =
    "SELECT id, source, external_sku FROM ecommerce_normalized_records"
    " WHERE import_session_id = ?1 AND status = 'UNMAPPED' ORDER BY rowid";
constexpr std::string_view kMapRecord =
    "UPDATE ecommerce_normalized_records SET status = 'MAPPED', mapped_item_id = ?1 WHERE id = ?2";

// The mappings' list order is their unique key (company, source, SKU), so a
// page starts at the cursor's (source, SKU) in that index. Each filter has a
// statement that reads only its own rows: one source's range of the key, an
// item's few mappings through its index, or the whole key from the cursor.
//   ?7 source, ?8 item
#define KORVA_MAPPING_PAGE(INDEX, WHERE)                                                               \
  "SELECT m.* FROM item_external_mappings m " INDEX " WHERE m.company_id = ?1 AND " WHERE                \
  " AND (?7 IS NULL OR m.source = ?7) AND (?8 IS NULL OR m.item_id = ?8)"                                \
  " AND (?5 IS NULL OR m.external_sku LIKE ?5 ESCAPE '\\' OR m.external_title LIKE ?5 ESCAPE '\\'"   \
  "      OR m.item_id IN (SELECT i.id FROM items i WHERE i.company_id = ?1 AND i.name LIKE ?5 ESCAPE '\\'))" \
  " ORDER BY m.source, m.external_sku LIMIT ?6"
constexpr std::string_view kMappingPage =
    KORVA_MAPPING_PAGE("", "(m.source, m.external_sku) > (COALESCE(?2, ''), COALESCE(?3, ''))");
constexpr std::string_view kMappingPageOfSource =
    KORVA_MAPPING_PAGE("", "m.source = ?7 AND m.external_sku > COALESCE(?3, '')");
// The unique key would also serve the order; an item's index is named so a
// page never walks the whole key for one item's few rows.
constexpr std::string_view kMappingPageOfItem = KORVA_MAPPING_PAGE(
    "INDEXED BY idx_item_external_mappings_item",
    "m.item_id = ?8 AND (m.source, m.external_sku) > (COALESCE(?2, ''), COALESCE(?3, ''))");
#undef KORVA_MAPPING_PAGE

struct UnmappedRecord {
  std::string id;
  std::string source;
  std::string sku;
};

}  // namespace

Result<ItemExternalMapping> insert_item_mapping(const db::Connection& conn, std::string_view company_id,
                                                const NewMappingInput& input) {
  if (!codec::enum_from_name<MarketplaceSource>(input.source)) return validation_error("Invalid marketplace source");
  const std::string sku(trim_unicode_space(input.external_sku));
  if (sku.empty()) return validation_error("External SKU is required");
  // A failed test is the Db error, never a pass.
  if (TRY(conn.exists(kMappingExists, {company_id, input.source, sku})))
    return validation_error("A mapping for " + input.source + " SKU '" + sku + "' already exists");
  const std::string id = new_uuid_v4();
  TRY(conn.execute(kInsertMapping, {id, company_id, input.item_id, input.source, sku, input.external_product_id,
                                    input.external_title, now_rfc3339()}));
  return conn.query_one<ItemExternalMapping>(kMappingById, {id});
}

Result<db::Rows<ItemExternalMapping>> query_item_mappings(const db::Connection& conn, std::string_view,
                                                          const std::string& source) {
  const std::array<db::Value, 1> params{db::Value(source)};
  return conn.query_rows<ItemExternalMapping>(kMappingsOfSource, params);
}

Result<ItemMappingPage> list_item_mappings_page(const db::Connection& conn, std::string_view company_id,
                                                const ItemMappingFilter& filter, const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 2));
  const db::Value source = filter_value(filter.source);
  const db::Value item = filter_value(filter.item_id);
  using Kind = db::Value::Kind;
  const std::string_view sql = item.kind() != Kind::Null     ? kMappingPageOfItem
                               : source.kind() != Kind::Null ? kMappingPageOfSource
                                                             : kMappingPage;
  return read_page<ItemExternalMapping>(conn, sql, page_params(company_id, start, {source, item}), start,
                                        [](const ItemExternalMapping& m) {
                                          return PageKey{{m.source, m.external_sku}, m.id};
                                        });
}

Result<std::optional<std::string>> find_mapped_item(const db::Connection& conn, std::string_view company_id,
                                                    std::string_view source, std::string_view sku) {
  return db::none_if_no_rows(conn.query_text(kMappedItem, {company_id, source, sku}));
}

Result<std::optional<std::string>> find_mapped_item_for_sku(const db::Connection& conn, std::string_view company_id,
                                                            std::string_view sku) {
  return find_mapped_item(conn, company_id, kMtrSource, sku);
}

Result<int64_t> resolve_session_mappings(const db::Connection& conn, std::string_view company_id,
                                         const std::string& session_id) {
  // Read before any change, so the updates cannot disturb the reading.
  const auto records = TRY(conn.query_all(kUnmappedRecords, {session_id}, [](const db::Row& r) -> Result<UnmappedRecord> {
    return UnmappedRecord{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2))};
  }));
  int64_t mapped = 0;
  for (const UnmappedRecord& record : records) {
    // A failed look-up fails the command, and its transaction maps nothing.
    const auto item = TRY(find_mapped_item(conn, company_id, record.source, record.sku));
    if (!item) continue;
    TRY(conn.execute(kMapRecord, {*item, record.id}));
    ++mapped;
  }
  return mapped;
}

void register_ecommerce(Registry& registry) {
  // A mapping decides which item a marketplace line books: a change of the
  // item masters.
  bind_company_command(registry, "create_item_mapping", &insert_item_mapping,
                       {.grant = Grant{Module::Items, Action::Edit}, .writes = true});
  bind_company_list(registry, "list_item_mappings", &query_item_mappings, {});
  bind_company_command(registry, "list_item_mappings_page", &list_item_mappings_page, {});
  bind_company_command(registry, "resolve_marketplace_mappings", &resolve_session_mappings, {.writes = true});
}

}  // namespace korva
