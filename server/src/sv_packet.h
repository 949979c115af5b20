// One datagram per client and tic: its sequence number, the reliable and unreliable streams
// under the bandwidth limit, optional compression, and the resend of reliable data lost.
#pragma once

#include <cstddef>
#include <cstdint>

class cvar_t;
struct client_t;
struct HuffmanCompressor;
struct MessageBuffer;
struct player_t;

extern cvar_t sv_networkcompression;

constexpr uint32_t SEQUENCE_SIZE = 4;
// The largest datagram a common path carries without fragments, with room for IP and UDP
// headers: the unreliable stream and extra resends never push a datagram past it.
constexpr uint32_t DATAGRAM_TARGET = 1400;

// The reliable stream goes a run of whole messages at a time, within DATAGRAM_TARGET unless one
// message alone is larger; the rest waits for the next datagrams. False when the client was
// dropped because its reliable stream overflowed or holds a message no datagram can carry.
bool SV_SendPacket(player_t& player);
// Datagrams until the reliable stream is empty, for a client about to be let go: its last
// messages must not wait for a datagram it will never get. False when it was dropped.
bool SV_SendAllReliable(player_t& player);
// The client's compression tables, made when first needed.
HuffmanCompressor& SV_Compressor(client_t& client);
// Compresses the datagram in place behind its header when that gains, marking it compressed.
void SV_CompressPacket(MessageBuffer& buffer, size_t header, client_t& client);
// The client has the datagram of this sequence: the reliable parts of the datagrams it skipped
// wait to be sent again, oldest first, in as many of the next datagrams as they need.
// Acknowledgements older than the last one or of datagrams never sent are ignored.
void SV_AcknowledgePacket(player_t& player, int32_t sequence);
