// One workstation of the Team Mode load test and its benchmark: signs in as
// its own user and device, then posts sales invoices and receipts to a
// server on 127.0.0.1 under its own idempotency keys, each on a connection
// of its own as a workstation's core does.
//
//   korva_team_load JOB_JSON
//
// JOB_JSON: {"port", "company_id", "username", "password", "device_id",
// "posts" (how many), "key_prefix" (key i is prefix + i) or "key" (one key
// for every post), "paths" (cycled, e.g. ["/sales", "/receipt"]), "inputs"
// (an input per path, by path), and optionally "go_file" (posting starts
// once that file exists, so that several tools start together)}.
//
// Prints one JSON line per post: {"path", "key", "status", "micros", "body"}
// (status 0 when no reply came). Exits 2 when the job is unreadable or the
// sign-in is refused. Every request goes to 127.0.0.1 only.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "team/team_client.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using korva::testing::RawReply;

// One request on a new connection, the whole reply read until the server closes.
RawReply exchange(uint16_t port, const std::string& path, const std::string& body) {
  return korva::testing::raw_exchange(port, korva::testing::http_post(path, body));
}

int run(const json& job) {
  const auto port = job.at("port").get<uint16_t>();
  const std::string company_id = job.at("company_id");
  const RawReply session = exchange(port, "/session",
                                 json{{"company_id", company_id},
                                      {"device_id", job.at("device_id")},
                                      {"device_name", "Load " + job.at("device_id").get<std::string>()},
                                      {"app_version", "0.1.13"},
                                      {"username", job.at("username")},
                                      {"password", job.at("password")}}
                                     .dump());
  const json granted = json::parse(session.body, nullptr, false);
  if (session.status != 200 || !granted.is_object() || !granted.contains("token")) {
    std::fprintf(stderr, "sign-in refused: %d %s\n", session.status, session.body.c_str());
    return 2;
  }
  const std::string token = granted["token"];

  if (job.contains("go_file")) {
    const std::filesystem::path go = job["go_file"].get<std::string>();
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(go) && Clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  const json& paths = job.at("paths");
  const int posts = job.at("posts");
  for (int i = 0; i < posts; ++i) {
    const std::string path = paths.at(static_cast<size_t>(i) % paths.size());
    const std::string key =
        job.contains("key") ? job["key"].get<std::string>() : job.at("key_prefix").get<std::string>() + std::to_string(i);
    const json body = {{"company_id", company_id}, {"token", token}, {"idempotency_key", key},
                       {"input", job.at("inputs").at(path)}};
    const auto started = Clock::now();
    const RawReply reply = exchange(port, path, body.dump());
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
    std::printf("%s\n", json{{"path", path}, {"key", key}, {"status", reply.status}, {"micros", micros},
                              {"body", reply.body}}
                            .dump()
                            .c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korva_team_load JOB_JSON\n");
    return 2;
  }
  const json job = json::parse(argv[1], nullptr, false);
  if (!job.is_object()) {
    std::fprintf(stderr, "the job is not a JSON object\n");
    return 2;
  }
  try {
    return run(job);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unreadable job: %s\n", e.what());
    return 2;
  }
}
