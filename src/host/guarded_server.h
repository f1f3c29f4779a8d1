// The HTTP server of the loopback host, with the guards the library lacks.
//
// The library gives each connection a worker thread from the moment it is
// accepted, so clients that send their headers a line at a time, or their
// bodies a byte at a time, held every worker and the page's calls waited.
// Here no worker is given to a connection until its request is in:
//   - one event loop reads every connection's headers; they must be complete
//     within a short header budget, or the connection is closed;
//   - the headers are then shown to `admit`, which says whether the request
//     is the page's own (it carries the secret) and how much body to read
//     first: the page's bodies are read by the loop too, within the
//     whole-request deadline, so a slow body holds no worker either;
//   - only then does a worker serve the request, reading nothing it does not
//     already hold. A few workers are kept for the page's requests, so even
//     with every other worker busy (files sent to slow readers) its calls go
//     on. A kept-alive connection goes back to the loop between requests.
//
// A request refused before its body is read (see BridgeServer) ends its
// connection once the refusal has gone out: the unread body must never be
// taken for the next request.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace korva {

class ConnectionLoop;

class GuardedServer : public httplib::Server {
 public:
  struct Limits {
    // Time for a request's headers to arrive, from the moment its connection
    // is accepted or its previous reply has gone out.
    std::chrono::milliseconds header_budget = std::chrono::seconds(2);
    // Time for the whole request, headers and body.
    std::chrono::milliseconds request_deadline = std::chrono::seconds(10);
  };

  // What to do with a request whose headers are in. `head` has the method,
  // the path (decoded, without the query) and the headers; no body.
  struct Admission {
    bool privileged = false;  // the page's own: may take a kept worker
    size_t body_to_read = 0;  // bytes of body the loop reads before a worker serves it
    // Time for this whole request when it needs longer than the server's
    // own deadline (a large file arriving); zero keeps that deadline.
    std::chrono::milliseconds deadline{0};
  };
  using Admit = std::function<Admission(const httplib::Request& head)>;

  GuardedServer(Limits limits, Admit admit);
  ~GuardedServer() override;

  // Lets many connections wait to be accepted: the library listens with a
  // queue of five, and clients reconnecting in a burst would fill it and
  // hold up the page's next connection by a second or more. Call after the
  // socket is bound.
  void widen_accept_queue();

  // The connection whose request the calling thread is handling; -1 outside
  // a handler. Valid until the handler's reply (and its provider) is done.
  static int current_connection();
  // Ends the current connection once its reply has gone out.
  static void close_after_reply();
  // False once the other end of `connection` has closed or reset it.
  static bool peer_still_connected(int connection);

 private:
  friend class ConnectionLoop;
  // Called on the accepting thread for each new connection: hands it to the
  // loop and returns at once.
  bool process_and_close_socket(socket_t sock) override;
  // Serves one complete request on a worker; `buffered` holds its bytes (and
  // any that followed). Returns what is left over when the connection stays.
  struct Served {
    bool keep = false;   // give the connection back to the loop
    bool drain = false;  // a refusal went out with the body unread
    std::string leftover;
  };
  Served serve(int fd, std::string buffered, std::chrono::steady_clock::time_point deadline, bool last);

  Limits limits_;
  Admit admit_;
  ConnectionLoop* loop_ = nullptr;  // owned by the library while it listens
};

}  // namespace korva
