// Client slots: intake of datagrams, connection and disconnection of clients.
#include "sv_main.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "c_cvars.h"
#include "c_output.h"
#include "d_main.h"
#include "d_player.h"
#include "g_game.h"
#include "g_level.h"
#include "g_respawn.h"
#include "i_net.h"
#include "md5.h"
#include "p_mobj.h"
#include "sv_bans.h"
#include "sv_connectionless.h"
#include "sv_ctf.h"
#include "sv_journal.h"
#include "sv_messages.h"
#include "sv_packet.h"
#include "sv_rproto.h"
#include "sv_teams.h"
#include "version.h"

// Owns the way client records enter, live in and leave the players array. Each pass takes a
// bounded batch of datagrams; the sender's address picks either a record, whose commands are
// parsed, or the connection-less handler, through which a connect request can append a new record.
// Leaving happens in two stages: a record is first marked PST_DISCONNECT and is erased once the
// batch is over, so handlers can keep using the record they were given. NetFrom and the read
// position in NetMessage are shared state, so a request's fields have to be read in the order they
// were sent.
REGISTER_VERSION(sv_main_cpp);

namespace
{
// A flood must not hold off the tics: the rest waits for the next pass. A full server's
// clients each send a datagram a tic, and a late pass has several tics of them waiting.
constexpr size_t MIN_PACKETS_PER_PASS = 1024;
constexpr size_t PACKETS_PER_CLIENT_PER_PASS = 16;
// One console line.
constexpr size_t PRINT_TEXT_SIZE = 1024;

// The type of the user information message the connect request carries.
constexpr int CLC_USERINFO = 5;

// Connection types that lead somewhere other than the game; Admit lets any other value, 0
// included, join as a player.
enum : int
{
    CONNECT_DOWNLOAD = 1,
    CONNECT_SPECTATE = 2,
};

// Built on first use and never destroyed: records hold references that static destructors
// would tear down after the exit handlers.
player_t& NullPlayer()
{
    // One shared, writable record: whatever is written to it is still there for the next caller
    // whose search fails, so check SV_IsValidPlayer before changing a looked-up record.
    static player_t* const null = new player_t();
    return *null;
}

// Drops the fraction toward zero, so 2.9 reads as 2 and 0.5 as 0.
int32_t SettingValue(const cvar_t& var)
{
    return static_cast<int32_t>(var.value);
}

// The lower clamp comes before the cast because a negative setting would turn into a huge size_t;
// maxplayers -1 gives 0, which admits nobody.
size_t PlayerLimit()
{
    return static_cast<size_t>(std::clamp<int>(SettingValue(maxplayers), 0, MAX_PLAYER_LIMIT));
}

// An actor points back at its record inside the array. Appending may reallocate the array and
// erasing shifts records down, so these pointers go stale unless they are set again; records
// without an actor are skipped.
void RelinkActors()
{
    for (player_t& player : players)
        if (AActor* mo = player.mo.get()) mo->player = &player;
}

// Counts records, not people in the game: downloaders, spectators and records marked as leaving
// but not yet erased are included.
void PublishClientCount()
{
    clientcount.ForceSet(std::to_string(players.size()).c_str());
}

// Records move when the array changes, so every change ends here.
void ArrayChanged()
{
    PublishClientCount();
    RelinkActors();
}

} // namespace

// Must not run while a caller still holds a reference or index into players. With records A, B and
// C and B leaving, C moves from index 1 + 1 to index 1, and ArrayChanged points its actor at the
// new place.
size_t SV_RemoveDepartedPlayers()
{
    const size_t removed =
        std::erase_if(players, [](const player_t& p) { return p.playerstate == PST_DISCONNECT; });
    if (removed > 0)
    {
        ArrayChanged();
        SV_JournalDeparted();
    }
    return removed;
}

void SV_RouteDatagram()
{
    player_t& player = SV_FindClientByAddress();
    if (SV_IsValidPlayer(player))
    {
        // A leaving record may still be found until the intake ends; it is heard no more.
        if (player.playerstate == PST_DISCONNECT) return;
        // Set before parsing, so any datagram from the client's address counts as a sign of life,
        // whatever its contents.
        player.client.last_heard_tic = GameTic;
        SV_ParseCommands(player);
        return;
    }
    // Only an address without a record gets here. A connect request from a client that already has
    // one is parsed as client commands instead, so it does not open a second slot.
    SV_HandleConnectionless();
}

namespace
{
// 1 + the highest number in use while that fits, else the lowest free one; 0 when none is.
int NextPlayerNumber()
{
    bool used[HIGHEST_PLAYER_NUMBER + 1] = {};
    int highest = 0;
    for (const player_t& player : players)
    {
        used[player.number] = true;
        highest = std::max(highest, int{player.number});
    }
    // With 1, 2 and 5 in use the answer is 6, not 3. Gaps are filled only once 255 is taken: with
    // 255 in use and 3 the lowest gap, the answer is 3. Records marked as leaving still hold their
    // numbers.
    if (highest < HIGHEST_PLAYER_NUMBER) return highest + 1;
    for (int number = 1; number <= HIGHEST_PLAYER_NUMBER; ++number)
        if (!used[number]) return number;
    return 0;
}

// Player numbers are handed out again, so a number left in an actor's players_aware would make a
// later client with that number count as already knowing the actor.
void RemoveFromAudiences(uint8_t number)
{
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        if (!thinker->IsKindOf(&AActor::StaticType)) continue;
        static_cast<AActor*>(thinker)->players_aware.erase(number);
    }
}

void DestroyActor(player_t& player)
{
    if (AActor* mo = player.mo.get()) mo->Destroy();
}

// Records already marked as leaving do not count, so when the last two players go in the same pass
// the second departure finds nobody left.
bool OthersRemain(const player_t& leaving)
{
    return std::any_of(players.begin(), players.end(),
                       [&](const player_t& p)
                       { return &p != &leaving && p.playerstate != PST_DISCONNECT; });
}

void AnnounceDeparture(const player_t& player)
{
    const std::string name = SV_PlayerName(player);
    // No reason is stored with a departure; it is told from the tic. A client last heard at tic
    // 1000 is dropped by SV_CheckTimeouts at 1000 + 2275 = 3275, and a departure at that very tic
    // is announced as a time-out.
    if (GameTic == player.client.last_heard_tic + CLIENT_TIMEOUT_TICS)
        SV_PrintToAll(PRINT_NORMAL, "%s timed out\n", name.c_str());
    else
        SV_PrintToAll(PRINT_NORMAL, "client %s disconnected\n", name.c_str());
}

// Every record is told, its packet goes at once and its body leaves the map.
void DismissAll(void (*writeFarewell)(MessageBuffer&))
{
    // Bodies are destroyed while their records still exist, since each actor points into the
    // array. The records are not marked or announced as leaving; they simply go with the clear
    // below.
    for (size_t i = 0; i < players.size(); ++i)
    {
        writeFarewell(players[i].client.reliable);
        SV_SendAllReliable(players[i]);
        DestroyActor(players[i]);
    }
    players.clear();
    // With no records left there is nothing to relink, so publishing the count is enough.
    PublishClientCount();
}

__attribute__((format(printf, 1, 0))) std::string FormatText(const char* format, va_list args)
{
    // Longer text is cut to 1023 characters plus the terminator.
    char text[PRINT_TEXT_SIZE];
    vsnprintf(text, sizeof text, format, args);
    return text;
}

// The text goes in as an argument, not as the format, because it can hold a player's name and a
// percent sign there would be taken for a conversion.
void PrintOnConsole(int level, const std::string& text)
{
    C_Print(level, "%s", C_EscapeControlCharacters(text).c_str());
}

// The server's time, the level's, the protocol and the slot, then the address: no two
// connections share it.
std::string ConnectDigest(int index, const NetAddress& address)
{
    // The parts are joined without separators: level time 350, protocol 64 and slot 2 add "350642"
    // after the seconds. The time comes from the game clock, so a replay fed from the journal
    // computes the same digest.
    const std::string text = std::to_string(SV_GameWallTime()) + std::to_string(LevelState.time) +
                             std::to_string(PROTOCOL_VERSION) + std::to_string(index) +
                             NET_AddressToString(address);
    return MD5_HexOfText(text);
}

// Relies on NetFrom still being the sender of the connect request. Storing it as the address is
// what lets SV_RouteDatagram find this record for the client's next datagram.
void InitClient(player_t& player, int index)
{
    client_t& client = player.client;
    client.address = NetFrom;
    client.last_heard_tic = GameTic;
    client.reliable_bytes = client.unreliable_bytes = 0;
    client.last_move_tic = client.last_client_tic = 0;
    client.rcon_authorised = false;
    client.connect_digest = ConnectDigest(index, NetFrom);
    player.jointime = SV_GameWallTime();
    SZ_Clear(client.unreliable);
    SZ_Clear(client.reliable);
    SZ_Clear(client.resend_store);
    // Sequences start at 0, so -1 in a slot, and in acked_sequence below, matches no packet that
    // was sent.
    std::fill(std::begin(client.resend_sequence), std::end(client.resend_sequence), -1);
    std::fill(std::begin(client.resend_offset), std::end(client.resend_offset), 0);
    std::fill(std::begin(client.resend_size), std::end(client.resend_size), 0);
    std::fill(std::begin(client.resend_carried), std::end(client.resend_carried), 0);
    client.acked_sequence = -1;
    client.resend_slot = 0;
    client.resend_pending.clear();
    client.next_sequence = 0;
}

void SendServerFull()
{
    static MessageBuffer reply(8);
    MSG_WriteLong(reply, 0);
    SVC_WriteServerFull(reply);
    NET_SendPacket(reply, NetFrom);
}

// Sent at once and marked as leaving, so the record serves nothing before the intake removes
// it; it never joined, so nobody is told it left.
void Refuse(player_t& player)
{
    SVC_WriteDisconnect(player.client.reliable);
    SV_SendAllReliable(player);
    // The record is only marked, not erased, because SV_HandleConnect and Admit still hold
    // references to it.
    player.playerstate = PST_DISCONNECT;
}

// Both ends are included: 62, 63 and 64 are admitted, 61 and 65 refused.
bool SpeaksOurProtocol(int version)
{
    return version >= OLDEST_PROTOCOL_VERSION && version <= PROTOCOL_VERSION;
}

void AnnounceEntry(const player_t& player)
{
    const std::string name = SV_PlayerName(player);
    const int team = player.userinfo.team;
    if (!SV_TeamsInPlay())
        SV_PrintToAll(PRINT_NORMAL, "%s entered the game\n", name.c_str());
    else if (team >= 0 && team < NUMTEAMS)
        SV_PrintToAll(PRINT_NORMAL, "%s entered the game on the %s team.\n", name.c_str(),
                      SV_TeamName(team));
    else
        SV_PrintToAll(PRINT_NORMAL, "%s entered the game but has not joined a team yet.\n",
                      name.c_str());
}

void JoinGame(player_t& player)
{
    // The scores are zeroed before SV_UpdateFrags sends them to everyone, and the map name is
    // queued ahead of the scores. The entry line is written after SV_SendPacket, so the newcomer
    // gets it with a later packet.
    player.playerstate = PST_REBORN;
    player.points = player.fragcount = player.killcount = 0;
    SV_SendLoadMap(player, LevelState.mapname);
    G_RespawnPlayer(player);
    SV_ClientFullUpdate(player);
    SV_UpdateFrags(player);
    SV_SendPacket(player);
    AnnounceEntry(player);
}

// The rest of a request of a version we speak: user information, rate, and the kind of
// connection.
void Admit(player_t& player, int connectionType)
{
    client_t& client = player.client;
    SVC_WriteYourPlayer(client.reliable, player.number, client.connect_digest.c_str());
    // Steps over the message type so that SV_ReadUserInfo starts at the first field behind it.
    MSG_ReadByte();
    const bool complete = SV_ReadUserInfo(player);
    client.rate = SV_ClampRate(MSG_ReadLong());
    // One check after the last read covers a request cut short in the user information as well as
    // one that ends before the rate. It stands before the settings, the state change and the body,
    // so a broken request gets none of them.
    if (!complete || MsgBadRead)
    {
        C_Print(PRINT_NORMAL, "SV_ReadClientMessage: badread (%d)\n", CLC_USERINFO);
        Refuse(player);
        return;
    }
    SV_RememberReturningPlayer(client.address);
    SV_SendServerSettings(player);
    client.download_path.clear();
    // Downloaders and spectators have the settings by now but get no body, no score update and no
    // entry line.
    if (connectionType == CONNECT_DOWNLOAD)
        player.playerstate = PST_DOWNLOAD;
    else if (connectionType == CONNECT_SPECTATE)
        player.playerstate = PST_SPECTATE;
    else
        JoinGame(player);
}

} // namespace

void SV_ReceivePackets()
{
    // With 32 records the batch is 1024 + 16 * 32 = 1536. It is fixed before the loop, so clients
    // who connect during the pass do not lengthen it.
    const size_t batch = MIN_PACKETS_PER_PASS + PACKETS_PER_CLIENT_PER_PASS * players.size();
    // The count is tested first: NET_GetPacket would otherwise take one more datagram off the
    // queue that nobody routes.
    for (size_t i = 0; i < batch && NET_GetPacket(); ++i)
    {
        // Journaled before routing, so clock readings made while the datagram is handled come
        // after it in the journal.
        SV_JournalDatagram();
        SV_RouteDatagram();
    }
    SV_RemoveDepartedPlayers();
}

player_t& SV_FindClientByAddress()
{
    for (player_t& player : players)
        if (NET_CompareAddress(player.client.address, NetFrom)) return player;
    return NullPlayer();
}

player_t& G_PlayerByNumber(int number)
{
    for (player_t& player : players)
        if (player.number == number) return player;
    return NullPlayer();
}

bool SV_IsValidPlayer(const player_t& player)
{
    // Compares addresses, not contents, so pass the reference a look-up returned and not a copy. A
    // record marked PST_DISCONNECT still counts as valid.
    return &player != &NullPlayer() && !players.empty();
}

int SV_AllocateClient()
{
    // Leaving records take up room until the intake ends: with maxplayers 16 and 16 records, a
    // connect in the same batch as a departure is still told the server is full.
    if (players.size() >= PlayerLimit()) return -1;
    const int number = NextPlayerNumber();
    if (number == 0) return -1;
    // May move the whole array, so references to records taken before this call must not be used
    // after it.
    players.emplace_back();
    players.back().number = static_cast<uint8_t>(number);
    ArrayChanged();
    return static_cast<int>(players.size() - 1);
}

void SV_RemoveClient(player_t& player)
{
    // Makes a second call for the same record do nothing, so a departure is announced once.
    if (player.playerstate == PST_DISCONNECT) return;
    for (player_t& other : players)
        SVC_WritePlayerLeft(other.client.reliable, player.number);
    RemoveFromAudiences(player.number);
    if (player.mo.get() != nullptr)
    {
        // The flag is dropped while the player still has a body; destroying the actor comes after.
        if (SV_CTFActive()) SV_FlagDrop(player);
        DestroyActor(player);
    }
    AnnounceDeparture(player);
    SV_RememberReturningPlayer(player.client.address);
    player.playerstate = PST_DISCONNECT;
    if (emptyreset.value != 0 && !OthersRemain(player)) G_ScheduleMap(LevelState.mapname);
}

void SV_ForceDisconnect(player_t& player)
{
    // Sent before the record is marked and the departure announced; what SV_RemoveClient then
    // queues for this client is not sent from here.
    SVC_WriteDisconnect(player.client.reliable);
    SV_SendAllReliable(player);
    SV_RemoveClient(player);
}

void SV_CheckTimeouts()
{
    // Tests for equality, so this has to run on each tic: a tic left out would let a client silent
    // since the matching tic stay. Dropped records are only marked, which keeps the index loop
    // valid.
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i].playerstate != PST_DISCONNECT &&
            players[i].client.last_heard_tic + CLIENT_TIMEOUT_TICS == GameTic)
            SV_ForceDisconnect(players[i]);
}

void SV_DisconnectAllClients()
{
    DismissAll(SVC_WriteDisconnect);
}

void SV_ReconnectAllClients()
{
    DismissAll(SVC_WriteReconnect);
}

void SV_ApplyPlayerLimit()
{
    while (players.size() > PlayerLimit())
    {
        SV_ForceDisconnect(players.back());
        // SV_ForceDisconnect only marks the record, so without the pop the size would not shrink
        // and the loop would not end. Ten records with a limit of 8 lose the last two.
        players.pop_back();
    }
    ArrayChanged();
}

void SV_HandleConnect()
{
    const int32_t token = MSG_ReadLong();
    // The token and the bans are checked before a slot is taken, and a failure gets no answer from
    // here.
    if (MsgBadRead || !SV_CheckChallenge(token, NetFrom) || SV_RefuseConnect(NetFrom)) return;
    const int index = SV_AllocateClient();
    if (index < 0)
    {
        SendServerFull();
        return;
    }
    // Looked up only after the allocation, which may have moved the array.
    player_t& player = players[static_cast<size_t>(index)];
    C_Print(PRINT_NORMAL, "%s : connect\n", NET_AddressToString(NetFrom));
    InitClient(player, index);
    SVC_WritePrint(player.client.reliable, PRINT_NORMAL, "Tovrik Deathmatch Server\n");
    const int version = MSG_ReadShort();
    const int connectionType = MSG_ReadByte();
    player.client.version = static_cast<int16_t>(version);
    if (SpeaksOurProtocol(version))
        Admit(player, connectionType);
    else
    {
        SVC_WritePrint(player.client.reliable, PRINT_NORMAL, "Incompatible protocol version");
        Refuse(player);
    }
}

std::string SV_PlayerName(const player_t& player)
{
    const char* name = player.userinfo.netname;
    return std::string(name, strnlen(name, sizeof player.userinfo.netname));
}

std::string SV_ConsoleName(const player_t& player)
{
    return C_EscapeControlCharacters(SV_PlayerName(player));
}

int SV_SecondsSinceJoin(const player_t& player)
{
    // Both times come from the game's wall clock, so a replay gets the same result; the value is
    // negative if that clock was set back since the join.
    return static_cast<int>(SV_GameWallTime() - player.jointime);
}

void SV_PrintToAll(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    PrintOnConsole(level, text);
    // Clients get the text as formatted, without the console's escaping. It is queued in their
    // reliable streams, not sent here.
    for (player_t& player : players)
        SVC_WritePrint(player.client.reliable, level, text.c_str());
}

void SV_PrintToTeam(int level, int playernum, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    PrintOnConsole(level, text);
    // Without team play the line stays on the console. With it, the speaker is among the
    // receivers, being on the same team.
    if (teamplay.value == 0) return;
    const int team = G_PlayerByNumber(playernum).userinfo.team;
    for (player_t& player : players)
        if (player.userinfo.team == team)
            SVC_WritePrint(player.client.reliable, level, text.c_str());
}

size_t SV_InGamePlayers(PlayerStatus* out, size_t capacity)
{
    size_t count = 0;
    for (const player_t& player : players)
    {
        if (count == capacity) break;
        if (!P_IsInGame(player)) continue;
        // The name is a pointer into the record, not a copy, so the entries hold only until the
        // players array changes.
        out[count++] = {player.userinfo.netname, player.fragcount, player.ping,
                        player.userinfo.team,    player.killcount, player.deathcount,
                        player.jointime};
    }
    return count;
}

void SV_SendLoadMap(player_t& player, const char* mapname)
{
    SVC_WriteLoadMap(player.client.reliable, mapname);
}

void SV_SendServerSettings(player_t& player)
{
    ServerSettingsFields settings;
    settings.ctf = SV_CTFActive();
    settings.maxplayers = SettingValue(maxplayers);
    settings.sv_cheats = SettingValue(sv_cheats);
    settings.deathmatch = SettingValue(deathmatch);
    settings.fraglimit = SettingValue(fraglimit);
    settings.timelimit = SettingValue(timelimit);
    settings.skill = SettingValue(skill);
    settings.weaponstay = SettingValue(weaponstay);
    settings.nomonsters = SettingValue(nomonsters);
    settings.monstersrespawn = SettingValue(monstersrespawn);
    settings.itemsrespawn = SettingValue(itemsrespawn);
    settings.fastmonsters = SettingValue(fastmonsters);
    settings.allowexit = SettingValue(allowexit);
    settings.fragexitswitch = SettingValue(fragexitswitch);
    settings.allowjump = SettingValue(allowjump);
    settings.freelook = SettingValue(freelook);
    settings.infiniteammo = SettingValue(infiniteammo);
    settings.scorelimit = SettingValue(scorelimit);
    settings.friendlyfire = SettingValue(friendlyfire);
    settings.teamplay = SettingValue(teamplay);
    SVC_WriteServerSettings(player.client.reliable, settings);
}

void SV_UpdateFrags(player_t& player)
{
    // Without deathmatch the score is the kill count. The player's own record is among the
    // receivers.
    const int score = deathmatch.value != 0 ? player.fragcount : player.killcount;
    for (player_t& other : players)
        SVC_WritePlayerScore(other.client.reliable, player.number, score, player.deathcount,
                             player.points);
}
