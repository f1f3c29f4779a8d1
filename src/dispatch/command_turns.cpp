/*
 * Holds the one turn taker of the program and runs work through it.
 */
#include "dispatch/command_turns.h"

#include <mutex>

namespace korva {

namespace {

std::mutex g_taker_mutex;
TurnTaker g_taker;

}  // namespace

void install_turn_taker(TurnTaker taker) {
  std::lock_guard lock(g_taker_mutex);
  g_taker = std::move(taker);
}

bool run_in_turn(const std::function<void()>& work) {
  TurnTaker taker;
  {
    std::lock_guard lock(g_taker_mutex);
    // Copied out so that the work runs with the mutex released and may itself call back in here.
    taker = g_taker;
  }
  if (!taker) {
    work();
    return true;
  }
  return taker(work);
}

}  // namespace korva
