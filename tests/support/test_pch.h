// The precompiled header of the test binaries. Every test parses GoogleTest
// and nlohmann json, and most build on the TestApp fixtures; parsing those
// once per binary instead of once per file is most of a test file's compile
// time. Headers go here when most tests include them, not merely some.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/books_fixture.h"
#include "support/permission_fixture.h"
#include "support/test_app.h"
