#include "auth/password.h"

#include <argon2.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

extern char** environ;

namespace korva {
namespace {

std::string policy(std::string_view password) {
  auto r = validate_password_policy(password);
  return r ? "ok" : r.error().message();
}

TEST(PasswordPolicy, LengthInBytesThenAUnicodeLetterAndAnAsciiDigit) {
  const std::string too_short = "Password must be at least 8 characters";
  const std::string needs_both = "Password must include at least one letter and one number";
  const std::pair<std::string, std::string> cases[] = {
      {"abcdefg1", "ok"},
      {"abcdefgh", needs_both},
      {"12345678", needs_both},
      {"abc1", too_short},
      {"", too_short},
      {"éééé12", "ok"},                                   // 10 bytes, 6 characters
      {"\u0915\u093F\u0924\u093E\u092C1", "ok"},          // Devanagari letters and signs, one ASCII digit
      {"\u0915\u0916\u0917\u0918\u0967\u0968", needs_both},  // its only digits are Devanagari digits
      {"\u0967\u0968\u0969\u096A\u096B\u096C\u096D8", needs_both},  // non-ASCII digits are no letters either
      {"        1a", "ok"},                               // white space counts and is kept
      {"!@#$%^&*1", needs_both},
      {"\xff\xfe\xfd\xfc\xfb\xfa" "12", needs_both},      // bytes that are not UTF-8 are no letters
  };
  for (const auto& [password, expected] : cases) EXPECT_EQ(policy(password), expected) << password;
}

TEST(PasswordHash, IsAnArgon2idPhcStringWithAFreshSalt) {
  auto first = hash_password("Secret123");
  auto second = hash_password("Secret123");
  ASSERT_TRUE(first && second);
  const std::regex shape(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");
  EXPECT_TRUE(std::regex_match(*first, shape)) << *first;
  EXPECT_EQ(first->size(), 97u);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(verify_password_hash("Secret123", *first));
  EXPECT_TRUE(verify_password_hash("Secret123", *second));
  EXPECT_FALSE(verify_password_hash("Secret124", *first));
  EXPECT_FALSE(verify_password_hash("Secret123 ", *first));
  EXPECT_FALSE(verify_password_hash("", *first));
}

// Made with the reference `argon2` tool from the password "Secret123" and the
// salt "somesaltsomesalt".
constexpr const char* kOtherParams[] = {
    "$argon2i$v=19$m=4096,t=3,p=1$c29tZXNhbHRzb21lc2FsdA$DhEJuwjlBRhDTn9eOn8LMwxDyo9ytB0cmH1tq5ljK9g",
    "$argon2id$v=16$m=1024,t=2,p=2$c29tZXNhbHRzb21lc2FsdA$vWRIWqAd16/55J5Lp/wmkKYHVJz+Ss4K83gx5qTK9yo",
    "$argon2d$v=19$m=64,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$LJtlew56SEkoIQ9yLvZIxd/B5/deZQTweC43I6fxb0mx2rrpCFtDcwxtrt4RfBkoEO"
    "hWb1/CENF2Qw8kX2KDVg",
    // the largest passes and lanes accepted
    "$argon2id$v=19$m=64,t=10,p=8$c29tZXNhbHRzb21lc2FsdA$qGjoN4ae43RUrC01zBNMaef8NMh+XPsJzEJuJ9D4iYA",
};

TEST(PasswordVerify, ReadsTheParametersFromTheStoredHash) {
  for (const char* stored : kOtherParams) {
    EXPECT_TRUE(verify_password_hash("Secret123", stored)) << stored;
    EXPECT_FALSE(verify_password_hash("Secret12", stored)) << stored;
  }
}

// Correct hashes of "Secret123" that ask for more than a stored hash may:
// they never match, so a planted hash cannot make a login spend gigabytes.
TEST(PasswordVerify, HashesBeyondTheBoundsNeverMatch) {
  const char* beyond[] = {
      "$argon2id$v=19$m=64,t=11,p=1$c29tZXNhbHRzb21lc2FsdA$aLR4YJEDfvDvFuFVSk+40Kyu4Xc4rW9VoVzTeHwrD/Y",  // passes
      "$argon2id$v=19$m=72,t=1,p=9$c29tZXNhbHRzb21lc2FsdA$Cb2YZi5dRqsQfno71+ZA6COlK8QHgC5JFL6S+UnZs3A",  // lanes
      "$argon2id$v=19$m=64,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$wvXmqiYB+sNLFas1Ksp82dPSdcIPbA/zT0TETmOJxuH833ckMWxk1rSucdqYKY4"
      "lWWKJP0VqYebnp8ndivTTJOs",  // a 65-byte tag
      "$argon2id$v=19$m=64,t=1,p=1$c3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nzc3Nz"
      "c3M$y8zsuaZIrJzC+6No3d4tJXv2hyoSWRsDq/OsuLjoR3s",  // a 65-byte salt
      "$argon2id$v=19$m=262152,t=1,p=1$c29tZXNhbHRzb21lc2FsdA$Y5rsNrDrVgFoN6VkVcTyZ8NjuKavfg0TAZ4DgwSvQzU",  // memory
  };
  for (const char* stored : beyond) {
    SCOPED_TRACE(stored);
    // The library itself accepts each one: only our bounds refuse it.
    ASSERT_EQ(argon2_verify(stored, "Secret123", 9, std::string_view(stored).starts_with("$argon2id") ? Argon2_id : Argon2_i),
              ARGON2_OK);
    EXPECT_FALSE(verify_password_hash("Secret123", stored));
  }
}

TEST(PasswordVerify, UnreadableStoredTextsNeverMatch) {
  const std::string good = "$argon2id$v=19$m=4096,t=3,p=1$c29tZXNhbHRzb21lc2FsdA$";
  const std::string tag = "0ycJ8G8nhXk1dtiqLXyqORp2LZ3Rl7Wm1DcIA/a7WLI";
  const std::string cases[] = {
      "",
      "Secret123",
      "$argon2x$v=19$m=4096,t=3,p=1$c29tZXNhbHRzb21lc2FsdA$" + tag,
      "$argon2id$v=18$m=4096,t=3,p=1$c29tZXNhbHRzb21lc2FsdA$" + tag,
      "$argon2id$v=19$m=4096,t=3$c29tZXNhbHRzb21lc2FsdA$" + tag,
      "$argon2id$v=19$m=4096,t=3,p=1,p=1$c29tZXNhbHRzb21lc2FsdA$" + tag,
      "$argon2id$v=19$m=04096,t=3,p=1$c29tZXNhbHRzb21lc2FsdA$" + tag,
      "$argon2id$v=19$m=4096,t=0,p=1$c29tZXNhbHRzb21lc2FsdA$" + tag,
      "$argon2id$v=19$m=4,t=3,p=1$c29tZXNhbHRzb21lc2FsdA$" + tag,
      "$argon2id$v=19$m=99999999999,t=3,p=1$c29tZXNhbHRzb21lc2FsdA$" + tag,
      good + tag + "=",
      good + "!!!",
      good,
      good + tag + "$extra",
  };
  for (const std::string& stored : cases) EXPECT_FALSE(verify_password_hash("Secret123", stored)) << stored;
}

// ---- against Debian's `argon2` command-line tool ----

constexpr const char* kArgon2Tool = "/usr/bin/argon2";

// Runs the tool with `args` (no shell: any byte but NUL may be passed),
// feeding `input` on stdin; its trimmed standard output.
std::optional<std::string> run_tool(const std::vector<std::string>& args, const std::string& input) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  std::string program = kArgon2Tool;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, kArgon2Tool, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return std::nullopt;
  }
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::vector<std::string> our_parameters(const std::string& salt) {
  return {salt, "-id", "-t", "2", "-k", "19456", "-p", "1", "-l", "32", "-e"};
}

std::string decode_b64(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const auto at = std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(c);
    bits = (bits << 6) | static_cast<uint32_t>(at);
    if ((count += 6) >= 8) out += static_cast<char>((bits >> (count -= 8)) & 0xFF);
  }
  return out;
}

TEST(PasswordInterop, TheReferenceToolAndWeReadEachOthersHashes) {
  if (!std::filesystem::exists(kArgon2Tool)) GTEST_SKIP() << "the argon2 tool is not installed (scripts/deps installs it)";
  const std::string password = "Pässwörd 42";

  auto theirs = run_tool(our_parameters("korva-interop-01"), password);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->size(), 97u);
  EXPECT_TRUE(verify_password_hash(password, *theirs)) << *theirs;
  EXPECT_FALSE(verify_password_hash("Pässwörd 43", *theirs));

  // Ours, recomputed by the tool from the same salt, gives the same string.
  // (A salt with a NUL byte cannot travel as an argument; draw another.)
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto ours = hash_password(password);
    ASSERT_TRUE(ours);
    const std::string salt_b64 = ours->substr(31, 22);
    const std::string salt = decode_b64(salt_b64);
    ASSERT_EQ(salt.size(), 16u);
    if (salt.find('\0') != std::string::npos) continue;
    auto recomputed = run_tool(our_parameters(salt), password);
    ASSERT_TRUE(recomputed);
    EXPECT_EQ(*recomputed, *ours);
    return;
  }
  FAIL() << "no salt without a NUL byte in 20 draws";
}

}  // namespace
}  // namespace korva
