// Master-server registration and the status replies to server browsers.
#include "sv_master.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string_view>
#include <strings.h>
#include <vector>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "d_main.h"
#include "g_game.h"
#include "g_level.h"
#include "i_net.h"
#include "sv_connectionless.h"
#include "sv_ctf.h"
#include "sv_main.h"
#include "sv_teams.h"
#include "version.h"
#include "w_wad.h"

// Keeps the operator's list of master servers, announces this server to them, and answers status
// queries. The ticker looks the names up again and sends heartbeats at fixed tic intervals. A
// query runs in two steps: the current state is gathered into a ServerStatus, which is then
// written as one datagram in a fixed field order. Heartbeats and replies share one buffer, so each
// use clears it first and sends before the next begins. The list is changed by console commands
// and archived as the commands that rebuild it.
REGISTER_VERSION(sv_master_cpp);

cvar_t usemasters("usemasters", "1", CVF_ARCHIVE | CVF_SERVERINFO);
// 0 means no translation: AnnouncedPort then announces the server's own port.
cvar_t natport("natport", "0", CVF_ARCHIVE);
cvar_t website("website", "", CVF_ARCHIVE);

namespace
{
// Longer operator texts are ignored without a word.
constexpr size_t MAX_MASTER_TEXT = 8192;
// The address look-up reads no more than this.
constexpr size_t MAX_MASTER_NAME = 255;
// Enough for 65535, the highest port.
constexpr size_t MAX_PORT_DIGITS = 5;
constexpr size_t MAX_NETNAME = 15;
constexpr size_t MAX_MAP_NAME = 8;
constexpr size_t MAX_DIGEST_TEXT = 32;
constexpr int TEAMS = 3;
// 35 tics a second times 60 seconds.
constexpr int TICS_PER_MINUTE = 2100;

// The limits above leave out the terminating zero that WriteText adds, hence the + 1 here and in
// the sums below.
constexpr size_t TEXT_BYTES = MAX_STATUS_TEXT + 1;
constexpr size_t BYTES_PER_FILE = (MAX_STATUS_FILE_NAME + 1) + (MAX_DIGEST_TEXT + 1);
// Name, frags, ping and team from WritePlayerScores, then kills, deaths and minutes from
// WritePlayerTimes: 16 + 2 + 4 + 1 + 2 + 2 + 2 = 29.
constexpr size_t BYTES_PER_PLAYER = (MAX_NETNAME + 1) + 2 + 4 + 1 + 2 + 2 + 2;
// Number, token, echo, counts, map, file count, game mode, teams, version, limits, rules.
constexpr size_t FIXED_BYTES =
    4 + 4 + 4 + 1 + 1 + (MAX_MAP_NAME + 1) + 1 + 4 + (4 + TEAMS * 5) + 2 + 2 + 2 + 2 + 14;
// FIXED_BYTES comes to 69, with the echo and three enabled teams counted in; the three texts are
// host name, website and email. A field added to one of the Write functions must be added to these
// sums too, or the check no longer covers the real reply.
static_assert(FIXED_BYTES + 3 * TEXT_BYTES + MAX_STATUS_FILES * BYTES_PER_FILE +
                      MAX_STATUS_PLAYERS * BYTES_PER_PLAYER <
                  MAX_DATAGRAM,
              "the largest status reply must fit its datagram");

struct MasterServer
{
    std::string name; // as the operator gave it
    // The result of the last look-up that succeeded; a later failure leaves it in place.
    NetAddress address;
};

// Built on first use and never destroyed: the configuration is written by an exit handler.
std::vector<MasterServer>& Masters()
{
    static auto* masters = new std::vector<MasterServer>;
    return *masters;
}

// Shared by the heartbeats and the status replies.
MessageBuffer& ReplyBuffer()
{
    static auto* buffer = new MessageBuffer(MAX_DATAGRAM);
    return *buffer;
}

// Truncated toward zero; NaN gives 0 and values beyond 32 bits the nearest limit.
int32_t Truncated(double value)
{
    // NaN has to be caught first: it compares false with both limits and would reach the cast,
    // which is undefined for it, as it is for values out of range.
    if (std::isnan(value)) return 0;
    if (value <= INT32_MIN) return INT32_MIN;
    if (value >= INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Settings of other modules are looked up by name, so one not defined (yet) reads as 0 or "".
int32_t Setting(const char* name)
{
    const cvar_t* var = C_FindCvar(name);
    return var != nullptr ? Truncated(var->value) : 0;
}

const char* SettingText(const char* name)
{
    const cvar_t* var = C_FindCvar(name);
    return var != nullptr ? var->cstring() : "";
}

int32_t MinutesLeft()
{
    const cvar_t* limit = C_FindCvar("timelimit");
    const double minutes = limit != nullptr ? limit->value : 0;
    // A limit of 20 with 10500 tics played gives 20 - 5 = 15. No limit, or a level running past
    // its limit, gives 0.
    return std::max(0, Truncated(minutes - LevelState.time / TICS_PER_MINUTE));
}

bool IsHostCharacter(char c)
{
    // The cast is needed because isalnum is undefined for negative char values other than EOF.
    return isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

bool IsPortText(std::string_view digits)
{
    // The whole text must be digits: "80x" stops early, and "+80" and "" do not parse. "65536" is
    // too large and "000080" too long, while "0" passes.
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    return !digits.empty() && digits.size() <= MAX_PORT_DIGITS && error == std::errc() &&
           stop == end && value <= UINT16_MAX;
}

// Host names and dotted addresses only, each with an optional ":port".
bool IsMasterName(std::string_view name)
{
    if (name.size() > MAX_MASTER_NAME) return false;
    // Only the first colon splits the name. A second one ends up in the port text and fails there,
    // so IPv6 addresses are refused.
    const size_t colon = name.find(':');
    const std::string_view host = name.substr(0, colon);
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostCharacter)) return false;
    return colon == std::string_view::npos || IsPortText(name.substr(colon + 1));
}

// The master's address, with the default port when the name gives none; on failure the
// address is left as it was.
bool ResolveMaster(const std::string& name, NetAddress& address)
{
    // Works on a local address so that a failed look-up leaves the caller's untouched;
    // ResolveMastersAgain depends on that.
    NetAddress found;
    if (!IsMasterName(name) || !NET_StringToAddress(name.c_str(), found)) return false;
    static constexpr uint8_t UNSPECIFIED[4] = {};
    if (memcmp(found.ip, UNSPECIFIED, sizeof UNSPECIFIED) == 0) return false;
    if (found.port == 0) NET_SetAddressPort(found, DEFAULT_MASTER_PORT);
    address = found;
    return true;
}

void ResolveMastersAgain()
{
    // The result is ignored on purpose: a master whose name fails to resolve for a while keeps its
    // last address and goes on getting heartbeats.
    for (MasterServer& master : Masters())
        ResolveMaster(master.name, master.address);
}

// Compares exactly, upper and lower case included, unlike the removal in SV_DelMaster.
const MasterServer* FindMaster(const std::string& name)
{
    for (const MasterServer& master : Masters())
        if (master.name == name) return &master;
    return nullptr;
}

uint16_t AnnouncedPort()
{
    const int32_t translated = Truncated(natport.value);
    return static_cast<uint16_t>(translated != 0 ? translated : Truncated(port.value));
}

// Writes at most limit characters and then a zero, so a reader finds an end even after a cut:
// "LONGMAPNAME" with limit 8 becomes "LONGMAPN" and takes 9 bytes. A null text is written as an
// empty one.
void WriteText(MessageBuffer& buffer, const char* text, size_t limit)
{
    if (text == nullptr) text = "";
    MSG_WriteChunk(buffer, text, static_cast<uint32_t>(strnlen(text, limit)));
    MSG_WriteByte(buffer, 0);
}

// The files from the second on, as many as the reply has room for.
size_t ListedFiles(const ServerStatus& status)
{
    // The test for an empty list keeps 0 - 1 from wrapping to a huge size. Three loaded files give
    // 2.
    return std::min(status.fileNames.empty() ? 0 : status.fileNames.size() - 1, MAX_STATUS_FILES);
}

// Takes the position in the reply's list, which starts at the second file, so 0 means
// fileDigests[1]. A file without a digest gives an empty text, which keeps the digests in step
// with the names.
const char* FileDigest(const ServerStatus& status, size_t listed)
{
    const size_t index = listed + 1;
    return index < status.fileDigests.size() ? status.fileDigests[index].c_str() : "";
}

// Decides both the team byte of each player and whether the team block is written, so the two
// parts of a reply agree.
bool TeamsOn(const ServerStatus& status)
{
    return status.ctf || status.teamplay != 0;
}

void WriteIdentity(MessageBuffer& buffer, const ServerStatus& status, size_t players)
{
    MSG_WriteLong(buffer, SERVER_CHALLENGE);
    MSG_WriteLong(buffer, status.token);
    // Tests whether an echo was given, not its value: an echo of 0 is written too.
    if (status.echo) MSG_WriteLong(buffer, *status.echo);
    WriteText(buffer, status.hostname, MAX_STATUS_TEXT);
    MSG_WriteByte(buffer, static_cast<int>(players));
    MSG_WriteByte(buffer, status.maxplayers);
    WriteText(buffer, status.mapname, MAX_MAP_NAME);
}

void WriteFileNames(MessageBuffer& buffer, const ServerStatus& status, size_t files)
{
    // This count also governs the digests, which come later without a count of their own;
    // WriteFileDigests must get the same number.
    MSG_WriteByte(buffer, static_cast<int>(files));
    for (size_t i = 0; i < files; ++i)
        WriteText(buffer, status.fileNames[i + 1].c_str(), MAX_STATUS_FILE_NAME);
}

void WriteGameMode(MessageBuffer& buffer, const ServerStatus& status)
{
    MSG_WriteByte(buffer, status.deathmatch);
    MSG_WriteByte(buffer, status.skill);
    MSG_WriteByte(buffer, status.teamplay);
    MSG_WriteByte(buffer, status.ctf ? 1 : 0);
}

void WritePlayerScores(MessageBuffer& buffer, std::span<const PlayerStatus> players, bool teams)
{
    for (const PlayerStatus& player : players)
    {
        WriteText(buffer, player.netname, MAX_NETNAME);
        MSG_WriteShort(buffer, player.fragcount);
        MSG_WriteLong(buffer, player.ping);
        // Without teams the byte is 4, outside the team numbers 0 to 2.
        MSG_WriteByte(buffer, teams ? player.team : 4);
    }
}

void WriteFileDigests(MessageBuffer& buffer, const ServerStatus& status, size_t files)
{
    for (size_t i = 0; i < files; ++i)
        WriteText(buffer, FileDigest(status, i), MAX_DIGEST_TEXT);
}

void WriteTeams(MessageBuffer& buffer, const ServerStatus& status)
{
    MSG_WriteLong(buffer, status.scorelimit);
    for (int team = 0; team < TEAMS; ++team)
    {
        MSG_WriteByte(buffer, status.teamEnabled[team] ? 1 : 0);
        // A disabled team takes up one byte, an enabled one five, so a reader has to look at the
        // flag before going on.
        if (status.teamEnabled[team]) MSG_WriteLong(buffer, status.teamScore[team]);
    }
}

void WriteLimits(MessageBuffer& buffer, const ServerStatus& status)
{
    MSG_WriteShort(buffer, PROTOCOL_VERSION);
    WriteText(buffer, status.email, MAX_STATUS_TEXT);
    MSG_WriteShort(buffer, status.timelimit);
    MSG_WriteShort(buffer, status.minutesLeft);
    MSG_WriteShort(buffer, status.fraglimit);
}

void WritePlayerTimes(MessageBuffer& buffer, std::span<const PlayerStatus> players, int64_t now)
{
    // Must walk the same players in the same order as WritePlayerScores, because these entries
    // carry no name or number.
    for (const PlayerStatus& player : players)
    {
        MSG_WriteShort(buffer, player.killcount);
        MSG_WriteShort(buffer, player.deathcount);
        // Whole minutes, so 125 seconds count as 2. A join time later than now gives 0 instead of
        // a negative number.
        MSG_WriteShort(buffer,
                       static_cast<int>(std::max<int64_t>(0, (now - player.jointime) / 60)));
    }
}

void GatherTeams(ServerStatus& status)
{
    status.scorelimit = Setting("scorelimit");
    for (int team = 0; team < TEAMS; ++team)
    {
        status.teamEnabled[team] = SV_TeamEnabled(team);
        status.teamScore[team] = teamscore[team];
    }
}

void GatherRules(ServerStatus& status)
{
    for (size_t i = 0; i < STATUS_RULE_COUNT; ++i)
        status.rules[i] = static_cast<uint8_t>(Setting(STATUS_RULE_NAMES[i]));
}
} // namespace

void SV_MasterTicker()
{
    if (Truncated(usemasters.value) == 0) return;
    // Comes before the heartbeats, so on a tic where both fall due they go to the fresh addresses.
    if (GameTic % MASTER_RESOLVE_INTERVAL == 0) ResolveMastersAgain();
    if (GameTic % HEARTBEAT_INTERVAL == 0) SV_SendHeartbeats();
}

// Does not look at usemasters; only the ticker does, so a direct call sends in any case.
void SV_SendHeartbeats()
{
    MessageBuffer& buffer = ReplyBuffer();
    for (const MasterServer& master : Masters())
    {
        SZ_Clear(buffer);
        MSG_WriteLong(buffer, SERVER_CHALLENGE);
        MSG_WriteShort(buffer, AnnouncedPort());
        NET_SendPacket(buffer, master.address);
    }
}

const ServerStatus& SV_GatherStatus(const NetAddress& to, std::optional<int32_t> echo)
{
    // Both objects are reused by the next call, and the players' names point into the live
    // records. The result has to be written out before another query or a change to the players
    // array.
    static ServerStatus status;
    static PlayerStatus players[MAX_STATUS_PLAYERS];
    status.token = SV_IssueChallenge(to);
    status.echo = echo;
    status.hostname = SettingText("hostname");
    status.maxplayers = Setting("maxplayers");
    status.mapname = LevelState.mapname;
    status.fileNames = WadNames;
    status.fileDigests = WadDigests;
    status.deathmatch = Setting("deathmatch");
    status.skill = Setting("skill");
    status.teamplay = Setting("teamplay");
    status.ctf = SV_CTFActive();
    status.players = {players, SV_InGamePlayers(players, MAX_STATUS_PLAYERS)};
    status.website = website.cstring();
    GatherTeams(status);
    status.email = SettingText("email");
    status.timelimit = Setting("timelimit");
    status.minutesLeft = MinutesLeft();
    status.fraglimit = Setting("fraglimit");
    GatherRules(status);
    // Taken from the system clock and not from SV_GameWallTime, whose readings are journaled while
    // recording.
    status.now = time(nullptr);
    return status;
}

void SV_WriteStatus(MessageBuffer& buffer, const ServerStatus& status)
{
    const size_t files = ListedFiles(status);
    // first must not be asked for more than the span holds, hence the minimum. The count byte, the
    // scores and the times all use this one span, so they cannot disagree.
    const std::span<const PlayerStatus> players =
        status.players.first(std::min(status.players.size(), MAX_STATUS_PLAYERS));
    // The order of these calls is the layout of the reply; a reader finds the fields by position
    // alone.
    WriteIdentity(buffer, status, players.size());
    WriteFileNames(buffer, status, files);
    WriteGameMode(buffer, status);
    WritePlayerScores(buffer, players, TeamsOn(status));
    WriteFileDigests(buffer, status, files);
    WriteText(buffer, status.website, MAX_STATUS_TEXT);
    // The block is left out entirely without teams. A reader can tell from the teamplay and flag
    // bytes that WriteGameMode wrote earlier.
    if (TeamsOn(status)) WriteTeams(buffer, status);
    WriteLimits(buffer, status);
    MSG_WriteChunk(buffer, status.rules, sizeof status.rules);
    WritePlayerTimes(buffer, players, status.now);
}

uint32_t SV_StatusReply(const NetAddress& to, std::optional<int32_t> echo, uint32_t maxBytes)
{
    MessageBuffer& buffer = ReplyBuffer();
    SZ_Clear(buffer);
    SV_WriteStatus(buffer, SV_GatherStatus(to, echo));
    // What an overflow left in the buffer is only the tail of a reply.
    if (buffer.overflowed)
    {
        SZ_Clear(buffer);
        return 0;
    }
    return SV_SendReplyIfFits(buffer, to, maxBytes);
}

bool SV_AddMaster(const char* text)
{
    // The scan stops at the limit, so a text of 8191 characters is the longest to get past this
    // line; IsMasterName then holds it to 255.
    if (text == nullptr || strnlen(text, MAX_MASTER_TEXT) == MAX_MASTER_TEXT) return false;
    const std::string name = text;
    // Checked before the look-up, so a repeated addmaster costs no name resolution. The same host
    // with and without a port counts as two entries.
    if (const MasterServer* listed = FindMaster(name))
    {
        C_Print(PRINT_HIGH, "Master %s [%s] is already on the list", name.c_str(),
                NET_AddressToString(listed->address));
        return false;
    }
    NetAddress address;
    // A name that cannot be resolved now is not kept for a later try, and so it is missing from
    // the archived list as well.
    if (!ResolveMaster(name, address))
    {
        C_Print(PRINT_HIGH, "Failed to resolve master server: %s, not added", name.c_str());
        return false;
    }
    Masters().push_back({name, address});
    C_Print(PRINT_HIGH, "Added master: %s [%s]", name.c_str(), NET_AddressToString(address));
    return true;
}

bool SV_DelMaster(const char* text)
{
    if (text == nullptr) return false;
    std::vector<MasterServer>& masters = Masters();
    const size_t length = strlen(text);
    const auto found = std::find_if(masters.begin(), masters.end(),
                                    [&](const MasterServer& master) {
                                        // Compares only as many characters as were given and
                                        // ignores case, so the start of a name is enough and the
                                        // first match in list order goes. An empty text matches
                                        // the first entry.
                                        return strncasecmp(master.name.c_str(), text, length) == 0;
                                    });
    if (found == masters.end())
    {
        C_Print(PRINT_HIGH, "Failed to remove master: %s, not in list", text);
        return false;
    }
    // Printed before the erase, which makes found invalid.
    C_Print(PRINT_HIGH, "Removed master server: %s", found->name.c_str());
    masters.erase(found);
    return true;
}

void SV_ListMasters()
{
    C_Print(PRINT_HIGH, "Use addmaster/delmaster commands to modify this list");
    for (const MasterServer& master : Masters())
        C_Print(PRINT_HIGH, "%s [%s]", master.name.c_str(), NET_AddressToString(master.address));
}

// Writes each entry as the command that adds it, so running the saved configuration rebuilds the
// list in the same order. The name is quoted as the operator gave it, not as its resolved address.
void SV_ArchiveMasters(FILE* file)
{
    for (const MasterServer& master : Masters())
        fprintf(file, "addmaster %s\n", C_QuoteForArchive(master.name).c_str());
}

BEGIN_COMMAND(masters)
{
    SV_ListMasters();
}

BEGIN_COMMAND(addmaster)
{
    // The result can be dropped because SV_AddMaster prints its own messages; without an argument
    // the command does nothing.
    if (argc > 1) SV_AddMaster(argv[1]);
}

BEGIN_COMMAND(delmaster)
{
    if (argc > 1) SV_DelMaster(argv[1]);
}
