// A local HTTPS server standing in for an outside service (the update
// server, a tax gateway). It listens on 127.0.0.1 at a port the system
// picks, with a certificate issued at start by a throwaway test CA (nothing
// is written into the source tree). Routes answer from a script the test
// sets; every request is recorded with its exact bytes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace korva::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // raw path and query, as sent
  std::string path;    // the path alone, as the server decoded it
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Header look-ups ignore case, as HTTP does.
  bool has_header(std::string_view name) const;
  std::string get_header_value(std::string_view name) const;
};

// One scripted answer.
struct FakeAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Waits this long before answering (the wait ends early when the server
  // stops, so a test never hangs on it).
  std::chrono::milliseconds delay{0};
  // Above 0: the body goes chunked, this many bytes a chunk, waiting `drip`
  // before each (a slow trickle keeps every read quick and the whole slow).
  size_t chunk_size = 0;
  std::chrono::milliseconds drip{0};
  // With chunk_size: the full length is announced and the body still goes
  // in those pieces, with the same waits.
  bool announce_length = false;
  // Announces the full length, sends half the body and drops the connection.
  bool cut_mid_body = false;
};

class FakeHttpsGateway {
 public:
  using Route = std::function<FakeAnswer(const RecordedRequest&)>;

  // `san`: the certificate's subject alternative names.
  explicit FakeHttpsGateway(const std::string& san = "IP:127.0.0.1,DNS:localhost");
  ~FakeHttpsGateway();
  FakeHttpsGateway(const FakeHttpsGateway&) = delete;
  FakeHttpsGateway& operator=(const FakeHttpsGateway&) = delete;

  // `path` is matched exactly, without the query, or ends in "*" to match
  // every path starting with the rest (the exact match wins, then the
  // longest prefix). A later script for the same method and path replaces
  // the earlier. Unscripted requests get 404.
  void on(const std::string& method, const std::string& path, Route route);
  void on(const std::string& method, const std::string& path, FakeAnswer answer);

  std::vector<RecordedRequest> requests() const;

  int port() const { return port_; }
  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // The test CA's certificate (PEM): trust it to reach this server.
  const std::string& ca_pem() const { return ca_pem_; }

 private:
  struct Impl;
  Route find_route(const std::string& method, const std::string& path) const;  // under mutex_

  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::string ca_pem_;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

// A plain-http server on 127.0.0.1 that only counts what reaches it: the
// proof that a client sent nothing over plain http.
class PlainHttpServer {
 public:
  PlainHttpServer();
  ~PlainHttpServer();
  PlainHttpServer(const PlainHttpServer&) = delete;
  PlainHttpServer& operator=(const PlainHttpServer&) = delete;

  int port() const { return port_; }
  int hits() const { return hits_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::atomic<int> hits_{0};
  std::thread thread_;
};

}  // namespace korva::testing
