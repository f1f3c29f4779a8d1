#include "dispatch/channel.h"

#include <mutex>

namespace korva {

namespace {

std::mutex g_sender_mutex;
ChannelSender g_sender;

}  // namespace

void install_channel_sender(ChannelSender sender) {
  std::lock_guard lock(g_sender_mutex);
  g_sender = std::move(sender);
}

void send_on_channel(const Channel& channel, const std::string& payload_json) {
  ChannelSender sender;
  {
    std::lock_guard lock(g_sender_mutex);
    sender = g_sender;
  }
  if (!sender) return;
  try {
    sender(channel.id, payload_json);
  } catch (...) {
    // A message that cannot be sent is lost; the command goes on.
  }
}

}  // namespace korva
