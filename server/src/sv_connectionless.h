// Requests from senders that are not clients: the dispatch of status queries and connect
// requests, the budget that bounds what strangers can make the server send, and the tokens.
#pragma once

#include <cstdint>

struct NetAddress;

// The status replies strangers may buy, per second.
constexpr uint32_t STATUS_REPLIES_PER_ADDRESS = 10;
constexpr uint32_t STATUS_REPLIES_IN_TOTAL = 500;
// A token connects for at least this long after it was issued, and never 385 tics after.
constexpr int CHALLENGE_LIFETIME_TICS = 350;

struct ConnectionlessCounts
{
    uint64_t repliesSent;
    uint64_t bytesSent;
    uint64_t repliesDropped; // over the budget
};

// Routes the datagram in NetMessage from NetFrom by the number it starts with.
void SV_HandleConnectionless();

// A connection token bound to the asker's IPv4 address (not its port) and the issue time.
int32_t SV_IssueChallenge(const NetAddress& asker);
// True once for a token issued to the sender's address that has not expired; it is used up.
bool SV_CheckChallenge(int32_t token, const NetAddress& sender);

// Takes one reply from the sender's budget and the total; false, counted, when either is spent.
bool SV_SpendReplyBudget(const NetAddress& to);
const ConnectionlessCounts& SV_ConnectionlessCounts();
