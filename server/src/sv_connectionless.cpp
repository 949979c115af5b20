// Requests from senders that are not clients: the dispatch of status queries and connect
// requests, the budget that bounds what strangers can make the server send, and the tokens.
#include "sv_connectionless.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <sys/random.h>

#include "c_dispatch.h"
#include "c_output.h"
#include "g_game.h"
#include "i_error.h"
#include "i_net.h"
#include "i_system.h"
#include "md5.h"
#include "sv_journal.h"
#include "sv_main.h"
#include "sv_master.h"
#include "version.h"

REGISTER_VERSION(sv_connectionless_cpp);

namespace
{
// A token holds the low bits of its issue second, so a check needs one hash, not one per second
// of the lifetime; then a counter, so every reply to an address in a second carries a token of
// its own; the other 24 bits are the keyed hash of both and the address.
constexpr int TOKEN_SECOND_SHIFT = 28;
constexpr int TOKEN_COUNTER_SHIFT = 24;
constexpr uint32_t TOKEN_COUNTERS = 16;
constexpr uint32_t TOKEN_HASH_MASK = (1u << TOKEN_COUNTER_SHIFT) - 1;
constexpr uint64_t TOKEN_SECONDS = 16;
constexpr uint64_t MAX_TOKEN_AGE = CHALLENGE_LIFETIME_TICS / TICS_PER_SECOND;
static_assert(MAX_TOKEN_AGE < TOKEN_SECONDS);
// Strangers count their tokens from 0, returning players from here; the budgets keep both within
// their ranges, so no two replies to one address in one second carry the same token.
constexpr uint32_t RETURNING_FIRST_COUNTER = STATUS_REPLIES_PER_ADDRESS;
static_assert(RETURNING_FIRST_COUNTER + RETURNING_REPLIES_PER_ADDRESS <= TOKEN_COUNTERS);

// Tokens come only with replies, and the budgets allow fewer replies a second than this.
constexpr uint32_t USED_TOKENS_PER_SECOND = 1024;
static_assert(STATUS_REPLIES_IN_TOTAL + RETURNING_REPLIES_IN_TOTAL < USED_TOKENS_PER_SECOND);
// A power of two: slots are picked by the top bits of a hash.
constexpr int ADDRESS_BUDGET_BITS = 16;
// The console tells of dropped replies at most this often.
constexpr uint64_t DROP_NOTICE_SECONDS = 60;

struct Secret
{
    uint8_t tokenKey[16];
    uint64_t budgetKey;
};

// What one address, or everybody, took in one second.
struct Account
{
    uint64_t second;
    uint32_t replies;
    uint32_t bytes;
    uint32_t tokens;
};

struct ReturningPlayer
{
    bool known;
    uint8_t ip[4];
    uint64_t lastPlayed; // a second of the tic clock
    Account account;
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
Account AddressAccounts[1u << ADDRESS_BUDGET_BITS];
// The second before tells whether the total is under pressure from the start of this one.
Account Total;
Account TotalBefore;
Account ReturningTotal;
ReturningPlayer Returning[RETURNING_PLAYERS];
UsedTokenSecond UsedTokens[TOKEN_SECONDS];
ConnectionlessCounts Counts;
bool DropNoticed = false;
uint64_t DropNoticeSecond = 0;

#ifdef TOVRIK_FUZZ_BUILD
// Fuzz builds only: the tokens an input holds stay valid from one run to the next.
Secret& ProcessSecret()
{
    static Secret secret{};
    return secret;
}
#else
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
Secret& ProcessSecret()
{
    static Secret secret = []
    {
        Secret drawn;
        FillRandom(&drawn, sizeof drawn);
        return drawn;
    }();
    return secret;
}
#endif

uint64_t CurrentSecond()
{
    return SV_GameMilliTime() / 1000;
}

uint32_t IpNumber(const NetAddress& address)
{
    uint32_t number;
    memcpy(&number, address.ip, sizeof number);
    return number;
}

uint32_t TokenHash(const NetAddress& address, uint64_t second, uint32_t counter)
{
    uint8_t input[sizeof Secret::tokenKey + sizeof address.ip + sizeof second + 1];
    uint8_t* at = input;
    memcpy(at, ProcessSecret().tokenKey, sizeof Secret::tokenKey);
    at += sizeof Secret::tokenKey;
    memcpy(at, address.ip, sizeof address.ip);
    at += sizeof address.ip;
    for (size_t i = 0; i < sizeof second; ++i)
        *at++ = static_cast<uint8_t>(second >> (8 * i));
    *at = static_cast<uint8_t>(counter);
    const MD5Digest digest = MD5_Sum(input);
    return (digest[0] | digest[1] << 8 | digest[2] << 16 | uint32_t{digest[3]} << 24) &
           TOKEN_HASH_MASK;
}

int32_t TokenFor(const NetAddress& address, uint64_t second, uint32_t counter)
{
    const uint32_t token = static_cast<uint32_t>(second % TOKEN_SECONDS) << TOKEN_SECOND_SHIFT |
                           counter << TOKEN_COUNTER_SHIFT | TokenHash(address, second, counter);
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

Account& Current(Account& account, uint64_t second)
{
    if (account.second != second) account = Account{second, 0, 0, 0};
    return account;
}

Account& CurrentTotal(uint64_t second)
{
    if (Total.second != second)
    {
        TotalBefore = Total.second + 1 == second ? Total : Account{};
        Total = Account{second, 0, 0, 0};
    }
    return Total;
}

bool HalfSpent(const Account& account)
{
    return account.replies * 2 >= STATUS_REPLIES_IN_TOTAL ||
           account.bytes * uint64_t{2} >= STATUS_BYTES_IN_TOTAL;
}

bool UnderPressure(uint64_t second)
{
    return HalfSpent(CurrentTotal(second)) || HalfSpent(TotalBefore);
}

bool HasRoom(const Account& account, uint32_t replies, uint32_t bytes)
{
    return account.replies < replies && account.bytes < bytes;
}

// Keyed, so a spoofed flood cannot aim at the slot of somebody else's address.
uint32_t AddressSlot(const NetAddress& address)
{
    uint64_t x = IpNumber(address) ^ ProcessSecret().budgetKey;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return static_cast<uint32_t>((x ^ (x >> 31)) >> (64 - ADDRESS_BUDGET_BITS));
}

bool IsRecent(const ReturningPlayer& player, uint64_t second)
{
    return player.known && player.lastPlayed <= second &&
           second - player.lastPlayed <= RETURNING_SECONDS;
}

// The entry of a returning player, or -1.
int32_t FindReturning(const NetAddress& address, uint64_t second)
{
    for (size_t i = 0; i < RETURNING_PLAYERS; ++i)
        if (IsRecent(Returning[i], second) && memcmp(Returning[i].ip, address.ip, 4) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// The address's own entry when it has one, else a free one, else the one that played longest
// ago.
ReturningPlayer& ReturningEntryFor(const NetAddress& address)
{
    ReturningPlayer* oldest = &Returning[0];
    for (ReturningPlayer& player : Returning)
    {
        if (player.known && memcmp(player.ip, address.ip, 4) == 0) return player;
        if (!oldest->known) continue;
        if (!player.known || player.lastPlayed < oldest->lastPlayed) oldest = &player;
    }
    *oldest = ReturningPlayer{};
    return *oldest;
}

Account& OwnAccount(const ReplyGrant& grant)
{
    return grant.returning >= 0 ? Returning[grant.returning].account : AddressAccounts[grant.slot];
}

Account& PoolAccount(const ReplyGrant& grant)
{
    return grant.fromReturningBudget ? ReturningTotal : Total;
}

void NoticeDrops(uint64_t second)
{
    if (DropNoticed && second - DropNoticeSecond < DROP_NOTICE_SECONDS) return;
    DropNoticed = true;
    DropNoticeSecond = second;
    C_Print(PRINT_NORMAL,
            "Status replies over budget are dropped: %" PRIu64 " so far (see querystats)\n",
            Counts.repliesDropped);
}

std::nullopt_t Drop(uint64_t& reason, uint64_t second)
{
    ++reason;
    ++Counts.repliesDropped;
    NoticeDrops(second);
    return std::nullopt;
}

uint32_t PerAddressLimit(const ReplyGrant& grant)
{
    if (grant.returning >= 0) return RETURNING_REPLIES_PER_ADDRESS;
    return UnderPressure(grant.second) ? STATUS_REPLIES_PER_ADDRESS_UNDER_PRESSURE
                                       : STATUS_REPLIES_PER_ADDRESS;
}

size_t RememberedPlayers()
{
    const uint64_t second = CurrentSecond();
    return static_cast<size_t>(std::count_if(std::begin(Returning), std::end(Returning),
                                             [&](const ReturningPlayer& player)
                                             { return IsRecent(player, second); }));
}

// The query may carry four bytes that the reply sends back.
void AnswerStrangersQuery()
{
    std::optional<int32_t> echo;
    if (MSG_BytesLeft() == 4) echo = MSG_ReadLong();
    SV_AnswerStatusQuery(NetFrom, echo);
}
} // namespace

void SV_HandleConnectionless()
{
    const int32_t number = MSG_ReadLong();
    if (MsgBadRead) return;
    // Browsers keep asking between levels; only a running level can be joined.
    if (number == STATUS_QUERY && (GameState == GS_LEVEL || GameState == GS_INTERMISSION))
        AnswerStrangersQuery();
    else if (number == SERVER_CHALLENGE && GameState == GS_LEVEL)
        SV_HandleConnect();
}

void SV_AnswerStatusQuery(const NetAddress& to, std::optional<int32_t> echo)
{
    SV_SendWithinBudget(to, [&](uint32_t maxBytes) { return SV_StatusReply(to, echo, maxBytes); });
}

int32_t SV_IssueChallenge(const NetAddress& asker)
{
    const uint64_t second = CurrentSecond();
    const int32_t returning = FindReturning(asker, second);
    if (returning >= 0)
    {
        Account& account = Current(Returning[returning].account, second);
        return TokenFor(asker, second,
                        RETURNING_FIRST_COUNTER + account.tokens++ % RETURNING_REPLIES_PER_ADDRESS);
    }
    Account& account = Current(AddressAccounts[AddressSlot(asker)], second);
    return TokenFor(asker, second, account.tokens++ % STATUS_REPLIES_PER_ADDRESS);
}

bool SV_CheckChallenge(int32_t token, const NetAddress& sender)
{
    const uint64_t now = CurrentSecond();
    const uint32_t bits = static_cast<uint32_t>(token);
    const uint64_t issued = bits >> TOKEN_SECOND_SHIFT;
    const uint32_t counter = (bits >> TOKEN_COUNTER_SHIFT) % TOKEN_COUNTERS;
    const uint64_t age = (now - issued) % TOKEN_SECONDS;
    if (age > MAX_TOKEN_AGE || age > now) return false;
    const uint64_t second = now - age;
    return TokenFor(sender, second, counter) == token && MarkUsed(token, sender, second);
}

void SV_RememberReturningPlayer(const NetAddress& address)
{
    ReturningPlayer& player = ReturningEntryFor(address);
    player.known = true;
    memcpy(player.ip, address.ip, sizeof player.ip);
    player.lastPlayed = CurrentSecond();
}

std::optional<ReplyGrant> SV_SpendReplyBudget(const NetAddress& to)
{
    const uint64_t second = CurrentSecond();
    const int32_t returning = FindReturning(to, second);
    ReplyGrant grant{0, second, returning, returning < 0 ? AddressSlot(to) : 0, false};
    Account& own = Current(OwnAccount(grant), second);
    if (own.replies >= PerAddressLimit(grant) || own.bytes >= STATUS_BYTES_PER_ADDRESS)
        return Drop(Counts.droppedForAddress, second);
    Account& total = CurrentTotal(second);
    Account& reserved = Current(ReturningTotal, second);
    uint32_t poolBytes = STATUS_BYTES_IN_TOTAL;
    if (!HasRoom(total, STATUS_REPLIES_IN_TOTAL, STATUS_BYTES_IN_TOTAL))
    {
        if (returning < 0 ||
            !HasRoom(reserved, RETURNING_REPLIES_IN_TOTAL, RETURNING_BYTES_IN_TOTAL))
            return Drop(Counts.droppedForTotal, second);
        grant.fromReturningBudget = true;
        poolBytes = RETURNING_BYTES_IN_TOTAL;
    }
    Account& pool = PoolAccount(grant);
    ++own.replies;
    ++pool.replies;
    grant.maxBytes = std::min(STATUS_BYTES_PER_ADDRESS - own.bytes, poolBytes - pool.bytes);
    return grant;
}

void SV_ChargeReplyBytes(const ReplyGrant& grant, uint32_t sent)
{
    if (sent == 0) return;
    ++Counts.repliesSent;
    Counts.bytesSent += sent;
    if (grant.fromReturningBudget) ++Counts.returningReplies;
    // A second that ended meanwhile took what it took; the new one owes nothing.
    for (Account* account : {&OwnAccount(grant), &PoolAccount(grant)})
        if (account->second == grant.second) account->bytes += sent;
}

uint32_t SV_SendReplyIfFits(MessageBuffer& buffer, const NetAddress& to, uint32_t maxBytes)
{
    const uint32_t length = buffer.length;
    if (length > maxBytes)
    {
        SZ_Clear(buffer);
        ++Counts.droppedForBytes;
        ++Counts.repliesDropped;
        NoticeDrops(CurrentSecond());
        return 0;
    }
    return NET_SendPacket(buffer, to) == static_cast<int>(length) + 1 ? length : 0;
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
    C_Print(PRINT_NORMAL,
            "Dropped: %" PRIu64 " over an address's budget, %" PRIu64 " over the total, %" PRIu64
            " larger than the bytes left\n",
            Counts.droppedForAddress, Counts.droppedForTotal, Counts.droppedForBytes);
    C_Print(PRINT_NORMAL,
            "Returning players: %zu remembered, %" PRIu64 " replies from their own budget\n",
            RememberedPlayers(), Counts.returningReplies);
}

std::vector<uint8_t> SV_TokenSecret()
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&ProcessSecret());
    return {bytes, bytes + sizeof(Secret)};
}

bool SV_SetTokenSecret(std::span<const uint8_t> bytes)
{
    if (bytes.size() != sizeof(Secret)) return false;
    memcpy(&ProcessSecret(), bytes.data(), sizeof(Secret));
    return true;
}
