// What the server has written for one client, read back as the client would read it: the
// messages waiting in the record's reliable and unreliable streams.
#pragma once

#include <vector>

#include "tc_messages.h"

struct MessageBuffer;
struct player_t;

using Messages = std::vector<TcServerMessage>;

// Every message of the stream, for the record's protocol version; a stream that does not read
// to its end fails the test.
Messages CS_Reliable(const player_t& player);
Messages CS_Unreliable(const player_t& player);
// The reliable part of the last datagram sent to the record, as kept for resending: what a
// client dropped at once was told last.
Messages CS_LastSentReliable(const player_t& player);

// The messages of one kind, in stream order.
template <class Message> std::vector<Message> CS_Only(const Messages& messages)
{
    std::vector<Message> found;
    for (const TcServerMessage& message : messages)
        if (const Message* kind = std::get_if<Message>(&message)) found.push_back(*kind);
    return found;
}
