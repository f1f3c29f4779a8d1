// A whole application on a fresh data folder, called through the dispatcher
// with JSON exactly as the page calls it.
//
//   TestApp app;
//   auto info = app.ok("get_session_info");            // the parsed result
//   EXPECT_EQ(app.err("login", {{"identifier", "x"}, {"password", "y"}}),
//             "Invalid username or password");          // the error text
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/dispatcher.h"
#include "app/setup.h"
#include "auth/session.h"
#include "support/temp_dir.h"

namespace korva::testing {

class TestApp {
 public:
  TestApp() { start(); }
  ~TestApp() { clear_session(); }
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  // Any reply, as the bridge would send it.
  Reply call(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
    auto reply = dispatch_invoke(command_registry(), setup_.managed(), command, Payload::object(args));
    EXPECT_TRUE(reply.has_value()) << "no command " << command;
    return reply ? *reply : Reply{};
  }

  // The parsed result of a call that must succeed.
  nlohmann::json ok(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
    Reply r = call(command, args);
    EXPECT_TRUE(r.ok) << command << " failed: " << r.body;
    return nlohmann::json::parse(r.body);
  }

  // The error text of a call that must fail.
  std::string err(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) {
    Reply r = call(command, args);
    EXPECT_FALSE(r.ok) << command << " succeeded: " << r.body;
    auto v = nlohmann::json::parse(r.body);
    return v.is_string() ? v.get<std::string>() : r.body;
  }

  AppState& state() { return *setup_.app; }
  const AppPaths& paths() const { return setup_.startup->paths; }
  const std::filesystem::path& data_dir() const { return dir_.path(); }

  // A new start of the program on the same data folder: state is rebuilt and
  // nobody is logged in.
  void restart() {
    setup_ = SetupOutcome{};
    start();
  }

 private:
  void start() {
    clear_session();
    auto setup = setup_app(dir_.path());
    ASSERT_TRUE(setup.has_value()) << setup.error().debug();
    setup_ = std::move(*setup);
    ASSERT_TRUE(setup_.app) << "the master database did not open";
  }

  TempDir dir_;
  SetupOutcome setup_;
};

}  // namespace korva::testing
