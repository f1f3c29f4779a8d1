/*
 * Builds a throwaway certificate chain in memory and serves scripted HTTPS answers from it, next
 * to a bare HTTP server that counts hits. A constructor binds its port, starts a listening thread
 * and returns once the server runs. HTTPS requests then arrive on the library's threads, where one
 * handler records the request, picks a route under the mutex and turns the route's answer into a
 * plain, trickled or cut-off reply. Scripts, recordings and the stop flag share that mutex with
 * the test's thread. Destruction wakes sleeping answers before it stops the server and joins the
 * thread.
 */
#include "support/fake_https.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>

namespace korva::testing {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from b
  // as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, so a char above 127 must pass through
           // unsigned char.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A fresh certificate for `key`, signed by `issuer_key` under `issuer`
// (null: self-signed).
X509* make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                       const std::vector<std::pair<int, std::string>>& extensions) {
  // Shared by the whole process, so two certificates never carry the same issuer and serial pair,
  // even with several gateways.
  static std::atomic<long> serial{1};
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  // Starting an hour back keeps the certificate valid when clocks differ slightly.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                             0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The extensions are computed from these certificates: "hash" digests the subject's public key,
  // and "keyid" copies the issuer's subject key identifier. The public key must therefore be set
  // before this, and the CA needs its own identifier before it issues anything.
  X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("bad certificate extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers every field and extension set above.
  X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // The BIO owns the bytes behind data, so they are copied out before it is freed.
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

}  // namespace

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return same_name(h.first, name); });
}

std::string RecordedRequest::get_header_value(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (same_name(n, name)) return v;
  // A missing header and an empty one both give an empty string; has_header tells them apart.
  return {};
}

struct FakeHttpsGateway::Impl {
  EVP_PKEY* ca_key = nullptr;
  X509* ca_cert = nullptr;
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::unique_ptr<httplib::SSLServer> server;

  // The OpenSSL free functions accept null, so this also cleans up after a constructor that threw
  // halfway.
  ~Impl() {
    X509_free(cert);
    EVP_PKEY_free(key);
    X509_free(ca_cert);
    EVP_PKEY_free(ca_key);
  }
};

FakeHttpsGateway::FakeHttpsGateway(const std::string& san) : impl_(std::make_unique<Impl>()) {
  impl_->ca_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  impl_->ca_cert = make_certificate(impl_->ca_key, "korva test CA", nullptr, nullptr,
                                    {{NID_basic_constraints, "critical,CA:TRUE"},
                                     {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                     {NID_subject_key_identifier, "hash"}});
  impl_->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  impl_->cert = make_certificate(impl_->key, "korva test server", impl_->ca_cert, impl_->ca_key,
                                 {{NID_subject_alt_name, san},
                                  {NID_basic_constraints, "critical,CA:FALSE"},
                                  {NID_authority_key_identifier, "keyid"},
                                  {NID_ext_key_usage, "serverAuth"}});
  ca_pem_ = pem_of(impl_->ca_cert);

  impl_->server = std::make_unique<httplib::SSLServer>(impl_->cert, impl_->key);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec{req.method, req.target, req.path, {req.headers.begin(), req.headers.end()}, req.body};
    Route route;
    {
      // The lock covers only the recording and the copying of the route. The route itself runs
      // unlocked, so it may call on() or requests() without deadlock, and a slow one doesn't hold
      // up other requests.
      std::lock_guard lock(mutex_);
      requests_.push_back(rec);
      route = find_route(req.method, req.path);
    }
    FakeAnswer answer = route ? route(rec) : FakeAnswer{.status = 404, .body = {}};
    if (answer.delay.count() > 0) {
      std::unique_lock lock(mutex_);
      stopping_cv_.wait_for(lock, answer.delay, [this] { return stopping_; });
    }
    res.status = answer.status;
    for (const auto& [n, v] : answer.headers) res.set_header(n, v);
    if (answer.cut_mid_body) {
      // The provider runs after this handler has returned, so it keeps its own copy of the body.
      std::string body = answer.body;
      res.set_content_provider(body.size(), answer.content_type,
                               [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 // With a 10-byte body, the first call sends 5 bytes at offset 0;
                                 // the second arrives at offset 5 and aborts, leaving the client 5
                                 // short of the announced length.
                                 if (offset > 0) return false;  // drop the connection halfway
                                 sink.write(body.data(), body.size() / 2);
                                 return true;
                               });
    } else if (answer.chunk_size > 0) {
      std::string body = answer.body;
      auto drip = answer.drip;
      size_t chunk = answer.chunk_size;
      // Sends one piece per call: 10 bytes with a chunk of 4 go as 4, 4 and 2, and a chunked reply
      // then ends at offset 10. A stop during the wait returns false, which drops the connection.
      auto piece = [this, body, drip, chunk](size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        if (drip.count() > 0) {
          std::unique_lock lock(mutex_);
          if (stopping_cv_.wait_for(lock, drip, [this] { return stopping_; })) return false;
        }
        return sink.write(body.data() + offset, std::min(chunk, body.size() - offset));
      };
      if (answer.announce_length)
        res.set_content_provider(body.size(), answer.content_type,
                                 [piece](size_t offset, size_t, httplib::DataSink& sink) { return piece(offset, sink); });
      else
        res.set_chunked_content_provider(answer.content_type, piece);
    } else if (!answer.body.empty() || answer.status == 200) {
      res.set_content(answer.body, answer.content_type);
    }
  };
  impl_->server->Get(".*", handler);
  impl_->server->Post(".*", handler);
  impl_->server->Put(".*", handler);
  impl_->server->Delete(".*", handler);
  port_ = impl_->server->bind_to_any_port("127.0.0.1");
  // The port is bound before the thread starts, so port_ is already known. The wait below ensures
  // that stop() in the destructor finds a running server; otherwise the join could hang.
  thread_ = std::thread([this] { impl_->server->listen_after_bind(); });
  while (!impl_->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpsGateway::~FakeHttpsGateway() {
  {
    // Setting the flag under the mutex means a waiter can't miss the wake-up between testing the
    // flag and falling asleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  impl_->server->stop();
  thread_.join();
}

void FakeHttpsGateway::on(const std::string& method, const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[{method, path}] = std::move(route);
}

void FakeHttpsGateway::on(const std::string& method, const std::string& path, FakeAnswer answer) {
  on(method, path, [answer](const RecordedRequest&) { return answer; });
}

FakeHttpsGateway::Route FakeHttpsGateway::find_route(const std::string& method, const std::string& path) const {
  if (auto it = routes_.find({method, path}); it != routes_.end()) return it->second;
  const Route* best = nullptr;
  size_t best_length = 0;
  for (const auto& [key, route] : routes_) {
    const auto& [m, pattern] = key;
    if (m != method || !pattern.ends_with('*')) continue;
    std::string_view prefix(pattern.data(), pattern.size() - 1);
    if (path.starts_with(prefix) && (!best || prefix.size() > best_length)) {
      best = &route;
      best_length = prefix.size();
    }
  }
  return best ? *best : Route();
}

std::vector<RecordedRequest> FakeHttpsGateway::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

PlainHttpServer::PlainHttpServer() : server_(std::make_unique<httplib::Server>()) {
  // Runs on the server's threads while the test reads the count, hence the atomic.
  auto count = [this](const httplib::Request&, httplib::Response&) { ++hits_; };
  server_->Get(".*", count);
  server_->Post(".*", count);
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PlainHttpServer::~PlainHttpServer() {
  // Stopping makes listen_after_bind return, which lets the join finish.
  server_->stop();
  thread_.join();
}

}  // namespace korva::testing
