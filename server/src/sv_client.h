// The network half of a player record: the client's address, its two outgoing streams, the
// store of recent reliable data for resending, its bandwidth counters and compressor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "huffman.h"
#include "i_net.h"

constexpr uint32_t CLIENT_STREAM_SIZE = 8192;
// Reliable data never waits for the bandwidth and is never dropped: a burst (a crowd joining,
// a resend) is held here and goes out over several datagrams.
constexpr uint32_t RELIABLE_STREAM_SIZE = 65536;
constexpr uint32_t RESEND_STORE_SIZE = 409600;
constexpr int RESEND_SLOTS = 256;

// How much of one kind of message a client may send per second; the rest is dropped, and the
// sender is told once per second it overspent.
struct MessageBudget
{
    int32_t second_start_tic = 0;
    int32_t used = 0;
    bool noticed = false;
};

struct client_t
{
    client_t();

    NetAddress address;
    MessageBuffer unreliable{CLIENT_STREAM_SIZE}; // may be lost: positions, sounds
    MessageBuffer reliable{RELIABLE_STREAM_SIZE}; // must arrive: recorded for resend
    int16_t version = 0;
    MessageBuffer resend_store{RESEND_STORE_SIZE};
    int32_t resend_offset[RESEND_SLOTS] = {};
    int32_t resend_size[RESEND_SLOTS] = {};
    // The last bytes of a stored part that are resends the datagram carried: a resend of it sends
    // them again as they were, after a resend of the rest, instead of wrapping them once more.
    int32_t resend_carried[RESEND_SLOTS] = {};
    int32_t resend_sequence[RESEND_SLOTS]; // -1 empty
    int32_t next_sequence = 0;
    int32_t acked_sequence = -1;
    uint8_t resend_slot = 0;
    // Lost datagrams whose reliable parts wait, oldest first, until they fit a datagram.
    std::vector<int32_t> resend_pending;
    bool resend_in_stream = false; // the reliable stream holds a resend since the last datagram
    int32_t rate = 0;              // bytes per second the client accepts
    int32_t reliable_bytes = 0;
    int32_t unreliable_bytes = 0;
    int32_t last_heard_tic = 0;
    int32_t last_move_tic = 0;
    int32_t last_client_tic = 0;
    std::string connect_digest;
    bool rcon_authorised = false;
    uint32_t rcon_echo_dropped = 0; // console lines that did not fit since the last datagram
    int32_t failed_rcon_logins = 0;
    MessageBudget chat_budget;
    MessageBudget userinfo_budget;
    MessageBudget team_budget;
    // Tables of the compressed stream, made at the first compressed datagram: about 37 KB that
    // clients without compression never need.
    std::unique_ptr<HuffmanCompressor> huffman;
    std::string download_path; // empty: nothing being sent
    int32_t download_offset = 0;
    // When "need full update" was last printed for this client.
    bool full_update_noticed = false;
    int32_t full_update_notice_tic = 0;
};
