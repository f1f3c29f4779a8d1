// The argument check a company row runs before its gate: it takes the
// operation's first arguments, as the operation declares them or by const
// reference, and a check of any other arguments is refused when the command
// is bound, never at a call.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>

#include "dispatch/command_binding.h"

namespace korva {
namespace {

Status name_given(const std::string& name) {
  if (name.empty()) return validation_error("A name is required");
  return {};
}

Status name_and_count(const std::string& name, int64_t count) {
  if (count < 0) return validation_error("The count cannot be negative");
  return name_given(name);
}

Status count_only(int64_t count) { return name_and_count("x", count); }

TEST(ArgsCheck, ReadsTheOperationsFirstArguments) {
  const ArgsCheck check = &name_given;
  const auto on_call = check.on_args<const std::string&, int64_t>("some_command");
  ASSERT_TRUE(on_call);
  std::tuple<std::string, int64_t> values{"", 1};
  EXPECT_EQ(on_call(values).error().message(), "A name is required");
  values = {"Acme", 1};
  EXPECT_TRUE(on_call(values));

  const ArgsCheck both = &name_and_count;
  auto on_both = both.on_args<const std::string&, int64_t>("some_command");
  values = {"Acme", -1};
  EXPECT_EQ(on_both(values).error().message(), "The count cannot be negative");
}

TEST(ArgsCheck, TakesByConstReferenceWhatTheOperationTakesByValue) {
  const ArgsCheck check = &name_given;
  auto on_call = check.on_args<std::string>("some_command");
  ASSERT_TRUE(on_call);
  std::tuple<std::string> values{""};
  EXPECT_FALSE(on_call(values));
}

TEST(ArgsCheck, ACheckOfOtherArgumentsIsRefusedWhenBound) {
  const ArgsCheck check = &count_only;
  EXPECT_THROW((check.on_args<const std::string&, int64_t>("some_command")), std::logic_error);
  EXPECT_THROW((ArgsCheck(&name_and_count).on_args<const std::string&>("some_command")), std::logic_error);
  EXPECT_FALSE(ArgsCheck().on_args<const std::string&>("some_command"));
}

}  // namespace
}  // namespace korva
