// The hand-written MTR files of tests/fixtures/mtr/, read as their bytes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace korva::testing {

inline std::string mtr_fixture(const std::string& name) {
  std::ifstream in(std::string(KORVA_SOURCE_DIR) + "/tests/fixtures/mtr/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace korva::testing
