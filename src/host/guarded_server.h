// The HTTP server of the loopback host, with the guards the library lacks.
//
// The library waits on each read of a request separately, so a client that
// sends one header line every few seconds holds a worker for as long as it
// likes; a handful of them took every worker and froze the page's calls.
// Here each request must arrive whole (headers and body) within a deadline,
// and there are workers enough that the few such clients one deadline lets
// in cannot take them all.
//
// A request refused before its body is read (see BridgeServer) ends its
// connection once the refusal has gone out: the unread body must never be
// taken for the next request.
#pragma once

#include <httplib.h>

#include <chrono>

namespace korva {

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(std::chrono::milliseconds request_deadline);

  // The connection whose request the calling thread is handling; -1 outside
  // a handler. Valid until the handler's reply (and its provider) is done.
  static int current_connection();
  // Ends the current connection once its reply has gone out.
  static void close_after_reply();
  // False once the other end of `connection` has closed or reset it.
  static bool peer_still_connected(int connection);

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::chrono::milliseconds request_deadline_;
};

}  // namespace korva
