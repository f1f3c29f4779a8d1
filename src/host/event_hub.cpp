/*
 * Fans messages out to the open streams: emit and send_to_channel queue finished frames on every
 * stream, and each stream's reader takes them in order through next_message. One mutex guards the
 * streams, listeners and shutdown flag; one condition variable wakes all readers, and each then
 * checks its own queue.
 */
#include "host/event_hub.h"

#include "codec/json_writer.h"

namespace korva {

uint64_t EventHub::open_stream(std::function<bool()> connected) {
  std::lock_guard lock(mutex_);
  // Streams and listeners draw from one counter, so a first stream gets 1 and its first listener
  // 2.
  uint64_t id = next_id_++;
  streams_[id].connected = std::move(connected);
  return id;
}

void EventHub::close_stream(uint64_t stream) {
  std::lock_guard lock(mutex_);
  streams_.erase(stream);
  // Listeners are not tied to a particular stream: with two open, closing one keeps them all.
  if (streams_.empty()) listeners_.clear();
}

std::optional<std::string> EventHub::next_message(uint64_t stream, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  auto ready = [&] {
    if (shut_down_) return true;
    auto it = streams_.find(stream);
    // A missing stream counts as ready, so its reader ends at once instead of waiting out the
    // timeout.
    return it == streams_.end() || !it->second.queue.empty();
  };
  if (!changed_.wait_for(lock, timeout, ready)) return std::nullopt;
  auto it = streams_.find(stream);
  // Shutdown comes before queued frames, which are then not delivered.
  if (shut_down_ || it == streams_.end()) return std::string();
  std::string msg = std::move(it->second.queue.front());
  it->second.queue.pop_front();
  return msg;
}

std::optional<uint64_t> EventHub::listen(const std::string& event, int64_t handler) {
  std::lock_guard lock(mutex_);
  if (streams_.empty()) return std::nullopt;
  uint64_t id = next_id_++;
  listeners_[id] = {event, handler};
  return id;
}

void EventHub::unlisten(const std::string& event, uint64_t listener) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(listener);
  if (it != listeners_.end() && it->second.event == event) listeners_.erase(it);
}

bool EventHub::has_listener(const std::string& event) {
  std::lock_guard lock(mutex_);
  drop_departed_streams();
  for (const auto& [id, l] : listeners_)
    if (l.event == event) return true;
  return false;
}

void EventHub::emit(const std::string& event, const std::string& payload_json) {
  std::lock_guard lock(mutex_);
  for (const auto& [id, l] : listeners_) {
    if (l.event != event) continue;
    JsonWriter w;
    w.begin_object();
    w.key("event");
    w.string(event);
    w.key("id");
    w.integer(static_cast<int64_t>(id));
    w.key("handler");
    w.integer(l.handler);
    w.key("payload");
    w.raw(payload_json);
    w.end_object();
    std::string frame = "data: " + w.take() + "\n\n";
    // Two matching listeners and two streams make four queued frames, two per stream.
    for (auto& [sid, stream] : streams_) stream.queue.push_back(frame);
  }
  changed_.notify_all();
}

void EventHub::send_to_channel(int64_t channel, const std::string& payload_json) {
  JsonWriter w;
  w.begin_object();
  w.key("channel");
  w.integer(channel);
  w.key("payload");
  w.raw(payload_json);
  w.end_object();
  std::lock_guard lock(mutex_);
  // The blank line ends the SSE event, so the payload must hold no raw line breaks.
  std::string frame = "data: " + w.take() + "\n\n";
  for (auto& [sid, stream] : streams_) stream.queue.push_back(frame);
  changed_.notify_all();
}

void EventHub::drop_departed_streams() {
  const size_t before = streams_.size();
  // The callback runs with mutex_ held, so it must not call back into the hub.
  std::erase_if(streams_, [](const auto& entry) { return entry.second.connected && !entry.second.connected(); });
  if (streams_.size() == before) return;
  if (streams_.empty()) listeners_.clear();
  changed_.notify_all();  // their readers end
}

void EventHub::shutdown() {
  std::lock_guard lock(mutex_);
  shut_down_ = true;
  changed_.notify_all();
}

}  // namespace korva
