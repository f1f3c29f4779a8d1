// A host channel: the page creates one for a long-running call (an import's
// progress) and passes its id as an ordinary argument; the command sends
// messages on it while it works, and the page routes them by the id.
//
// The sender is the host's: the bridge installs one at start that puts the
// message on the page's event stream, the tests install a recorder. Sending
// never fails the command: with no sender installed, or a page that has gone,
// the message is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "codec/field_codec.h"

namespace korva {

struct Channel {
  int64_t id = 0;
};

using ChannelSender = std::function<void(int64_t channel, const std::string& payload_json)>;

// Installs the sender every command sends through; an empty one removes it.
void install_channel_sender(ChannelSender sender);

// Sends one JSON message on the channel; a missing sender or a failing send
// is dropped.
void send_on_channel(const Channel& channel, const std::string& payload_json);

}  // namespace korva

namespace korva::codec {

// The argument kind "channel": the integer id the page's createChannel gave.
template <>
struct FieldCodec<Channel> {
  static std::string kind() { return "channel"; }
  static bool decode(Channel& out, const json& v, std::string& err) {
    if (v.is_number_integer() && (v.is_number_unsigned() ? v.get<uint64_t>() <= INT64_MAX : true)) {
      out.id = v.get<int64_t>();
      return true;
    }
    err = v.is_number_integer() ? "invalid value: integer `" + v.dump() + "`, expected a channel id"
                                : invalid_type(v, "a channel id");
    return false;
  }
};

}  // namespace korva::codec
