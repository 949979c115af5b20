// What the server has written for one client, read back as the client would read it: the
// messages waiting in the record's reliable and unreliable streams.
#include "client_streams.h"

#include <gtest/gtest.h>

#include "d_player.h"
#include "i_net.h"
#include "sv_main.h"

namespace
{
// A record made in memory, without a handshake, reads as the current protocol.
int ReadingVersion(const player_t& player)
{
    return player.client.version != 0 ? player.client.version : PROTOCOL_VERSION;
}

Messages ReadStream(const player_t& player, const uint8_t* data, uint32_t length)
{
    MSG_LoadNetMessage(data, length);
    const TcReadResult result = TC_ReadMessages(ReadingVersion(player));
    EXPECT_EQ(result.error, "");
    return result.messages;
}
} // namespace

Messages CS_Reliable(const player_t& player)
{
    return ReadStream(player, player.client.reliable.data, player.client.reliable.length);
}

Messages CS_Unreliable(const player_t& player)
{
    return ReadStream(player, player.client.unreliable.data, player.client.unreliable.length);
}

Messages CS_LastSentReliable(const player_t& player)
{
    const client_t& client = player.client;
    const uint8_t slot = static_cast<uint8_t>(client.resend_slot - 1);
    return ReadStream(player, client.resend_store.data + client.resend_offset[slot],
                      static_cast<uint32_t>(client.resend_size[slot]));
}
