/*
 * Holds the login and the lock flag in one mutex-guarded static, which each accessor locks for a
 * single call. Two calls in a row are not atomic: another thread may log out between them.
 */
#include "auth/session.h"

#include <mutex>

namespace korva {

namespace {

// One mutex for both values: each is only ever held for a copy or a store.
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

std::optional<std::string> current_username() {
  std::lock_guard lock(state().mutex);
  if (!state().session) return std::nullopt;
  // The copy is built before the guard releases the mutex.
  return state().session->username;
}

void set_current_session(std::optional<Session> session) {
  std::lock_guard lock(state().mutex);
  state().session = std::move(session);
}

void set_session(Session session) { set_current_session(std::move(session)); }

void clear_session() {
  // One lock covers both resets, so no thread can run between them.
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
