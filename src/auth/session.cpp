#include "auth/session.h"

#include <mutex>

namespace korva {

namespace {

struct SessionState {
  std::mutex mutex;
  std::optional<Session> session;
  bool locked = false;
};

SessionState& state() {
  static SessionState s;
  return s;
}

}  // namespace

std::optional<Session> current_session() {
  std::lock_guard lock(state().mutex);
  return state().session;
}

void set_session(Session session) {
  std::lock_guard lock(state().mutex);
  state().session = std::move(session);
}

void clear_session() {
  std::lock_guard lock(state().mutex);
  state().session.reset();
  state().locked = false;
}

bool is_session_locked() {
  std::lock_guard lock(state().mutex);
  return state().locked;
}

void set_session_locked(bool locked) {
  std::lock_guard lock(state().mutex);
  state().locked = locked;
}

}  // namespace korva
