// How a command that reads or writes a whole company file keeps out of the
// way of the page's other commands, which the host runs one at a time on its
// command thread.
//
// A restore runs beside them (the manifest's "async"): its copies and checks
// take minutes on a large book, and meanwhile the page's polls must be
// answered. The part that moves the live files runs in turn with the
// commands, through the turn taker the host installs (the command thread);
// without one (the tests, a caller already in turn) that part runs at once.
//
// A close or a backup ("awaitsFileCheck" in the manifest) reads the company
// file's verdict: the host lets a whole-file check of it that is under way
// finish before handing the command to the command thread, so the other
// commands are answered while it waits.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "core/app_error.h"

namespace korva {

// Runs `work` in turn with the page's commands; false when it could not run
// (the program is stopping). An empty one removes it.
using TurnTaker = std::function<bool(const std::function<void()>& work)>;
void install_turn_taker(TurnTaker taker);
bool run_in_turn(const std::function<void()>& work);

// `body`'s result, computed in turn with the page's commands; the Io error
// when the program stopped first.
template <class F>
auto in_turn_with_commands(F&& body) -> decltype(body()) {
  std::optional<decltype(body())> out;
  if (!run_in_turn([&] { out.emplace(body()); }) || !out) return io_error("the program is stopping");
  return std::move(*out);
}

// Whether the manifest says the command waits for a running check of the
// company file ("awaitsFileCheck").
bool command_awaits_file_check(std::string_view name);

}  // namespace korva
