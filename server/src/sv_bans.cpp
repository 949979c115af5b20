// Access control: bans of addresses and address ranges, kept in a ban file across restarts, and
// who may take a client slot: a banned address is refused, and one address holds few records.
#include "sv_bans.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "cmdlib.h"
#include "d_player.h"
#include "i_net.h"
#include "m_atomicfile.h"
#include "m_misc.h"
#include "sv_banfile.h"
#include "sv_connectionless.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "sv_teams.h"
#include "version.h"

// Keeps one list of bans in memory and decides from it who may connect. Console commands and the
// calls for failed logins change the list through ApplyBan, which then has the file rewritten.
// SV_LoadBans merges the file into the list once at start-up; until then changes are kept in
// memory and merely noted, so the file's bans are not overwritten. Expired bans have no timer:
// they are dropped whenever the list is searched, changed, shown or saved. SV_RefuseConnect looks
// for a covering ban first, then counts the records the address holds, and answers a refused
// sender without giving it a record.
REGISTER_VERSION(sv_bans_cpp);

cvar_t sv_banfile("sv_banfile", "tovsrv.bans", CVF_ARCHIVE | CVF_WRITEPROTECT);
cvar_t sv_rconbanminutes("sv_rconbanminutes", "10", CVF_ARCHIVE);
cvar_t sv_maxclientsperip("sv_maxclientsperip", "8", CVF_ARCHIVE);

namespace
{
// Holds the three lines of a ban refusal with the longest reason, 200 bytes, and the disconnect.
constexpr uint32_t REFUSAL_BYTES = 1024;
constexpr int64_t SECONDS_PER_MINUTE = 60;
constexpr const char* FAILED_LOGINS_REASON = "Too many failed remote console logins";

// The minutes and the reason of a ban command.
struct BanTerms
{
    int64_t minutes;
    std::string reason;
};

int64_t WallClock()
{
    return static_cast<int64_t>(time(nullptr));
}

// Expiry and new end times are both measured by this clock, so replacing it through SV_SetBanClock
// moves them together.
BanClock Now = WallClock;

// Built on first use and never destroyed: commands may run from exit handlers.
std::vector<BanEntry>& Bans()
{
    static auto* bans = new std::vector<BanEntry>;
    return *bans;
}

// Bans made before the file was read are written once it was, so the file's own are kept.
bool Loaded = false;
// Set by WriteBans when it is called too early; SV_LoadBans then makes up for the write.
bool ChangedBeforeLoad = false;
// A file that exists but could not be read is never overwritten: its bans would be lost.
bool FileUntouchable = false;

uint32_t HostOrder(const NetAddress& address)
{
    return uint32_t{address.ip[0]} << 24 | uint32_t{address.ip[1]} << 16 |
           uint32_t{address.ip[2]} << 8 | address.ip[3];
}

// "1 ban", "2 bans".
std::string Counted(int64_t count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Rounds up, so a ban with 61 seconds left shows 2 minutes and one with a second left shows 1, not
// 0. Not for permanent bans, whose ends is 0.
int64_t MinutesLeft(const BanEntry& ban, int64_t now)
{
    return (ban.ends - now + SECONDS_PER_MINUTE - 1) / SECONDS_PER_MINUTE;
}

// A ban is over in the very second it ends. The test for 0 comes first, or permanent bans would
// count as long expired.
bool Expired(const BanEntry& ban, int64_t now)
{
    return ban.ends != 0 && ban.ends <= now;
}

void DropExpired()
{
    const int64_t now = Now();
    std::erase_if(Bans(), [&](const BanEntry& ban) { return Expired(ban, now); });
}

// Finds the same network and width, not a wider range around it. The pointer goes stale as soon as
// the list grows or loses an entry.
BanEntry* FindExact(const BanRange& range)
{
    for (BanEntry& ban : Bans())
        if (SV_SameRange(ban.range, range)) return &ban;
    return nullptr;
}

// The narrowest ban covering the address, whose reason is the most likely to concern it.
const BanEntry* FindCovering(uint32_t ip)
{
    DropExpired();
    const BanEntry* found = nullptr;
    for (const BanEntry& ban : Bans())
        if (SV_RangeCovers(ban.range, ip) &&
            (found == nullptr || ban.range.bits > found->range.bits))
            found = &ban;
    return found;
}

void WriteBans()
{
    if (!Loaded)
    {
        ChangedBeforeLoad = true;
        return;
    }
    const std::string path = SV_BanFilePath();
    if (path.empty()) return;
    if (FileUntouchable)
    {
        C_Print(PRINT_NORMAL, "Bans are not saved: \"%s\" could not be read at start-up\n",
                path.c_str());
        return;
    }
    DropExpired();
    // After a failed write the list in memory stays in force, and the next change tries again.
    if (const int error = SV_WriteBanFile(path, Bans())) M_ReportWriteError(path, error);
}

// False when the list is full.
bool AddBan(const BanRange& range, int64_t ends, const std::string& reason)
{
    DropExpired();
    // Looked for before the size is checked, so a ban can be changed even when the list is full.
    // Replacing in place also keeps each range unique, which FindCovering and unban rely on.
    if (BanEntry* existing = FindExact(range))
    {
        existing->ends = ends;
        existing->reason = reason;
        return true;
    }
    if (Bans().size() >= MAX_BANS) return false;
    Bans().push_back({range, ends, reason});
    return true;
}

void ApplyBan(const BanRange& range, const BanTerms& terms)
{
    // 10 minutes from second 1000 end at 1600. Both ways in limit the minutes to MAX_BAN_MINUTES,
    // about 3.2 billion seconds, so the sum stays far inside 64 bits.
    const int64_t ends = terms.minutes == 0 ? 0 : Now() + terms.minutes * SECONDS_PER_MINUTE;
    if (!AddBan(range, ends, terms.reason))
    {
        C_Print(PRINT_NORMAL, "The ban list is full (%zu bans): %s is not banned\n", MAX_BANS,
                SV_BanRangeText(range).c_str());
        // Nothing changed, so the file is left alone.
        return;
    }
    const std::string how =
        terms.minutes == 0 ? "permanently" : "for " + Counted(terms.minutes, "minute");
    C_Print(PRINT_NORMAL, "Banned %s %s%s%s\n", SV_BanRangeText(range).c_str(), how.c_str(),
            terms.reason.empty() ? "" : ": ", terms.reason.c_str());
    WriteBans();
}

// Words that begin like a number are the minutes, and must be a valid count of them.
bool LooksLikeMinutes(const char* word)
{
    return isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' || word[0] == '+';
}

std::optional<int64_t> ParseMinutes(const char* word)
{
    errno = 0;
    char* end = nullptr;
    const long long minutes = strtoll(word, &end, 10);
    // The whole word must be the number: "10m" stops at the m and is refused. errno catches
    // numbers too large for strtoll, and end == word a lone sign.
    if (errno != 0 || end == word || *end != '\0' || minutes < 0 || minutes > MAX_BAN_MINUTES)
        return std::nullopt;
    return minutes;
}

// The words from first on: the minutes when they come first, then the reason; nothing, with
// the complaint printed, when the minutes are not valid.
std::optional<BanTerms> ParseTerms(const char* command, int first, int argc, char** argv)
{
    BanTerms terms{0, ""};
    if (first < argc && LooksLikeMinutes(argv[first]))
    {
        const std::optional<int64_t> minutes = ParseMinutes(argv[first]);
        if (!minutes)
        {
            C_Print(PRINT_NORMAL, "%s: \"%s\" is not a number of minutes from 0 to %" PRId64 "\n",
                    command, C_EscapeControlCharacters(argv[first]).c_str(), MAX_BAN_MINUTES);
            return std::nullopt;
        }
        terms.minutes = *minutes;
        // Steps past the minutes, so they do not become the first word of the reason.
        ++first;
    }
    terms.reason = SV_CleanBanReason(JoinWords(first, argc, argv));
    return terms;
}

std::optional<BanRange> RangeArgument(const char* command, const char* text)
{
    const std::optional<BanRange> range = SV_ParseBanRange(text);
    if (!range)
        C_Print(PRINT_NORMAL, "%s: \"%s\" is not an address or an address/bits range\n", command,
                C_EscapeControlCharacters(text).c_str());
    return range;
}

// The setting's value truncated to 0..limit; anything but a positive number is 0.
int64_t CountSetting(const cvar_t& var, int64_t limit)
{
    const double value = var.value;
    // Written as a negation so that a NaN, for which every comparison is false, also gives 0.
    if (!(value > 0)) return 0;
    // The limit is tested before the conversion, because converting a double that does not fit the
    // integer is undefined. 10.7 gives 10, and 0.5 gives 0, which callers take as switched off.
    return value >= static_cast<double>(limit) ? limit : static_cast<int64_t>(value);
}

// The file's bans are taken unless this run banned the same range anew.
void TakeBans(const std::string& path, std::vector<BanEntry>& read)
{
    const int64_t now = Now();
    size_t taken = 0, expired = 0;
    for (BanEntry& ban : read)
    {
        // Bans taken earlier in this loop are found as well, so of two unexpired lines for one
        // range the first stays.
        if (FindExact(ban.range) != nullptr) continue;
        if (Expired(ban, now))
        {
            ++expired;
            continue;
        }
        // Tested after the duplicates and expired bans were passed over, as those need no room.
        if (Bans().size() >= MAX_BANS)
        {
            C_Print(PRINT_NORMAL, "%s: more than %zu bans; the rest are skipped\n", path.c_str(),
                    MAX_BANS);
            break;
        }
        Bans().push_back(std::move(ban));
        ++taken;
    }
    C_Print(PRINT_NORMAL, "%s read from \"%s\", %zu expired\n",
            Counted(static_cast<int64_t>(taken), "ban").c_str(), path.c_str(), expired);
}

int RecordsFrom(const NetAddress& address)
{
    // Compares the address without the port, so players behind one shared address count together.
    // Disconnected records do not count.
    return static_cast<int>(std::count_if(players.begin(), players.end(),
                                          [&](const player_t& player)
                                          {
                                              return player.playerstate != PST_DISCONNECT &&
                                                     memcmp(player.client.address.ip, address.ip,
                                                            sizeof address.ip) == 0;
                                          }));
}

// Prints, then a disconnect, in a datagram of its own: the sender gets no record.
void SendRefusal(const NetAddress& to, std::initializer_list<std::string> lines)
{
    // Made once and reused for later refusals, so it must be cleared before each use.
    static MessageBuffer* const buffer = new MessageBuffer(REFUSAL_BYTES);
    SZ_Clear(*buffer);
    // The sequence number of a client's first datagram.
    MSG_WriteLong(*buffer, 0);
    for (const std::string& line : lines)
        if (!line.empty()) SVC_WritePrint(*buffer, PRINT_NORMAL, line.c_str());
    SVC_WriteDisconnect(*buffer);
    // The refusal goes out whole or not at all: one longer than maxBytes is dropped and counted
    // among the dropped replies.
    SV_SendWithinBudget(to, [&](uint32_t maxBytes)
                        { return SV_SendReplyIfFits(*buffer, to, maxBytes); });
}

void RefuseBanned(const NetAddress& from, const BanEntry& ban)
{
    C_Print(PRINT_NORMAL, "%s : connect refused, banned as %s%s%s\n", NET_AddressToString(from),
            SV_BanRangeText(ban.range).c_str(), ban.reason.empty() ? "" : ": ", ban.reason.c_str());
    // 0 leaves the line about the end out. That covers permanent bans and one that ran out between
    // the search and this reading of the clock.
    const int64_t left = ban.ends == 0 ? 0 : MinutesLeft(ban, Now());
    SendRefusal(from, {"You are banned from this server.\n",
                       ban.reason.empty() ? "" : "Reason: " + ban.reason + "\n",
                       left <= 0 ? "" : "The ban ends in " + Counted(left, "minute") + ".\n"});
}

void RefuseCrowded(const NetAddress& from, int records)
{
    C_Print(PRINT_NORMAL, "%s : connect refused, %d clients from that address already\n",
            NET_AddressToString(from), records);
    SendRefusal(from, {"Too many connections from your address.\n"});
}

void ListBans()
{
    DropExpired();
    if (Bans().empty())
    {
        C_Print(PRINT_NORMAL, "No addresses are banned\n");
        return;
    }
    const int64_t now = Now();
    for (const BanEntry& ban : Bans())
    {
        const std::string left =
            ban.ends == 0 ? "permanent" : Counted(MinutesLeft(ban, now), "minute") + " left";
        if (ban.reason.empty())
            C_Print(PRINT_NORMAL, "%-18s %s\n", SV_BanRangeText(ban.range).c_str(), left.c_str());
        else
            C_Print(PRINT_NORMAL, "%-18s %-20s %s\n", SV_BanRangeText(ban.range).c_str(),
                    left.c_str(), ban.reason.c_str());
    }
    C_Print(PRINT_NORMAL, "%s\n", Counted(static_cast<int64_t>(Bans().size()), "ban").c_str());
}
} // namespace

void SV_SetBanClock(BanClock clock)
{
    // Null brings the system's clock back.
    Now = clock != nullptr ? clock : WallClock;
}

std::string SV_BanFilePath()
{
    const std::string name = sv_banfile.string;
    // An empty name stays empty, which callers take as no file.
    if (name.empty() || name[0] == '/') return name;
    const std::string config = M_ConfigPath();
    const size_t slash = config.rfind('/');
    // With the configuration at "/srv/game/server.cfg" the default name becomes
    // "/srv/game/tovsrv.bans". A configuration path without a slash leaves the name relative to
    // the working directory.
    return slash == std::string::npos ? name : config.substr(0, slash + 1) + name;
}

void SV_LoadBans()
{
    const std::string path = SV_BanFilePath();
    if (!path.empty())
    {
        BanFile file = SV_ReadBanFile(path);
        // Must be set before the WriteBans below, which would otherwise replace a file whose bans
        // were never read.
        FileUntouchable = file.unreadable;
        if (file.exists && !file.unreadable) TakeBans(path, file.bans);
    }
    // Has to come before WriteBans, which until then just notes the change and returns. It is set
    // without a readable file too, so later bans get past that check.
    Loaded = true;
    if (ChangedBeforeLoad) WriteBans();
}

void SV_BanRange(const NetAddress& address, int bits, int64_t minutes, const std::string& reason)
{
    // The clamp gives ApplyBan the range its multiplication needs, as ParseMinutes does for the
    // commands.
    ApplyBan(SV_RangeOf(HostOrder(address), bits),
             {std::clamp<int64_t>(minutes, 0, MAX_BAN_MINUTES), SV_CleanBanReason(reason)});
}

void SV_BanForFailedLogins(const NetAddress& address)
{
    const int64_t minutes = CountSetting(sv_rconbanminutes, MAX_BAN_MINUTES);
    // No ban at all, since 0 minutes passed on to SV_BanRange would mean a permanent one.
    if (minutes == 0) return;
    DropExpired();
    const uint32_t ip = HostOrder(address);
    const int64_t ends = Now() + minutes * SECONDS_PER_MINUTE;
    const bool outlasted =
        std::any_of(Bans().begin(), Bans().end(),
                    [&](const BanEntry& ban) {
                        return SV_RangeCovers(ban.range, ip) && (ban.ends == 0 || ban.ends >= ends);
                    });
    if (!outlasted) SV_BanRange(address, ADDRESS_BITS, minutes, FAILED_LOGINS_REASON);
}

bool SV_RefuseConnect(const NetAddress& from)
{
    // The pointer leads into the list, so the list must not change until RefuseBanned has used it.
    if (const BanEntry* ban = FindCovering(HostOrder(from)))
    {
        RefuseBanned(from, *ban);
        return true;
    }
    const int limit = static_cast<int>(CountSetting(sv_maxclientsperip, MAX_PLAYER_LIMIT));
    const int records = RecordsFrom(from);
    // The newcomer is not among the records yet: with a limit of 8 it is let in beside 7 and
    // refused at 8.
    if (limit == 0 || records < limit) return false;
    RefuseCrowded(from, records);
    return true;
}

BEGIN_COMMAND(ban)
{
    if (argc < 2)
    {
        C_Print(PRINT_NORMAL, "usage: ban <address>[/<bits>] [minutes] [reason]\n");
        return;
    }
    const std::optional<BanRange> range = RangeArgument("ban", argv[1]);
    if (!range) return;
    // Range and terms are both checked before anything changes, so a mistyped minute count bans
    // nobody.
    if (const std::optional<BanTerms> terms = ParseTerms("ban", 2, argc, argv))
        ApplyBan(*range, *terms);
}

BEGIN_COMMAND(unban)
{
    if (argc < 2)
    {
        C_Print(PRINT_NORMAL, "usage: unban <address>[/<bits>]\n");
        return;
    }
    const std::optional<BanRange> range = RangeArgument("unban", argv[1]);
    if (!range) return;
    DropExpired();
    const size_t removed =
        std::erase_if(Bans(), [&](const BanEntry& ban) { return SV_SameRange(ban.range, *range); });
    if (removed == 0)
    {
        C_Print(PRINT_NORMAL, "unban: %s is not banned\n", SV_BanRangeText(*range).c_str());
        return;
    }
    C_Print(PRINT_NORMAL, "Unbanned %s\n", SV_BanRangeText(*range).c_str());
    WriteBans();
}

BEGIN_COMMAND(banlist)
{
    ListBans();
}

BEGIN_COMMAND(kickban)
{
    if (argc < 2)
    {
        C_Print(PRINT_NORMAL, "usage: kickban <player> [minutes] [reason]\n");
        return;
    }
    player_t* player = SV_AdministeredPlayer(argv[1]);
    if (player == nullptr) return;
    // Read before the kick, so invalid minutes leave the player in the game and unbanned.
    const std::optional<BanTerms> terms = ParseTerms("kickban", 2, argc, argv);
    if (!terms) return;
    // The ban comes before the kick, so a reconnect already meets it, and the address is read
    // while the record still belongs to the player. If the list is full, the player is kicked all
    // the same.
    ApplyBan(SV_RangeOf(HostOrder(player->client.address), ADDRESS_BITS), *terms);
    SV_KickPlayer(*player, terms->reason);
}
