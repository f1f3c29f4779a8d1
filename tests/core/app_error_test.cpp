/*
 * Checks what an AppError tells the user against what it keeps for diagnosis: db, io and path
 * errors show a fixed sentence whatever detail they were given, while validation and not_found
 * pass their own text through.
 */
#include "core/app_error.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(AppError, DisplayTextsAreFixedPerVariant) {
  struct Case {
    AppError error;
    std::string text;
  } cases[] = {
      {AppError::db("disk I/O error"), "Something went wrong while accessing your data. Please try again."},
      {AppError::io("EACCES"), "Something went wrong reading or saving a file. Please try again."},
      {AppError::path("no home"), "Something went wrong opening application data. Please try again."},
      {AppError::ambiguous_provider_response("x"), "ambiguous provider response, verify before retrying: x"},
      {AppError::validation("Company name is required"), "Company name is required"},
      {AppError::not_found("Financial year not found"), "Financial year not found"},
      {AppError::validation(""), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text) << c.error.debug();
}

TEST(AppError, HiddenVariantsKeepTheirSourceOthersHaveNone) {
  EXPECT_EQ(AppError::db("constraint failed").source(), "constraint failed");
  // A validation text is already what message() shows, so source() stays empty; debug() names the
  // variant and puts the text in quotes.
  EXPECT_EQ(AppError::validation("x").source(), "");
  EXPECT_EQ(AppError::validation("Bad").debug(), "Validation(\"Bad\")");
}

}  // namespace
}  // namespace korva
