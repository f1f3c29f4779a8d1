// A throwaway update-signing key in the minisign form the update client
// verifies: made at run time, never written into the source tree. Shared by
// the update client's tests and the test update service the browser tests
// start.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korva::testing {

inline std::string base64_of(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

class SigningKey {
 public:
  // `key_id`: the eight bytes that name the key in both texts.
  explicit SigningKey(std::string key_id) : key_id_(std::move(key_id)) {
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  }
  ~SigningKey() { EVP_PKEY_free(key_); }
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  bool valid() const { return key_ != nullptr; }

  // The configured form: base64 of the two-line public-key text.
  std::string public_key_setting() const {
    std::array<unsigned char, 32> pub{};
    size_t len = pub.size();
    EVP_PKEY_get_raw_public_key(key_, pub.data(), &len);
    std::string raw = "Ed" + key_id_ + std::string(reinterpret_cast<const char*>(pub.data()), len);
    return base64_of("untrusted comment: minisign public key TEST\n" + base64_of(raw) + "\n");
  }

  std::string sign_raw(std::string_view message) const {
    std::array<unsigned char, 64> sig{};
    size_t len = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig.data(), &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return std::string(reinterpret_cast<const char*>(sig.data()), len);
  }

  // The manifest's `signature`: base64 of the four-line signature text.
  // Prehashed ("ED") signs the BLAKE2b-512 hash of the file; legacy ("Ed")
  // signs the file itself.
  std::string sign_package(std::string_view file, bool prehashed = true,
                           std::string trusted_comment = "timestamp:1765000000\tfile:korva-erp.tar.gz",
                           std::optional<std::string> global_comment = std::nullopt) const {
    std::string message(file);
    if (prehashed) {
      std::array<unsigned char, 64> digest{};
      unsigned int n = 0;
      EVP_Digest(file.data(), file.size(), digest.data(), &n, EVP_blake2b512(), nullptr);
      message.assign(reinterpret_cast<const char*>(digest.data()), n);
    }
    std::string sig = sign_raw(message);
    std::string global = sign_raw(sig + global_comment.value_or(trusted_comment));
    std::string line2 = base64_of(std::string(prehashed ? "ED" : "Ed") + key_id_ + sig);
    return base64_of("untrusted comment: signature from test key\n" + line2 + "\ntrusted comment: " + trusted_comment +
                     "\n" + base64_of(global) + "\n");
  }

 private:
  std::string key_id_;
  EVP_PKEY* key_ = nullptr;
};

}  // namespace korva::testing
