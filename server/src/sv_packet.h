// One datagram per client and tic: its sequence number, the reliable and unreliable streams
// under the bandwidth limit, optional compression, and the resend of reliable data lost.
#pragma once

#include <cstddef>
#include <cstdint>

class cvar_t;
struct client_t;
struct MessageBuffer;
struct player_t;

extern cvar_t sv_networkcompression;

constexpr uint32_t SEQUENCE_SIZE = 4;

// False when the client was dropped because its reliable stream overflowed or could not fit one
// datagram with the sequence number.
bool SV_SendPacket(player_t& player);
// Compresses the datagram in place behind its header when that gains, marking it compressed.
void SV_CompressPacket(MessageBuffer& buffer, size_t header, client_t& client);
// The client has the datagram of this sequence: reliable parts of the datagrams it skipped are
// written again into its reliable stream. Acknowledgements older than the last one or of
// datagrams never sent are ignored.
void SV_AcknowledgePacket(player_t& player, int32_t sequence);
