// The test client's reading of server messages: one plain structure per message, and the
// parser that turns the message stream of a datagram in NetMessage into a list of them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// Blue, red and gold.
constexpr int TC_TEAMS = 3;

// Each structure names its type number and the message's name on the wire. Netids are
// unsigned 16-bit numbers; other short fields arrive signed.
struct TcServerFull
{
    // The type number is also the structure's index in the reader table, so it must be unique
    // among the alternatives of TcServerMessage.
    static constexpr uint8_t type = 1;
    // Used in error texts and returned by TC_MessageName. It must not be null, because a null name
    // marks a free slot in the reader table.
    static constexpr const char* name = "svc_serverfull";
    // Comparing two TcServerMessage variants needs this operator in every alternative. With no
    // fields to compare, two of these are always equal.
    bool operator==(const TcServerFull&) const = default;
};

// The type byte is the whole message; its reader takes nothing more.
struct TcDisconnect
{
    static constexpr uint8_t type = 2;
    static constexpr const char* name = "svc_disconnect";
    bool operator==(const TcDisconnect&) const = default;
};

// Carries no player number, unlike svc_playermove or svc_playerdamage.
struct TcPlayerInventory
{
    static constexpr uint8_t type = 4;
    static constexpr const char* name = "svc_playerinventory";
    // Also the number of bytes read for weaponowned, so changing it shifts every field that
    // follows.
    static constexpr int weapons = 9;
    // Each type takes two shorts on the wire, the limit first and then the amount.
    static constexpr int ammotypes = 4;
    uint8_t weaponowned[weapons] = {};
    int16_t maxammo[ammotypes] = {};
    int16_t ammo[ammotypes] = {};
    // One unsigned byte here, while svc_playerdamage sends health as a signed short; a negative
    // health can only arrive there.
    uint8_t health = 0;
    uint8_t armorpoints = 0;
    uint8_t armortype = 0;
    uint8_t readyweapon = 0;
    uint8_t backpack = 0;
    bool operator==(const TcPlayerInventory&) const = default;
};

// The fields stand in wire order: 30 bytes after the type, with no netid among them.
struct TcPlayerMove
{
    static constexpr uint8_t type = 5;
    static constexpr const char* name = "svc_playermove";
    uint8_t player = 0;
    int32_t x = 0, y = 0, z = 0;
    uint32_t angle = 0;
    uint8_t frame = 0;
    int32_t momx = 0, momy = 0, momz = 0;
    bool operator==(const TcPlayerMove&) const = default;
};

// Has no player number, angle or frame, unlike svc_playermove, but starts with a client tic.
struct TcOwnPosition
{
    static constexpr uint8_t type = 6;
    static constexpr const char* name = "svc_ownposition";
    int32_t last_client_tic = 0;
    int32_t x = 0, y = 0, z = 0;
    int32_t momx = 0, momy = 0, momz = 0;
    bool operator==(const TcOwnPosition&) const = default;
};

struct TcPingRequest
{
    static constexpr uint8_t type = 7;
    static constexpr const char* name = "svc_pingrequest";
    // Read as a signed long and converted, so times from 2^31 on stay positive.
    uint32_t time = 0;
    bool operator==(const TcPingRequest&) const = default;
};

// The player is one byte and the ping a full signed long, 5 bytes in all.
struct TcPing
{
    static constexpr uint8_t type = 8;
    static constexpr const char* name = "svc_ping";
    uint8_t player = 0;
    int32_t ping = 0;
    bool operator==(const TcPing&) const = default;
};

// The missile tail is expected when the actor's type has the missile flag by default.
struct TcSpawnActor
{
    static constexpr uint8_t type = 9;
    static constexpr const char* name = "svc_spawnactor";
    int32_t x = 0, y = 0, z = 0;
    uint32_t angle = 0;
    // Signed on the wire, but after a successful read it lies between 0 and NUMMOBJTYPES - 1, as
    // the reader rejects everything else.
    int16_t actortype = 0;
    uint16_t netid = 0;
    uint8_t rndindex = 0;
    int16_t state = 0;
    // Not sent: the reader works it out from actortype. When false, the fields from target_netid
    // on were not in the message and hold zero.
    bool missile = false;
    uint16_t target_netid = 0;
    uint16_t missile_netid = 0;
    // Sent separately from the angle above, so the two may differ.
    uint32_t missile_angle = 0;
    int32_t momx = 0, momy = 0, momz = 0;
    bool operator==(const TcSpawnActor&) const = default;
};

struct TcPlayerLeft
{
    static constexpr uint8_t type = 10;
    static constexpr const char* name = "svc_playerleft";
    uint8_t player = 0;
    bool operator==(const TcPlayerLeft&) const = default;
};

struct TcLoadMap
{
    static constexpr uint8_t type = 11;
    static constexpr const char* name = "svc_loadmap";
    // Ends at a zero byte on the wire, which is not kept here.
    std::string mapname;
    bool operator==(const TcLoadMap&) const = default;
};

struct TcYourPlayer
{
    static constexpr uint8_t type = 12;
    static constexpr const char* name = "svc_yourplayer";
    uint8_t player = 0;
    // Read as zero-terminated text, so it cannot contain a zero byte; its length is not checked by
    // the reader.
    std::string connect_digest;
    bool operator==(const TcYourPlayer&) const = default;
};

// Gives angle and momentum without a position; svc_actorposition carries the position without
// these.
struct TcActorMomentum
{
    static constexpr uint8_t type = 13;
    static constexpr const char* name = "svc_actormomentum";
    uint16_t netid = 0;
    uint32_t angle = 0;
    int32_t momx = 0, momy = 0, momz = 0;
    bool operator==(const TcActorMomentum&) const = default;
};

// Names the actor by netid alone, with no position or state.
struct TcMissileExplode
{
    static constexpr uint8_t type = 14;
    static constexpr const char* name = "svc_missileexplode";
    uint16_t netid = 0;
    bool operator==(const TcMissileExplode&) const = default;
};

// The same layout as svc_missileexplode, so only the type number tells the two apart.
struct TcRemoveActor
{
    static constexpr uint8_t type = 15;
    static constexpr const char* name = "svc_removeactor";
    uint16_t netid = 0;
    bool operator==(const TcRemoveActor&) const = default;
};

// The two strings have no fixed length, so the offsets of the fields after netname vary from
// message to message.
struct TcPlayerInfo
{
    static constexpr uint8_t type = 16;
    static constexpr const char* name = "svc_playerinfo";
    uint8_t player = 0;
    std::string netname;
    // A byte here, though svc_forceteam sends its team as a signed short.
    uint8_t team = 0;
    int32_t gender = 0;
    int32_t color = 0;
    std::string skin;
    int16_t seconds = 0;
    bool operator==(const TcPlayerInfo&) const = default;
};

// rndindex comes between the netid and the position on the wire, as the order of the fields shows.
struct TcActorPosition
{
    static constexpr uint8_t type = 17;
    static constexpr const char* name = "svc_actorposition";
    uint16_t netid = 0;
    uint8_t rndindex = 0;
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const TcActorPosition&) const = default;
};

// Holds both a player number and a netid, which no other structure here does, and so ties the one
// to the other.
struct TcSpawnPlayer
{
    static constexpr uint8_t type = 18;
    static constexpr const char* name = "svc_spawnplayer";
    uint8_t player = 0;
    uint16_t netid = 0;
    uint32_t angle = 0;
    int32_t x = 0, y = 0, z = 0;
    bool operator==(const TcSpawnPlayer&) const = default;
};

// Armor comes before health here, the reverse of svc_playerinventory.
struct TcPlayerDamage
{
    static constexpr uint8_t type = 19;
    static constexpr const char* name = "svc_playerdamage";
    uint8_t player = 0;
    uint8_t armorpoints = 0;
    int16_t health = 0;
    bool operator==(const TcPlayerDamage&) const = default;
};

// Three netids in a row have the same type, so swapping two of them would still compile and parse;
// the order is source, target, inflictor.
struct TcKillActor
{
    static constexpr uint8_t type = 20;
    static constexpr const char* name = "svc_killactor";
    uint16_t source_netid = 0;
    uint16_t target_netid = 0;
    uint16_t inflictor_netid = 0;
    int16_t health = 0;
    int32_t mod = 0;
    bool operator==(const TcKillActor&) const = default;
};

// The textures come only to clients of versions above 62.
struct TcSectorHeights
{
    static constexpr uint8_t type = 26;
    static constexpr const char* name = "svc_sectorheights";
    int16_t sector = 0;
    int16_t floorheight = 0; // whole map units
    int16_t ceilingheight = 0;
    // Set by the reader from the version, not sent. It tells a texture number of 0 that was sent
    // from one that was not.
    bool textures = false;
    int16_t floorpic = 0;
    int16_t ceilingpic = 0;
    bool operator==(const TcSectorHeights&) const = default;
};

// The text runs to its zero byte, so another message can follow in the same datagram.
struct TcPrint
{
    static constexpr uint8_t type = 27;
    static constexpr const char* name = "svc_print";
    uint8_t level = 0;
    std::string text;
    bool operator==(const TcPrint&) const = default;
};

struct TcActorFlags
{
    static constexpr uint8_t type = 28;
    static constexpr const char* name = "svc_actorflags";
    uint16_t netid = 0;
    // All 32 bits are kept; the signed type only matters when the value is compared or shifted as
    // a number.
    int32_t flags = 0;
    bool operator==(const TcActorFlags&) const = default;
};

// The three counts are signed, so a score below zero arrives intact.
struct TcPlayerScore
{
    static constexpr uint8_t type = 29;
    static constexpr const char* name = "svc_playerscore";
    uint8_t player = 0;
    int16_t score = 0;
    int16_t deathcount = 0;
    int16_t points = 0;
    bool operator==(const TcPlayerScore&) const = default;
};

struct TcTeamScores
{
    static constexpr uint8_t type = 30;
    static constexpr const char* name = "svc_teamscores";
    // One short per team in the order of TC_TEAMS, so scores[2] is gold's. svc_ctf sends its team
    // scores as longs instead.
    int16_t scores[TC_TEAMS] = {};
    bool operator==(const TcTeamScores&) const = default;
};

// Takes 8 bytes: a long for the line, the netid as a short, then one byte each for side and kind.
struct TcLineTrigger
{
    static constexpr uint8_t type = 31;
    static constexpr const char* name = "svc_linetrigger";
    int32_t line = 0;
    uint16_t netid = 0;
    uint8_t side = 0;
    uint8_t kind = 0; // 0 crossed, 1 used, 2 shot
    bool operator==(const TcLineTrigger&) const = default;
};

// The heights are longs, while svc_sectorheights has shorts in whole map units, so do not compare
// the two directly.
struct TcMovingSector
{
    static constexpr uint8_t type = 32;
    static constexpr const char* name = "svc_movingsector";
    int16_t sector = 0;
    int32_t floorheight = 0;
    int32_t ceilingheight = 0;
    uint8_t platstatus = 0;
    int32_t platcount = 0;
    bool operator==(const TcMovingSector&) const = default;
};

// Only x and y are sent, with no z. The last four fields are read by the same helper as those of
// svc_pointsound.
struct TcActorSound
{
    static constexpr uint8_t type = 33;
    static constexpr const char* name = "svc_actorsound";
    uint16_t netid = 0;
    int32_t x = 0, y = 0;
    uint8_t channel = 0;
    uint8_t sound = 0;
    uint8_t attenuation = 0;
    uint8_t volume = 0;
    bool operator==(const TcActorSound&) const = default;
};

// A bare type byte, like svc_exitlevel; both are complete once the type is known.
struct TcReconnect
{
    static constexpr uint8_t type = 34;
    static constexpr const char* name = "svc_reconnect";
    bool operator==(const TcReconnect&) const = default;
};

struct TcExitLevel
{
    static constexpr uint8_t type = 35;
    static constexpr const char* name = "svc_exitlevel";
    bool operator==(const TcExitLevel&) const = default;
};

// The state's tics come only to clients of version 64 and above.
struct TcCorpse
{
    static constexpr uint8_t type = 39;
    static constexpr const char* name = "svc_corpse";
    uint16_t netid = 0;
    uint8_t frame = 0;
    // Set from the version and not sent: false means the message ended after frame, so tics is 0
    // without having been received.
    bool hastics = false;
    uint8_t tics = 0;
    bool operator==(const TcCorpse&) const = default;
};

struct TcResend
{
    static constexpr uint8_t type = 40;
    static constexpr const char* name = "svc_resend";
    int32_t sequence = 0;
    // Sent with an unsigned 16-bit length in front, which survives only as the size of this
    // vector. The reader does not parse the bytes, so any messages inside them do not appear in
    // TcReadResult.
    std::vector<uint8_t> bytes;
    bool operator==(const TcResend&) const = default;
};

// The layout of svc_actorsound without the netid, so it takes 12 bytes instead of 14.
struct TcPointSound
{
    static constexpr uint8_t type = 41;
    static constexpr const char* name = "svc_pointsound";
    int32_t x = 0, y = 0;
    uint8_t channel = 0;
    uint8_t sound = 0;
    uint8_t attenuation = 0;
    uint8_t volume = 0;
    bool operator==(const TcPointSound&) const = default;
};

struct TcForceTeam
{
    static constexpr uint8_t type = 44;
    static constexpr const char* name = "svc_forceteam";
    int16_t team = 0;
    bool operator==(const TcForceTeam&) const = default;
};

// Takes 10 bytes: two longs with the two single bytes between them.
struct TcSwitchState
{
    static constexpr uint8_t type = 45;
    static constexpr const char* name = "svc_switchstate";
    int32_t line = 0;
    uint8_t state = 0;
    uint8_t where = 0;
    int32_t timer = 0;
    bool operator==(const TcSwitchState&) const = default;
};

// Event 0 fills the flags; events 2 to 5 the team, player, points and team scores.
struct TcCTF
{
    static constexpr uint8_t type = 50;
    static constexpr const char* name = "svc_ctf";
    // Read first, as it decides the length: 7 bytes in all for event 0, 19 for events 2 to 5, and
    // this byte alone for any other.
    uint8_t event = 0;
    uint8_t flagstate[TC_TEAMS] = {};
    // Indexed by team like flagstate, though on the wire the two alternate: state and carrier of
    // one team, then of the next.
    uint8_t carrier[TC_TEAMS] = {};
    uint8_t team = 0;
    uint8_t player = 0;
    int32_t points = 0;
    // Sent for all teams at once, not just for the one named in team.
    int32_t teamscore[TC_TEAMS] = {};
    bool operator==(const TcCTF&) const = default;
};

// The fields stand in wire order, 26 bytes of mixed bytes and shorts. Reordering them means
// changing the reader with them only if the wire changes too.
struct TcServerSettings
{
    static constexpr uint8_t type = 51;
    static constexpr const char* name = "svc_serversettings";
    uint8_t ctf = 0;
    int16_t maxplayers = 0;
    uint8_t sv_cheats = 0;
    uint8_t deathmatch = 0;
    int16_t fraglimit = 0;
    int16_t timelimit = 0;
    int16_t skill = 0;
    uint8_t weaponstay = 0;
    uint8_t nomonsters = 0;
    uint8_t monstersrespawn = 0;
    uint8_t itemsrespawn = 0;
    uint8_t fastmonsters = 0;
    uint8_t allowexit = 0;
    uint8_t fragexitswitch = 0;
    uint8_t allowjump = 0;
    uint8_t freelook = 0;
    uint8_t infiniteammo = 0;
    // Kept although nothing interprets it: it holds its place on the wire, and the comparison
    // below includes it.
    uint8_t unused = 0;
    int16_t scorelimit = 0;
    uint8_t friendlyfire = 0;
    uint8_t teamplay = 0;
    bool operator==(const TcServerSettings&) const = default;
};

// Both netids are required; there is no shorter form for an actor without a target.
struct TcActorTarget
{
    static constexpr uint8_t type = 72;
    static constexpr const char* name = "svc_actortarget";
    uint16_t netid = 0;
    uint16_t target_netid = 0;
    bool operator==(const TcActorTarget&) const = default;
};

// Health is a signed short, so values below zero survive.
struct TcActorDamage
{
    static constexpr uint8_t type = 74;
    static constexpr const char* name = "svc_actordamage";
    uint16_t netid = 0;
    int16_t health = 0;
    uint8_t random = 0;
    bool operator==(const TcActorDamage&) const = default;
};

struct TcFileSize
{
    static constexpr uint8_t type = 75;
    static constexpr const char* name = "svc_filesize";
    int32_t size = 0;
    bool operator==(const TcFileSize&) const = default;
};

struct TcFileChunk
{
    static constexpr uint8_t type = 76;
    static constexpr const char* name = "svc_filechunk";
    // A limit on what the reader accepts: longer chunks make the message malformed instead of
    // being cut to this length.
    static constexpr uint32_t max_length = 1024;
    int32_t offset = 0;
    // The length sent in front is not stored separately; use the size of this vector together with
    // offset to place the piece.
    std::vector<uint8_t> bytes;
    bool operator==(const TcFileChunk&) const = default;
};

using TcServerMessage =
    std::variant<TcServerFull, TcDisconnect, TcPlayerInventory, TcPlayerMove, TcOwnPosition,
                 TcPingRequest, TcPing, TcSpawnActor, TcPlayerLeft, TcLoadMap, TcYourPlayer,
                 TcActorMomentum, TcMissileExplode, TcRemoveActor, TcPlayerInfo, TcActorPosition,
                 TcSpawnPlayer, TcPlayerDamage, TcKillActor, TcSectorHeights, TcPrint, TcActorFlags,
                 TcPlayerScore, TcTeamScores, TcLineTrigger, TcMovingSector, TcActorSound,
                 TcReconnect, TcExitLevel, TcCorpse, TcResend, TcPointSound, TcForceTeam,
                 TcSwitchState, TcCTF, TcServerSettings, TcActorTarget, TcActorDamage, TcFileSize,
                 TcFileChunk>;

// Both members can be filled: if the third message is cut short, messages holds two and error
// names the third with its offset. An empty stream leaves both empty, which counts as success.
struct TcReadResult
{
    std::vector<TcServerMessage> messages; // those read before any error
    std::string error;                     // empty when the whole stream was read
};

// The message's name on the wire, or nullptr for a type the server never sends.
const char* TC_MessageName(int type);
// Reads one message (type byte and fields) at the cursor of NetMessage, for a client that
// announced the given protocol version. False with error set when the type is unknown or the
// message is truncated or malformed.
bool TC_ReadMessage(int version, TcServerMessage& message, std::string& error);
// Reads every message from the cursor to the end of NetMessage, stopping at the first error.
TcReadResult TC_ReadMessages(int version);
