// korva_test_update_service: the update service the browser tests start. It
// serves the update manifest and packages over HTTPS on 127.0.0.1 (the fake
// HTTPS server, whose throwaway CA it writes into the folder it is given)
// and signs its packages with a throwaway key made at start.
//
//   korva_test_update_service FOLDER
//
// Its first line on stdout tells how to point korva at it:
//   {"endpoint": ..., "pubkey": ..., "ca_file": ...}
// (KORVA_UPDATE_ENDPOINT, KORVA_UPDATE_PUBKEY, KORVA_UPDATE_CA_FILE). Then it
// reads one JSON order a line from stdin and answers each with one line:
//   {"serve": "none"}   no newer version                      -> {"ok": true}
//                       (either "serve" order may add "delay_ms": the manifest
//                       then answers that much later)
//   {"serve": "offer", "version": V, "notes": N, "length": bool, "tampered": bool}
//                       offer V; its package is sent in slow pieces, with its
//                       length announced or not, and with one byte changed
//                       after signing when tampered            -> {"ok": true}
//   {"requests": true}  the manifest requests so far           -> {"requests": [{"path", "channel"}]}
// It ends when stdin closes, so it never outlives the test that started it.
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "support/fake_https.h"
#include "support/signing_key.h"

using korva::testing::FakeAnswer;
using korva::testing::FakeHttpsGateway;
using korva::testing::RecordedRequest;
using korva::testing::SigningKey;
using json = nlohmann::json;

namespace {

// Big enough for several progress reports; slow enough in 16 KiB pieces for
// a browser to see the download under way.
constexpr size_t kPackageSize = 160 * 1024;
constexpr size_t kPiece = 16 * 1024;
constexpr std::chrono::milliseconds kDrip{200};

std::string package_bytes() {
  std::string p(kPackageSize, '\0');
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<char>((i * 131 + 7) % 251);
  return p;
}

struct Offer {
  std::string manifest;  // empty: no newer version
  std::string package;
  bool length = true;
  std::chrono::milliseconds delay{0};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: korva_test_update_service FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  SigningKey signer{"\x4b\x6f\x72\x76\x61\x54\x73\x74"};
  if (!signer.valid()) {
    std::cerr << "could not make a signing key\n";
    return 1;
  }
  FakeHttpsGateway server("IP:127.0.0.1");
  const std::filesystem::path ca_file = folder / "update-service-ca.pem";
  std::ofstream(ca_file) << server.ca_pem();

  std::mutex mutex;
  Offer offer;
  server.on("GET", "/api/updates/*", [&](const RecordedRequest&) {
    std::lock_guard lock(mutex);
    if (offer.manifest.empty()) return FakeAnswer{.status = 204, .delay = offer.delay};
    return FakeAnswer{.body = offer.manifest, .delay = offer.delay};
  });
  server.on("GET", "/pkg/*", [&](const RecordedRequest&) {
    std::lock_guard lock(mutex);
    return FakeAnswer{.body = offer.package,
                      .content_type = "application/octet-stream",
                      .chunk_size = kPiece,
                      .drip = kDrip,
                      .announce_length = offer.length};
  });

  std::cout << json{{"endpoint", server.base_url() + "/api/updates/{{target}}/{{arch}}/{{current_version}}"},
                    {"pubkey", signer.public_key_setting()},
                    {"ca_file", ca_file.string()}}
                   .dump()
            << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    json order = json::parse(line, nullptr, false);
    json answer = {{"ok", true}};
    if (order.is_discarded() || !order.is_object()) {
      answer = {{"error", "not a JSON object"}};
    } else if (order.value("requests", false)) {
      json list = json::array();
      for (const auto& r : server.requests())
        if (r.path.starts_with("/api/updates/"))
          list.push_back({{"path", r.path},
                          {"channel", r.has_header("X-Korva-Update-Channel")
                                          ? json(r.get_header_value("X-Korva-Update-Channel"))
                                          : json(nullptr)}});
      answer = {{"requests", list}};
    } else if (order.value("serve", "") == "none") {
      std::lock_guard lock(mutex);
      offer = {};
      offer.delay = std::chrono::milliseconds(order.value("delay_ms", 0));
    } else if (order.value("serve", "") == "offer") {
      const std::string version = order.value("version", "");
      std::string package = package_bytes();
      const std::string signature = signer.sign_package(package);
      if (order.value("tampered", false)) package[kPackageSize / 2] ^= 0x01;
      const json manifest = {{"version", version},
                             {"notes", order.value("notes", "")},
                             {"pub_date", "2026-12-01T10:00:00Z"},
                             {"url", server.base_url() + "/pkg/korva-erp-" + version + ".tar.gz"},
                             {"signature", signature}};
      std::lock_guard lock(mutex);
      offer = {manifest.dump(), std::move(package), order.value("length", true),
               std::chrono::milliseconds(order.value("delay_ms", 0))};
    } else {
      answer = {{"error", "unknown order"}};
    }
    std::cout << answer.dump() << std::endl;
  }
  return 0;
}
