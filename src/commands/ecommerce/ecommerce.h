// Item mappings for marketplace SKUs: one SKU of one marketplace source tied
// to one item of the company, and the look-up by which a marketplace row
// finds its item.
//
// Mappings are only ever added: nothing here changes or deletes one. A SKU is
// stored trimmed of Unicode white space; look-ups compare exactly (no
// trimming, no case folding), so callers compare the SKU as they have it.
// Only ACTIVE mappings count in a look-up. Uniqueness rests on the table's
// UNIQUE(company_id, source, external_sku); the duplicate test before the
// insert only gives the refusal its words.
//
// Creating a mapping and resolving a session's records each run in the
// command's one transaction: a failed look-up or update maps nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "db/list_page.h"
#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

enum class MarketplaceSource { AmazonFile, FlipkartFile, AmazonMtr, AmazonApi, FlipkartApi };
KORVA_ENUM_NAMES(MarketplaceSource, {MarketplaceSource::AmazonFile, "AMAZON_FILE"},
                 {MarketplaceSource::FlipkartFile, "FLIPKART_FILE"}, {MarketplaceSource::AmazonMtr, "AMAZON_MTR"},
                 {MarketplaceSource::AmazonApi, "AMAZON_API"}, {MarketplaceSource::FlipkartApi, "FLIPKART_API"})

inline constexpr std::string_view kMtrSource = "AMAZON_MTR";

struct NewMappingInput {
  std::string item_id;
  std::string source;
  std::string external_sku;
  std::optional<std::string> external_product_id;
  std::optional<std::string> external_title;
};
KORVA_RECORD(NewMappingInput, FIELD(item_id), FIELD(source), FIELD(external_sku, ONE_LINE),
             FIELD_DEFAULT_NONE(external_product_id, ONE_LINE), FIELD_DEFAULT_NONE(external_title, ONE_LINE))

struct ItemExternalMapping {
  std::string id;
  std::string item_id;
  std::string source;
  std::string external_sku;
  std::optional<std::string> external_product_id;
  std::optional<std::string> external_title;
  std::string status;
};
KORVA_RECORD(ItemExternalMapping, FIELD(id), FIELD(item_id), FIELD(source), FIELD(external_sku),
             FIELD_OPTIONAL(external_product_id), FIELD_OPTIONAL(external_title), FIELD(status))

// ---- shared operations, on the caller's connection ----

// Refusals in order: "Invalid marketplace source", "External SKU is
// required", "A mapping for <source> SKU '<sku>' already exists"; an unknown
// item breaks the foreign key (the Db error).
Result<ItemExternalMapping> insert_item_mapping(const db::Connection& conn, std::string_view company_id,
                                                const NewMappingInput& input);

// Every mapping of the source in the file, by SKU then id; an unknown source
// lists nothing.
Result<db::Rows<ItemExternalMapping>> query_item_mappings(const db::Connection& conn, std::string_view company_id,
                                                          const std::string& source);

// The mapping screens' filter: one source, one item, and a text found in the
// SKU, the marketplace's title or the mapped item's name. Absent or empty
// parts do not filter.
struct ItemMappingFilter {
  std::optional<std::string> source;
  std::optional<std::string> item_id;
  std::optional<std::string> search;
};
KORVA_RECORD(ItemMappingFilter, FIELD_DEFAULT_NONE(source), FIELD_DEFAULT_NONE(item_id), FIELD_DEFAULT_NONE(search))

using ItemMappingPage = Page<ItemExternalMapping>;
KORVA_RECORD(ItemMappingPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

// A page of the company's mappings by source, then SKU (the order of the
// table's unique key, read from it by keyset). An item's mappings are read
// through the item's own index, however many the company has.
Result<ItemMappingPage> list_item_mappings_page(const db::Connection& conn, std::string_view company_id,
                                                const ItemMappingFilter& filter, const PageRequest& page);

// The item of an ACTIVE mapping of the SKU under the source; none when there
// is no such mapping.
Result<std::optional<std::string>> find_mapped_item(const db::Connection& conn, std::string_view company_id,
                                                    std::string_view source, std::string_view sku);
// The same under "AMAZON_MTR".
Result<std::optional<std::string>> find_mapped_item_for_sku(const db::Connection& conn, std::string_view company_id,
                                                            std::string_view sku);

// Maps the session's UNMAPPED records whose SKU has a mapping under the
// record's own source; returns how many it mapped. An unknown session maps 0.
Result<int64_t> resolve_session_mappings(const db::Connection& conn, std::string_view company_id,
                                         const std::string& session_id);

}  // namespace korva
