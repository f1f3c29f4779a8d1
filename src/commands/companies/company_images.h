// A company's logo and signature images, kept as files in the data folder's
// "company_assets" folder and named in the company's row.
//
// Files are named <company id>_<kind>.<extension>, from parts that are all
// checked first (a canonical UUID, one of two kinds, one of four extensions),
// and every name read back from the database is used only as a bare name
// that stays inside the folder once resolved. Only files whose name begins
// with <company id>_<kind>. are ever deleted. The column is chosen by a
// closed switch over the two kinds; no text from outside reaches the SQL.
//
// Changing an image needs COMPANY_SETTINGS EDIT in the company; reading one
// needs membership.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/app_state.h"
#include "commands/companies/company_records.h"

namespace korva {

inline constexpr size_t kMaxCompanyImageBytes = 2'097'152;

// get_company_image answers the base64 of the stored file; none when no
// image is set or the file cannot be read.

// The bytes of the asset file a company row names, for the images printed on
// its documents. The name is used only as a bare file name that, once
// resolved (links included), is still directly inside the assets folder: a
// name with a separator, "." or "..", or one that resolves elsewhere, reads
// nothing, as does a missing or unreadable file.
std::optional<std::vector<unsigned char>> read_company_asset(const AppPaths& paths, std::string_view name);

}  // namespace korva
