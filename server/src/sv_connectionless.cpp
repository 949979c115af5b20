// Requests from senders that are not clients: the dispatch of status queries and connect
// requests, the budget that bounds what strangers can make the server send, and the tokens.
#include "sv_connectionless.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <optional>
#include <sys/random.h>

#include "c_dispatch.h"
#include "c_output.h"
#include "g_game.h"
#include "i_error.h"
#include "i_net.h"
#include "i_system.h"
#include "md5.h"
#include "sv_main.h"
#include "sv_master.h"
#include "version.h"

REGISTER_VERSION(sv_connectionless_cpp);

namespace
{
// Tokens carry the low bits of their issue second, so a check needs one hash, not one per
// second of the lifetime; the other 28 bits are the keyed hash.
constexpr int TOKEN_SECOND_SHIFT = 28;
constexpr uint32_t TOKEN_HASH_MASK = (1u << TOKEN_SECOND_SHIFT) - 1;
constexpr uint64_t TOKEN_SECONDS = 16;
constexpr uint64_t MAX_TOKEN_AGE = CHALLENGE_LIFETIME_TICS / TICS_PER_SECOND;
static_assert(MAX_TOKEN_AGE < TOKEN_SECONDS);

// One token per address and second exists, and at most STATUS_REPLIES_IN_TOTAL addresses a
// second get one from a reply, besides the clients: this leaves room for both.
constexpr uint32_t USED_TOKENS_PER_SECOND = 1024;
// A power of two: slots are picked by the top bits of a hash.
constexpr int ADDRESS_BUDGET_BITS = 12;

struct Secret
{
    uint8_t tokenKey[16];
    uint64_t budgetKey;
};

struct BudgetSlot
{
    uint64_t second;
    uint32_t replies;
};

struct UsedToken
{
    int32_t token;
    uint8_t ip[4];
};

struct UsedTokenSecond
{
    uint64_t second;
    uint32_t count;
    UsedToken tokens[USED_TOKENS_PER_SECOND];
};

// Addresses share a slot when their hashes meet; a shared slot only ever lowers a budget.
BudgetSlot AddressBudgets[1u << ADDRESS_BUDGET_BITS];
BudgetSlot TotalBudget;
UsedTokenSecond UsedTokens[TOKEN_SECONDS];
ConnectionlessCounts Counts;

void FillRandom(void* destination, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(destination);
    while (size > 0)
    {
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0)
        {
            if (errno == EINTR) continue;
            I_RaiseFatal("getrandom: %s", strerror(errno));
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
}

// Drawn on first use, so nobody can know it from the binary or the start time.
const Secret& ProcessSecret()
{
    static const Secret secret = []
    {
        Secret drawn;
        FillRandom(&drawn, sizeof drawn);
        return drawn;
    }();
    return secret;
}

uint64_t CurrentSecond()
{
    return I_TicTime() / TICS_PER_SECOND;
}

uint32_t IpNumber(const NetAddress& address)
{
    uint32_t number;
    memcpy(&number, address.ip, sizeof number);
    return number;
}

uint32_t TokenHash(const NetAddress& address, uint64_t second)
{
    uint8_t input[sizeof Secret::tokenKey + sizeof address.ip + sizeof second];
    memcpy(input, ProcessSecret().tokenKey, sizeof Secret::tokenKey);
    memcpy(input + sizeof Secret::tokenKey, address.ip, sizeof address.ip);
    for (size_t i = 0; i < sizeof second; ++i)
        input[sizeof Secret::tokenKey + sizeof address.ip + i] =
            static_cast<uint8_t>(second >> (8 * i));
    const MD5Digest digest = MD5_Sum(input);
    return (digest[0] | digest[1] << 8 | digest[2] << 16 | uint32_t{digest[3]} << 24) &
           TOKEN_HASH_MASK;
}

int32_t TokenFor(const NetAddress& address, uint64_t second)
{
    const uint32_t token = static_cast<uint32_t>(second % TOKEN_SECONDS) << TOKEN_SECOND_SHIFT |
                           TokenHash(address, second);
    return static_cast<int32_t>(token);
}

// Records a first use; false when the token was used already or no room is left.
bool MarkUsed(int32_t token, const NetAddress& sender, uint64_t second)
{
    UsedTokenSecond& used = UsedTokens[second % TOKEN_SECONDS];
    if (used.second != second)
    {
        used.second = second;
        used.count = 0;
    }
    for (uint32_t i = 0; i < used.count; ++i)
        if (used.tokens[i].token == token && memcmp(used.tokens[i].ip, sender.ip, 4) == 0)
            return false;
    if (used.count == USED_TOKENS_PER_SECOND) return false;
    UsedToken& entry = used.tokens[used.count++];
    entry.token = token;
    memcpy(entry.ip, sender.ip, sizeof entry.ip);
    return true;
}

uint32_t& RepliesThisSecond(BudgetSlot& slot, uint64_t second)
{
    if (slot.second != second)
    {
        slot.second = second;
        slot.replies = 0;
    }
    return slot.replies;
}

// Keyed, so a spoofed flood cannot aim at the slot of somebody else's address.
BudgetSlot& AddressBudget(const NetAddress& address)
{
    uint64_t x = IpNumber(address) ^ ProcessSecret().budgetKey;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return AddressBudgets[(x ^ (x >> 31)) >> (64 - ADDRESS_BUDGET_BITS)];
}

// The query may carry four bytes that the reply sends back.
void AnswerStatusQuery()
{
    if (!SV_SpendReplyBudget(NetFrom)) return;
    std::optional<int32_t> echo;
    if (MSG_BytesLeft() == 4) echo = MSG_ReadLong();
    const uint32_t sent = SV_StatusReply(NetFrom, echo);
    if (sent == 0) return;
    ++Counts.repliesSent;
    Counts.bytesSent += sent;
}
} // namespace

void SV_HandleConnectionless()
{
    const int32_t number = MSG_ReadLong();
    if (MsgBadRead) return;
    // Browsers keep asking between levels; only a running level can be joined.
    if (number == STATUS_QUERY && (GameState == GS_LEVEL || GameState == GS_INTERMISSION))
        AnswerStatusQuery();
    else if (number == SERVER_CHALLENGE && GameState == GS_LEVEL)
        SV_HandleConnect();
}

int32_t SV_IssueChallenge(const NetAddress& asker)
{
    return TokenFor(asker, CurrentSecond());
}

bool SV_CheckChallenge(int32_t token, const NetAddress& sender)
{
    const uint64_t now = CurrentSecond();
    const uint64_t issued = static_cast<uint32_t>(token) >> TOKEN_SECOND_SHIFT;
    const uint64_t age = (now - issued) % TOKEN_SECONDS;
    if (age > MAX_TOKEN_AGE || age > now) return false;
    const uint64_t second = now - age;
    return TokenFor(sender, second) == token && MarkUsed(token, sender, second);
}

bool SV_SpendReplyBudget(const NetAddress& to)
{
    const uint64_t second = CurrentSecond();
    uint32_t& own = RepliesThisSecond(AddressBudget(to), second);
    uint32_t& total = RepliesThisSecond(TotalBudget, second);
    if (own >= STATUS_REPLIES_PER_ADDRESS || total >= STATUS_REPLIES_IN_TOTAL)
    {
        ++Counts.repliesDropped;
        return false;
    }
    ++own;
    ++total;
    return true;
}

const ConnectionlessCounts& SV_ConnectionlessCounts()
{
    return Counts;
}

BEGIN_COMMAND(querystats)
{
    C_Print(PRINT_NORMAL,
            "Status replies: %" PRIu64 " sent (%" PRIu64 " bytes), %" PRIu64
            " dropped over budget\n",
            Counts.repliesSent, Counts.bytesSent, Counts.repliesDropped);
}
