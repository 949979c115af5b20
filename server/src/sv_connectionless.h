// Requests from senders that are not clients: the dispatch of status queries and connect
// requests, the budget that bounds what strangers can make the server send, and the tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct MessageBuffer;
struct NetAddress;

// What strangers may make the server send, per second: replies and bytes per address and in
// total. Once half the total is spent (this second or the one before), an address gets fewer.
constexpr uint32_t STATUS_REPLIES_PER_ADDRESS = 10;
constexpr uint32_t STATUS_REPLIES_PER_ADDRESS_UNDER_PRESSURE = 1;
constexpr uint32_t STATUS_REPLIES_IN_TOTAL = 500;
constexpr uint32_t STATUS_BYTES_PER_ADDRESS = 16384;
constexpr uint32_t STATUS_BYTES_IN_TOTAL = 1 << 20;
// Addresses that played here recently have a budget of their own besides, which the total
// cannot take from them: a flood of strangers cannot keep returning players out.
constexpr size_t RETURNING_PLAYERS = 256;
constexpr uint64_t RETURNING_SECONDS = 24 * 3600;
constexpr uint32_t RETURNING_REPLIES_PER_ADDRESS = 6;
constexpr uint32_t RETURNING_REPLIES_IN_TOTAL = 50;
constexpr uint32_t RETURNING_BYTES_IN_TOTAL = 128 << 10;
// A token connects for at least this long after it was issued, and never 385 tics after.
constexpr int CHALLENGE_LIFETIME_TICS = 350;

struct ConnectionlessCounts
{
    uint64_t repliesSent;
    uint64_t bytesSent;
    uint64_t repliesDropped; // over any budget: the sum of the three below
    uint64_t droppedForAddress;
    uint64_t droppedForTotal;
    uint64_t droppedForBytes;  // the reply was larger than what was left
    uint64_t returningReplies; // paid from the returning players' own budget
};

// One reply the budgets allow, of at most maxBytes; the rest says whose budgets pay for it.
struct ReplyGrant
{
    uint32_t maxBytes;
    uint64_t second;
    int32_t returning; // the returning player's entry, or -1 for a stranger
    uint32_t slot;     // a stranger's budget slot
    bool fromReturningBudget;
};

// Routes the datagram in NetMessage from NetFrom by the number it starts with.
void SV_HandleConnectionless();
// A status reply to the address, when the budgets allow one.
void SV_AnswerStatusQuery(const NetAddress& to, std::optional<int32_t> echo);

// A connection token bound to the asker's IPv4 address (not its port) and the issue time,
// different for every reply the budgets allow the address in a second.
int32_t SV_IssueChallenge(const NetAddress& asker);
// True once for a token issued to the sender's address that has not expired; it is used up.
bool SV_CheckChallenge(int32_t token, const NetAddress& sender);

// The address played here: it has the returning players' budget for RETURNING_SECONDS.
void SV_RememberReturningPlayer(const NetAddress& address);

// Takes one reply from the budgets; nothing, counted, when they are spent.
std::optional<ReplyGrant> SV_SpendReplyBudget(const NetAddress& to);
// What the granted reply took; 0 when it was not sent because it did not fit.
void SV_ChargeReplyBytes(const ReplyGrant& grant, uint32_t sent);
// Sends the buffer when it holds at most maxBytes, and empties it; the bytes sent, 0 for none.
uint32_t SV_SendReplyIfFits(MessageBuffer& buffer, const NetAddress& to, uint32_t maxBytes);
// A reply to `to` made by send(maxBytes), which returns the bytes it sent, within the budgets.
template <typename Send> uint32_t SV_SendWithinBudget(const NetAddress& to, Send&& send)
{
    const std::optional<ReplyGrant> grant = SV_SpendReplyBudget(to);
    if (!grant) return 0;
    const uint32_t sent = send(grant->maxBytes);
    SV_ChargeReplyBytes(*grant, sent);
    return sent;
}
const ConnectionlessCounts& SV_ConnectionlessCounts();

// The keys tokens and budgets are drawn with, so a replay can check the tokens a journal holds;
// setting refuses bytes of the wrong size.
std::vector<uint8_t> SV_TokenSecret();
bool SV_SetTokenSecret(std::span<const uint8_t> bytes);
