// The messages the server sends to its clients: their type numbers and one writer per message,
// each appending the type byte and the fields in wire order to the given stream.
#pragma once

#include <cstdint>

#include "i_net.h"
#include "info.h"
#include "m_fixed.h"
#include "tables.h"

enum svc_t : uint8_t
{
    svc_serverfull = 1,
    svc_disconnect = 2,
    svc_playerinventory = 4,
    svc_playermove = 5,
    svc_ownposition = 6,
    svc_pingrequest = 7,
    svc_ping = 8,
    svc_spawnactor = 9,
    svc_playerleft = 10,
    svc_loadmap = 11,
    svc_yourplayer = 12,
    svc_actormomentum = 13,
    svc_missileexplode = 14,
    svc_removeactor = 15,
    svc_playerinfo = 16,
    svc_actorposition = 17,
    svc_spawnplayer = 18,
    svc_playerdamage = 19,
    svc_killactor = 20,
    svc_sectorheights = 26,
    svc_print = 27,
    svc_actorflags = 28,
    svc_playerscore = 29,
    svc_teamscores = 30,
    svc_linetrigger = 31,
    svc_movingsector = 32,
    svc_actorsound = 33,
    svc_reconnect = 34,
    svc_exitlevel = 35,
    svc_corpse = 39,
    svc_resend = 40,
    svc_pointsound = 41,
    svc_forceteam = 44,
    svc_switchstate = 45,
    svc_ctf = 50,
    svc_serversettings = 51,
    svc_actortarget = 72,
    svc_actordamage = 74,
    svc_filesize = 75,
    svc_filechunk = 76,
};

constexpr uint32_t MAX_FILE_CHUNK = 1024;
constexpr int CTF_TEAMS = 3;

enum svc_linetrigger_kind : uint8_t
{
    LINE_CROSSED = 0,
    LINE_USED = 1,
    LINE_SHOT = 2,
};

enum svc_ctf_event : uint8_t
{
    CTF_FULLSTATE = 0,
    CTF_TAKEN = 2,
    CTF_RETURNED = 3,
    CTF_CAPTURED = 4,
    CTF_DROPPED = 5,
};

struct PlayerInventoryFields
{
    bool weaponowned[NUMWEAPONS] = {};
    int32_t maxammo[NUMAMMO] = {};
    int32_t ammo[NUMAMMO] = {};
    int32_t health = 0;
    int32_t armorpoints = 0;
    int32_t armortype = 0;
    int32_t readyweapon = 0;
    bool backpack = false;
};

// The missile tail follows only when `missile` is set: the actor or its type has MF_MISSILE.
struct SpawnActorFields
{
    fixed_t x = 0, y = 0, z = 0;
    angle_t angle = 0;
    int32_t type = 0;
    uint32_t netid = 0;
    int32_t rndindex = 0;
    int32_t state = 0;
    bool missile = false;
    uint32_t target_netid = 0; // 0 for none
    fixed_t momx = 0, momy = 0, momz = 0;
};

// Console variable values already truncated to integers.
struct ServerSettingsFields
{
    bool ctf = false;
    int32_t maxplayers = 0;
    int32_t sv_cheats = 0;
    int32_t deathmatch = 0;
    int32_t fraglimit = 0;
    int32_t timelimit = 0;
    int32_t skill = 0;
    int32_t weaponstay = 0;
    int32_t nomonsters = 0;
    int32_t monstersrespawn = 0;
    int32_t itemsrespawn = 0;
    int32_t fastmonsters = 0;
    int32_t allowexit = 0;
    int32_t fragexitswitch = 0;
    int32_t allowjump = 0;
    int32_t freelook = 0;
    int32_t infiniteammo = 0;
    int32_t scorelimit = 0;
    int32_t friendlyfire = 0;
    int32_t teamplay = 0;
};

struct CTFFlagFields
{
    int32_t state = 0;
    int32_t carrier = 0;
};

// Event 0 carries the flags; events 2 to 5 the team, player, points and team scores; any other
// event only its number.
struct CTFFields
{
    int32_t event = 0;
    CTFFlagFields flags[CTF_TEAMS] = {};
    int32_t team = 0;
    int32_t player = 0; // 0 for none
    int32_t points = 0; // 0 for none
    int32_t teamscore[CTF_TEAMS] = {};
};

void SVC_WriteServerFull(MessageBuffer& buffer);
void SVC_WriteDisconnect(MessageBuffer& buffer);
void SVC_WritePlayerInventory(MessageBuffer& buffer, const PlayerInventoryFields& inventory);
// The bytes one message of a kind takes, for writers that write only what fits.
constexpr uint32_t SVC_PLAYERMOVE_BYTES = 31;
void SVC_WritePlayerMove(MessageBuffer& buffer, int player, fixed_t x, fixed_t y, fixed_t z,
                         angle_t angle, int frame, fixed_t momx, fixed_t momy, fixed_t momz);
constexpr uint32_t SVC_OWNPOSITION_BYTES = 29;
void SVC_WriteOwnPosition(MessageBuffer& buffer, int32_t last_client_tic, fixed_t x, fixed_t y,
                          fixed_t z, fixed_t momx, fixed_t momy, fixed_t momz);
void SVC_WritePingRequest(MessageBuffer& buffer, uint32_t milliTime);
void SVC_WritePing(MessageBuffer& buffer, int player, int32_t ping);
void SVC_WriteSpawnActor(MessageBuffer& buffer, const SpawnActorFields& actor);
void SVC_WritePlayerLeft(MessageBuffer& buffer, int player);
void SVC_WriteLoadMap(MessageBuffer& buffer, const char* mapname);
void SVC_WriteYourPlayer(MessageBuffer& buffer, int player, const char* connect_digest);
constexpr uint32_t SVC_ACTORMOMENTUM_BYTES = 19;
void SVC_WriteActorMomentum(MessageBuffer& buffer, uint32_t netid, angle_t angle, fixed_t momx,
                            fixed_t momy, fixed_t momz);
void SVC_WriteMissileExplode(MessageBuffer& buffer, uint32_t netid);
void SVC_WriteRemoveActor(MessageBuffer& buffer, uint32_t netid);
void SVC_WritePlayerInfo(MessageBuffer& buffer, int player, const char* netname, int team,
                         int32_t gender, int32_t color, const char* skin, int seconds);
constexpr uint32_t SVC_ACTORPOSITION_BYTES = 16;
void SVC_WriteActorPosition(MessageBuffer& buffer, uint32_t netid, int rndindex, fixed_t x,
                            fixed_t y, fixed_t z);
void SVC_WriteSpawnPlayer(MessageBuffer& buffer, int player, uint32_t netid, angle_t angle,
                          fixed_t x, fixed_t y, fixed_t z);
void SVC_WritePlayerDamage(MessageBuffer& buffer, int player, int armorpoints, int health);
void SVC_WriteKillActor(MessageBuffer& buffer, uint32_t source_netid, uint32_t target_netid,
                        uint32_t inflictor_netid, int health, int32_t mod);
// Heights are fixed point and go out in whole map units; the textures only to versions above 62.
void SVC_WriteSectorHeights(MessageBuffer& buffer, int version, int sector, fixed_t floorheight,
                            fixed_t ceilingheight, int floorpic, int ceilingpic);
void SVC_WritePrint(MessageBuffer& buffer, int level, const char* text);
void SVC_WriteActorFlags(MessageBuffer& buffer, uint32_t netid, int32_t flags);
// score is the frag count in deathmatch, else the kill count.
void SVC_WritePlayerScore(MessageBuffer& buffer, int player, int score, int deathcount, int points);
void SVC_WriteTeamScores(MessageBuffer& buffer, const int32_t (&scores)[CTF_TEAMS]);
void SVC_WriteLineTrigger(MessageBuffer& buffer, int32_t line, uint32_t netid, int side,
                          svc_linetrigger_kind kind);
// Other floor movers than platforms send status and count 0.
constexpr uint32_t SVC_MOVINGSECTOR_BYTES = 16;
void SVC_WriteMovingSector(MessageBuffer& buffer, int sector, fixed_t floorheight,
                           fixed_t ceilingheight, int platstatus, int32_t platcount);
void SVC_WriteActorSound(MessageBuffer& buffer, uint32_t netid, fixed_t x, fixed_t y, int channel,
                         int sound, int attenuation, int volume);
void SVC_WriteReconnect(MessageBuffer& buffer);
void SVC_WriteExitLevel(MessageBuffer& buffer);
// The state's tics go only to version 64 and above.
void SVC_WriteCorpse(MessageBuffer& buffer, int version, uint32_t netid, int frame, int tics);
// The reliable part of a lost packet, size bytes of the store from offset; a range outside the
// store counts as an overflow of buffer.
void SVC_WriteResend(MessageBuffer& buffer, int32_t sequence, const MessageBuffer& store,
                     uint32_t offset, uint16_t size);
void SVC_WritePointSound(MessageBuffer& buffer, fixed_t x, fixed_t y, int channel, int sound,
                         int attenuation, int volume);
void SVC_WriteForceTeam(MessageBuffer& buffer, int team);
void SVC_WriteSwitchState(MessageBuffer& buffer, int32_t line, int state, int where, int32_t timer);
void SVC_WriteCTF(MessageBuffer& buffer, const CTFFields& ctf);
void SVC_WriteServerSettings(MessageBuffer& buffer, const ServerSettingsFields& settings);
void SVC_WriteActorTarget(MessageBuffer& buffer, uint32_t netid, uint32_t target_netid);
void SVC_WriteActorDamage(MessageBuffer& buffer, uint32_t netid, int health, int random);
void SVC_WriteFileSize(MessageBuffer& buffer, int32_t size);
// Writes at most MAX_FILE_CHUNK of the given bytes and returns how many it wrote.
uint32_t SVC_WriteFileChunk(MessageBuffer& buffer, int32_t offset, const uint8_t* bytes,
                            uint32_t length);
