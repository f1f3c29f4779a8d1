// Host events for the page (the window's close request, updater progress),
// carried over one server-sent-event stream per open page.
//
// A listener registered by the page lives as long as the page's event stream:
// a page that reloads or closes takes its listeners with it, so a close
// request is never handed to a page that is no longer there. A stream learns
// of its page's going only when it next writes (up to a keep-alive later), so
// the question "is anyone listening" asks each stream's connection first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace korva {

inline constexpr std::string_view kCloseRequestedEvent = "close-requested";
// A command that reads the company file's verdict waits for its check:
// {"companyId", "waitedSeconds", "done"} each second and once at the end.
inline constexpr std::string_view kFileCheckEvent = "company-file-check";

class EventHub {
 public:
  // A stream subscription; returns its id. `connected` tells whether the
  // stream's page is still there (absent: always).
  uint64_t open_stream(std::function<bool()> connected = {});
  void close_stream(uint64_t stream);
  // Waits up to `timeout` for the next message of the stream (an SSE frame);
  // nullopt on timeout, "" once the hub shuts down.
  std::optional<std::string> next_message(uint64_t stream, std::chrono::milliseconds timeout);

  // The page's "listen": event name and the page's handler id; returns the
  // listener id. Listening needs an open stream.
  std::optional<uint64_t> listen(const std::string& event, int64_t handler);
  void unlisten(const std::string& event, uint64_t listener);
  // Streams whose page has gone are dropped first, with their listeners.
  bool has_listener(const std::string& event);

  // Sends `payload_json` to every listener of `event`.
  void emit(const std::string& event, const std::string& payload_json);

  // Sends one message on a channel the page created for a long-running call
  // (update download progress, import progress). The page passes the
  // channel's id with the call and routes the frames by it.
  void send_to_channel(int64_t channel, const std::string& payload_json);

  void shutdown();

 private:
  struct Stream {
    std::deque<std::string> queue;
    std::function<bool()> connected;
  };
  struct Listener {
    std::string event;
    int64_t handler;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t next_id_ = 1;
  void drop_departed_streams();  // mutex_ held

  std::map<uint64_t, Stream> streams_;
  std::map<uint64_t, Listener> listeners_;
  bool shut_down_ = false;
};

}  // namespace korva
