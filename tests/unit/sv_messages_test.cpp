// The message catalogue: every server message written by the server's writer and read back by
// the test client, its size per protocol version, a few exact byte layouts, and the reader's
// errors on truncated, malformed and unknown messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "i_net.h"
#include "info.h"
#include "sv_messages.h"
#include "tc_messages.h"

namespace
{
using Bytes = std::vector<uint8_t>;
using Writer = std::function<void(MessageBuffer&)>;

// An actor type without the missile flag. The first test below asserts this before it relies on
// it.
constexpr int MONSTER = 1;

// Runs one writer on an empty buffer and returns just the bytes it wrote, so a message always
// starts at offset 0 and the size of the result is its size on the wire.
Bytes Written(const Writer& write)
{
    MessageBuffer buffer(MAX_DATAGRAM);
    write(buffer);
    return Bytes(buffer.data, buffer.data + buffer.length);
}

void Receive(const Bytes& bytes)
{
    MSG_LoadNetMessage(bytes.data(), uint32_t(bytes.size()));
}

// Loads the bytes as the current net message and parses them all. The version must be the one the
// bytes were written for, since some messages differ in length between versions. The read position
// is global and stays where the parser stopped, so a caller can check MSG_BytesLeft afterwards.
TcReadResult ReadBack(const Bytes& bytes, int version)
{
    Receive(bytes);
    return TC_ReadMessages(version);
}

// Has a 0 in front and values above 127, so a copy that stopped at a zero or mixed up signs would
// not match.
const Bytes ChunkBytes = {0, 1, 2, 200, 255};

// Two bytes of other data, then ChunkBytes.
const MessageBuffer& ResendStore()
{
    // Built once and kept for good, so the reference stays valid when the catalogue's writers run
    // later. The two leading bytes make the chunk start at offset 2, which shows whether the
    // resend writer respects the offset it is given.
    static MessageBuffer store = []
    {
        MessageBuffer filled(64);
        MSG_WriteShort(filled, 0x7777);
        MSG_WriteChunk(filled, ChunkBytes.data(), uint32_t(ChunkBytes.size()));
        return filled;
    }();
    return store;
}

// A missile with every field set. Both signs occur in the position and the momentum, and the
// values differ enough for swapped fields to show.
SpawnActorFields Rocket()
{
    return {.x = 0x00010000,
            .y = -0x00020000,
            .z = 0x00300000,
            .angle = 0x80000000u,
            .type = MT_ROCKET,
            .netid = 0x1234,
            .rndindex = 77,
            .state = 300,
            .missile = true,
            .target_netid = 0x0042,
            .momx = 0x000A0000,
            .momy = -1,
            .momz = 5};
}

// The score limit of 300 does not fit in one byte, so a field sent too narrow would be noticed.
const ServerSettingsFields Settings = {.ctf = true,
                                       .maxplayers = 16,
                                       .sv_cheats = 0,
                                       .deathmatch = 2,
                                       .fraglimit = 50,
                                       .timelimit = 20,
                                       .skill = 4,
                                       .weaponstay = 1,
                                       .nomonsters = 1,
                                       .monstersrespawn = 0,
                                       .itemsrespawn = 1,
                                       .fastmonsters = 0,
                                       .allowexit = 1,
                                       .fragexitswitch = 0,
                                       .allowjump = 1,
                                       .freelook = 1,
                                       .infiniteammo = 0,
                                       .scorelimit = 300,
                                       .friendlyfire = 1,
                                       .teamplay = 1};

struct Case
{
    const char* name;
    // The client version the message is read as; writers that take a version are given the same
    // number. Sector heights gain two texture numbers from 63 on and grow from 7 bytes to 11. A
    // corpse gains its tics at 64 and grows from 4 bytes to 5.
    int version;
    Writer write;
    // Worked out from the fields: a ping request is 1 type byte and 4 for the time, so 5; loadmap
    // with "MAP01" is 1 + 5 letters + 1 closing zero, so 7.
    uint32_t size; // with the type byte
    // The client's view of the message. It differs from what was written wherever a field is
    // narrower on the wire or is not sent at all.
    TcServerMessage expected;
};

// Builds the whole table anew on each call. Lambdas that use the local values below capture them
// by copy, because they run after this function has returned and its locals are gone.
std::vector<Case> Catalogue()
{
    // The ammo count 70000 does not fit its 16 bits and must come back as 70000 - 65536 = 4464.
    const PlayerInventoryFields inventory = {
        .weaponowned = {true, true, false, true, false, false, false, true, false},
        .maxammo = {200, 50, 300, 100},
        .ammo = {50, 8, 0, 70000},
        .health = 100,
        .armorpoints = 200,
        .armortype = 2,
        .readyweapon = 3,
        .backpack = true};
    // Differs from the rocket only in type and missile flag; target and momentum stay set. The
    // expected message has neither, which shows that the 20-byte tail is left out: 24 bytes
    // instead of 44. The tail is 2 for the target, 2 for the netid, 4 for the angle and 12 for the
    // momentum.
    SpawnActorFields monster = Rocket();
    monster.type = MONSTER;
    monster.missile = false;
    // Each pair is a flag's state and its carrier. The client gets them as two arrays, {0, 2, 1}
    // and {0, 5, 0}.
    const CTFFields fullState = {.event = CTF_FULLSTATE, .flags = {{0, 0}, {2, 5}, {1, 0}}};
    // Team scores in this message take 32 bits, so 70000 arrives whole, unlike in the separate
    // team scores message. The 20 bytes are 4 single bytes, 4 for the points and 3 * 4 for the
    // scores.
    const CTFFields capture = {
        .event = CTF_CAPTURED, .team = 1, .player = 4, .points = 33, .teamscore = {1, 2, 70000}};
    // These travel as signed 16-bit numbers, so 40000 must read back as 40000 - 65536 = -25536.
    const int32_t teamScores[CTF_TEAMS] = {3, -1, 40000};

    // One entry for each message, with further ones where a version, an actor type or an event
    // changes the layout. A new message belongs here too: the round trip and the truncation test
    // both take their cases from this table. In the player move entry with frame 32773, the writer
    // sends 70 in its place.
    return {
        {"serverfull", 64, [](MessageBuffer& b) { SVC_WriteServerFull(b); }, 1, TcServerFull{}},
        {"disconnect", 64, [](MessageBuffer& b) { SVC_WriteDisconnect(b); }, 1, TcDisconnect{}},
        {"playerinventory", 64, [=](MessageBuffer& b) { SVC_WritePlayerInventory(b, inventory); },
         31,
         TcPlayerInventory{.weaponowned = {1, 1, 0, 1, 0, 0, 0, 1, 0},
                           .maxammo = {200, 50, 300, 100},
                           .ammo = {50, 8, 0, 70000 - 65536},
                           .health = 100,
                           .armorpoints = 200,
                           .armortype = 2,
                           .readyweapon = 3,
                           .backpack = 1}},
        {"playermove", 64,
         [](MessageBuffer& b) { SVC_WritePlayerMove(b, 3, 10, -20, 30, ANG90, 4, 1, 2, -3); },
         SVC_PLAYERMOVE_BYTES,
         TcPlayerMove{.player = 3,
                      .x = 10,
                      .y = -20,
                      .z = 30,
                      .angle = ANG90,
                      .frame = 4,
                      .momx = 1,
                      .momy = 2,
                      .momz = -3}},
        {"playermove with the substituted frame", 64,
         [](MessageBuffer& b) { SVC_WritePlayerMove(b, 0, 0, 0, 0, 0, 32773, 0, 0, 0); }, 31,
         TcPlayerMove{.frame = 70}},
        {"ownposition", 64,
         [](MessageBuffer& b) { SVC_WriteOwnPosition(b, 1234, 1, 2, 3, -4, -5, -6); },
         SVC_OWNPOSITION_BYTES,
         TcOwnPosition{
             .last_client_tic = 1234, .x = 1, .y = 2, .z = 3, .momx = -4, .momy = -5, .momz = -6}},
        {"pingrequest", 64, [](MessageBuffer& b) { SVC_WritePingRequest(b, 0xFEDCBA98u); }, 5,
         TcPingRequest{.time = 0xFEDCBA98u}},
        {"ping", 64, [](MessageBuffer& b) { SVC_WritePing(b, 7, 180); }, 6,
         TcPing{.player = 7, .ping = 180}},
        {"spawnactor of a monster", 64, [=](MessageBuffer& b) { SVC_WriteSpawnActor(b, monster); },
         24,
         TcSpawnActor{.x = 0x00010000,
                      .y = -0x00020000,
                      .z = 0x00300000,
                      .angle = 0x80000000u,
                      .actortype = MONSTER,
                      .netid = 0x1234,
                      .rndindex = 77,
                      .state = 300}},
        {"spawnactor of a rocket", 64, [](MessageBuffer& b) { SVC_WriteSpawnActor(b, Rocket()); },
         44,
         TcSpawnActor{.x = 0x00010000,
                      .y = -0x00020000,
                      .z = 0x00300000,
                      .angle = 0x80000000u,
                      .actortype = MT_ROCKET,
                      .netid = 0x1234,
                      .rndindex = 77,
                      .state = 300,
                      .missile = true,
                      .target_netid = 0x0042,
                      .missile_netid = 0x1234,
                      .missile_angle = 0x80000000u,
                      .momx = 0x000A0000,
                      .momy = -1,
                      .momz = 5}},
        {"playerleft", 64, [](MessageBuffer& b) { SVC_WritePlayerLeft(b, 9); }, 2,
         TcPlayerLeft{.player = 9}},
        {"loadmap", 64, [](MessageBuffer& b) { SVC_WriteLoadMap(b, "MAP01"); }, 7,
         TcLoadMap{.mapname = "MAP01"}},
        {"yourplayer", 64, [](MessageBuffer& b) { SVC_WriteYourPlayer(b, 2, "abc"); }, 6,
         TcYourPlayer{.player = 2, .connect_digest = "abc"}},
        {"actormomentum", 64,
         [](MessageBuffer& b) { SVC_WriteActorMomentum(b, 65534, ANG45, 7, 8, 9); },
         SVC_ACTORMOMENTUM_BYTES,
         TcActorMomentum{.netid = 65534, .angle = ANG45, .momx = 7, .momy = 8, .momz = 9}},
        {"missileexplode", 64, [](MessageBuffer& b) { SVC_WriteMissileExplode(b, 40000); }, 3,
         TcMissileExplode{.netid = 40000}},
        {"removeactor", 64, [](MessageBuffer& b) { SVC_WriteRemoveActor(b, 1); }, 3,
         TcRemoveActor{.netid = 1}},
        {"playerinfo", 64,
         [](MessageBuffer& b) { SVC_WritePlayerInfo(b, 1, "Ann", 2, 1, 0x00FF00, "base", 90); }, 22,
         TcPlayerInfo{.player = 1,
                      .netname = "Ann",
                      .team = 2,
                      .gender = 1,
                      .color = 0x00FF00,
                      .skin = "base",
                      .seconds = 90}},
        {"playerinfo with empty texts", 64,
         [](MessageBuffer& b) { SVC_WritePlayerInfo(b, 0, nullptr, 0, 0, 0, "", 0); }, 15,
         TcPlayerInfo{}},
        {"actorposition", 64,
         [](MessageBuffer& b) { SVC_WriteActorPosition(b, 300, 255, -1, -2, -3); },
         SVC_ACTORPOSITION_BYTES,
         TcActorPosition{.netid = 300, .rndindex = 255, .x = -1, .y = -2, .z = -3}},
        {"spawnplayer", 64,
         [](MessageBuffer& b) { SVC_WriteSpawnPlayer(b, 5, 12, ANG90, 100, 200, 300); }, 20,
         TcSpawnPlayer{.player = 5, .netid = 12, .angle = ANG90, .x = 100, .y = 200, .z = 300}},
        {"playerdamage", 64, [](MessageBuffer& b) { SVC_WritePlayerDamage(b, 3, 45, -20); }, 5,
         TcPlayerDamage{.player = 3, .armorpoints = 45, .health = -20}},
        {"killactor", 64, [](MessageBuffer& b) { SVC_WriteKillActor(b, 10, 11, 0, -5, 17); }, 13,
         TcKillActor{.source_netid = 10,
                     .target_netid = 11,
                     .inflictor_netid = 0,
                     .health = -5,
                     .mod = 17}},
        {"sectorheights for version 62", 62,
         [](MessageBuffer& b)
         { SVC_WriteSectorHeights(b, 62, 12, -24 * FRACUNIT, 128 * FRACUNIT, 5, 6); },
         7, TcSectorHeights{.sector = 12, .floorheight = -24, .ceilingheight = 128}},
        {"sectorheights for version 63", 63,
         [](MessageBuffer& b)
         { SVC_WriteSectorHeights(b, 63, 12, -24 * FRACUNIT, 128 * FRACUNIT, 5, 6); },
         11,
         TcSectorHeights{.sector = 12,
                         .floorheight = -24,
                         .ceilingheight = 128,
                         .textures = true,
                         .floorpic = 5,
                         .ceilingpic = 6}},
        {"sectorheights for version 64", 64,
         [](MessageBuffer& b)
         { SVC_WriteSectorHeights(b, 64, 12, -24 * FRACUNIT, 128 * FRACUNIT, 5, 6); },
         11,
         TcSectorHeights{.sector = 12,
                         .floorheight = -24,
                         .ceilingheight = 128,
                         .textures = true,
                         .floorpic = 5,
                         .ceilingpic = 6}},
        {"print", 64, [](MessageBuffer& b) { SVC_WritePrint(b, 3, "hi %s"); }, 8,
         TcPrint{.level = 3, .text = "hi %s"}},
        {"actorflags", 64,
         [](MessageBuffer& b) { SVC_WriteActorFlags(b, 99, int32_t(0x80010004u)); }, 7,
         TcActorFlags{.netid = 99, .flags = int32_t(0x80010004u)}},
        {"playerscore", 64, [](MessageBuffer& b) { SVC_WritePlayerScore(b, 6, 70000, 40000, -2); },
         8,
         TcPlayerScore{
             .player = 6, .score = 70000 - 65536, .deathcount = 40000 - 65536, .points = -2}},
        {"teamscores", 64, [=](MessageBuffer& b) { SVC_WriteTeamScores(b, teamScores); }, 7,
         TcTeamScores{.scores = {3, -1, 40000 - 65536}}},
        {"linetrigger", 64,
         [](MessageBuffer& b) { SVC_WriteLineTrigger(b, 70000, 8, 1, LINE_SHOT); }, 9,
         TcLineTrigger{.line = 70000, .netid = 8, .side = 1, .kind = 2}},
        {"movingsector", 64,
         [](MessageBuffer& b) { SVC_WriteMovingSector(b, 4, -FRACUNIT, 3 * FRACUNIT, 2, 105); },
         SVC_MOVINGSECTOR_BYTES,
         TcMovingSector{.sector = 4,
                        .floorheight = -FRACUNIT,
                        .ceilingheight = 3 * FRACUNIT,
                        .platstatus = 2,
                        .platcount = 105}},
        {"actorsound", 64,
         [](MessageBuffer& b) { SVC_WriteActorSound(b, 21, 5, -6, 2, 150, 1, 255); }, 15,
         TcActorSound{.netid = 21,
                      .x = 5,
                      .y = -6,
                      .channel = 2,
                      .sound = 150,
                      .attenuation = 1,
                      .volume = 255}},
        {"reconnect", 64, [](MessageBuffer& b) { SVC_WriteReconnect(b); }, 1, TcReconnect{}},
        {"exitlevel", 64, [](MessageBuffer& b) { SVC_WriteExitLevel(b); }, 1, TcExitLevel{}},
        {"corpse for version 63", 63, [](MessageBuffer& b) { SVC_WriteCorpse(b, 63, 77, 13, 8); },
         4, TcCorpse{.netid = 77, .frame = 13}},
        {"corpse for version 64", 64, [](MessageBuffer& b) { SVC_WriteCorpse(b, 64, 77, 13, 8); },
         5, TcCorpse{.netid = 77, .frame = 13, .hastics = true, .tics = 8}},
        {"resend", 64,
         [](MessageBuffer& b)
         { SVC_WriteResend(b, 4242, ResendStore(), 2, uint16_t(ChunkBytes.size())); },
         12, TcResend{.sequence = 4242, .bytes = ChunkBytes}},
        {"pointsound", 64, [](MessageBuffer& b) { SVC_WritePointSound(b, -7, 8, 1, 30, 0, 128); },
         13,
         TcPointSound{.x = -7, .y = 8, .channel = 1, .sound = 30, .attenuation = 0, .volume = 128}},
        {"forceteam", 64, [](MessageBuffer& b) { SVC_WriteForceTeam(b, 2); }, 3,
         TcForceTeam{.team = 2}},
        {"switchstate", 64, [](MessageBuffer& b) { SVC_WriteSwitchState(b, 321, 1, 2, 35); }, 11,
         TcSwitchState{.line = 321, .state = 1, .where = 2, .timer = 35}},
        {"ctf full state", 64, [=](MessageBuffer& b) { SVC_WriteCTF(b, fullState); }, 8,
         TcCTF{.event = 0, .flagstate = {0, 2, 1}, .carrier = {0, 5, 0}}},
        {"ctf capture", 64, [=](MessageBuffer& b) { SVC_WriteCTF(b, capture); }, 20,
         TcCTF{.event = 4, .team = 1, .player = 4, .points = 33, .teamscore = {1, 2, 70000}}},
        {"serversettings", 64, [](MessageBuffer& b) { SVC_WriteServerSettings(b, Settings); }, 27,
         TcServerSettings{.ctf = 1,
                          .maxplayers = 16,
                          .sv_cheats = 0,
                          .deathmatch = 2,
                          .fraglimit = 50,
                          .timelimit = 20,
                          .skill = 4,
                          .weaponstay = 1,
                          .nomonsters = 1,
                          .monstersrespawn = 0,
                          .itemsrespawn = 1,
                          .fastmonsters = 0,
                          .allowexit = 1,
                          .fragexitswitch = 0,
                          .allowjump = 1,
                          .freelook = 1,
                          .infiniteammo = 0,
                          .unused = 0,
                          .scorelimit = 300,
                          .friendlyfire = 1,
                          .teamplay = 1}},
        {"actortarget", 64, [](MessageBuffer& b) { SVC_WriteActorTarget(b, 5, 0); }, 5,
         TcActorTarget{.netid = 5, .target_netid = 0}},
        {"actordamage", 64, [](MessageBuffer& b) { SVC_WriteActorDamage(b, 5, 60, 201); }, 6,
         TcActorDamage{.netid = 5, .health = 60, .random = 201}},
        {"filesize", 64, [](MessageBuffer& b) { SVC_WriteFileSize(b, 3000000); }, 5,
         TcFileSize{.size = 3000000}},
        {"filechunk", 64,
         [](MessageBuffer& b)
         { SVC_WriteFileChunk(b, 2048, ChunkBytes.data(), uint32_t(ChunkBytes.size())); },
         12, TcFileChunk{.offset = 2048, .bytes = ChunkBytes}},
    };
}

TEST(MessageCatalogueTest, EveryMessageReadsBackWithItsSize)
{
    // The message has no flag for the missile tail, so the reader has to tell from the actor type
    // whether it follows. If these flags changed, the two spawnactor entries would no longer test
    // the two forms.
    ASSERT_FALSE(mobjinfo[MONSTER].flags & MF_MISSILE);
    ASSERT_TRUE(mobjinfo[MT_ROCKET].flags & MF_MISSILE);
    for (const Case& c : Catalogue())
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Written(c.write);
        // The size is checked on its own because a writer and a reader that both had a field too
        // wide would still agree with each other.
        EXPECT_EQ(bytes.size(), c.size);
        const TcReadResult result = ReadBack(bytes, c.version);
        EXPECT_EQ(result.error, "");
        // Must stop the test when it fails, since the next lines use the first message.
        ASSERT_EQ(result.messages.size(), 1u);
        // Compares the kinds first, so a failure tells a wrong message type from a wrong field.
        EXPECT_EQ(result.messages[0].index(), c.expected.index());
        EXPECT_TRUE(result.messages[0] == c.expected);
        // A reader that took too few bytes would leave some here, and in a longer datagram would
        // take them for the next message.
        EXPECT_EQ(MSG_BytesLeft(), 0u);
    }
}

TEST(MessageCatalogueTest, EveryShorterPrefixIsTruncated)
{
    for (const Case& c : Catalogue())
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Written(c.write);
        // The first byte is the message type, so the name can be looked up from the written bytes.
        // The offset is that of the message's start, not of the place where the data ran out.
        const std::string expected =
            std::string("truncated ") + TC_MessageName(bytes[0]) + " at offset 0";
        // Length 0 is left out, as it holds no type to name. Messages of a single byte have no
        // shorter prefix, so the loop does not run for them.
        for (size_t length = 1; length < bytes.size(); ++length)
        {
            SCOPED_TRACE(length);
            const TcReadResult result =
                ReadBack(Bytes(bytes.begin(), bytes.begin() + length), c.version);
            EXPECT_EQ(result.error, expected);
            // A message that was read only in part must not be handed over.
            EXPECT_TRUE(result.messages.empty());
        }
    }
}

// The round trip cannot notice a mistake that writer and reader share, such as two swapped fields.
// These literal bytes hold the format itself in place, so a change here means existing clients
// read something else.
TEST(MessageCatalogueTest, ExactLayouts)
{
    struct Layout
    {
        const char* name;
        Writer write;
        // Numbers lie low byte first: y = -0x00020000 is 0xFFFE0000 and appears as 00 00 FE FF,
        // and state 300 is 0x012C and appears as 2C 01.
        Bytes bytes;
    };
    // In the sector heights entry, minus half a unit rounds down to -1, sent as FF FF, where
    // cutting towards zero would give 0; 3 * FRACUNIT + 1 gives 3.
    const Layout layouts[] = {
        {"spawnactor of a rocket with its missile tail",
         [](MessageBuffer& b) { SVC_WriteSpawnActor(b, Rocket()); },
         // clang-format off
         {9,
          0x00, 0x00, 0x01, 0x00,  0x00, 0x00, 0xFE, 0xFF,  0x00, 0x00, 0x30, 0x00, // x, y, z
          0x00, 0x00, 0x00, 0x80,                                                   // angle
          33, 0x00,  0x34, 0x12,  77,  0x2C, 0x01,  // type, netid, random index, state
          0x42, 0x00,  0x34, 0x12,                  // target, netid again
          0x00, 0x00, 0x00, 0x80,                   // angle again
          0x00, 0x00, 0x0A, 0x00,  0xFF, 0xFF, 0xFF, 0xFF,  0x05, 0x00, 0x00, 0x00}}, // momentum
        // clang-format on
        {"serversettings",
         [](MessageBuffer& b) { SVC_WriteServerSettings(b, Settings); },
         {51, 1, 16, 0, 0, 2, 50, 0, 20, 0,    4,    0, 1, 1,
          0,  1, 0,  1, 0, 1, 1,  0, 0,  0x2C, 0x01, 1, 1}},
        {"ctf capture",
         [](MessageBuffer& b)
         {
             // The points, 258 or 0x0102, fill four bytes as 02 01 00 00. The scores use a
             // different value in every byte, so a wrong byte order is visible, and -1 becomes
             // four FF bytes.
             SVC_WriteCTF(b, {.event = CTF_CAPTURED,
                              .team = 2,
                              .player = 7,
                              .points = 258,
                              .teamscore = {1, 0x01020304, -1}});
         },
         {50, 4, 2,    7,    0x02, 0x01, 0,    0,    1,    0,
          0,  0, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"sectorheights for version 64 with heights rounded down to whole units",
         [](MessageBuffer& b)
         { SVC_WriteSectorHeights(b, 64, 0x0102, -FRACUNIT / 2, 3 * FRACUNIT + 1, 7, 0x0809); },
         {26, 0x02, 0x01, 0xFF, 0xFF, 0x03, 0x00, 0x07, 0x00, 0x09, 0x08}},
        {"filechunk of at most 1024 bytes",
         [](MessageBuffer& b)
         {
             // Offers 1500 bytes, of which one message takes 1024. The return value tells the
             // caller how many went out, and thus where the next chunk has to start.
             const Bytes file(1500, 0xAB);
             EXPECT_EQ(SVC_WriteFileChunk(b, 5, file.data(), uint32_t(file.size())), 1024u);
         },
         []
         {
             // Type 76, the offset 5 in four bytes, then the length 0x0400 = 1024, low byte first,
             // followed by that many data bytes.
             Bytes expected = {76, 5, 0, 0, 0, 0x00, 0x04};
             expected.insert(expected.end(), 1024, 0xAB);
             return expected;
         }()},
    };
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        EXPECT_EQ(Written(layout.write), layout.bytes);
    }
}

// Messages carry no general length, so after one it cannot read the client has no way to find the
// start of the next. It must give up there, but keep what it read before.
TEST(MessageCatalogueTest, StreamStopsAtTheFirstBadMessage)
{
    // A good message of 7 bytes put in front of each bad one, which is why every error below names
    // offset 7.
    const Bytes loadmap = Written([](MessageBuffer& b) { SVC_WriteLoadMap(b, "MAP01"); });
    struct Bad
    {
        const char* name;
        Bytes tail;
        std::string error;
    };
    // NUMMOBJTYPES, here 170, is one past the last valid actor type and so the smallest number
    // that must be refused.
    const Bad cases[] = {
        {"type 3 is not a server message", {3, 0, 0}, "unknown message type 3 at offset 7"},
        {"type 0", {0}, "unknown message type 0 at offset 7"},
        {"the compression flag never starts a message",
         {200},
         "unknown message type 200 at offset 7"},
        {"a string the datagram ends inside of",
         {27, 2, 'h', 'i'},
         "truncated svc_print at offset 7"},
        {"an actor type the client does not know",
         Written([](MessageBuffer& b) { SVC_WriteSpawnActor(b, {.type = NUMMOBJTYPES}); }),
         "malformed svc_spawnactor at offset 7: actor type 170 unknown"},
        {"a file chunk longer than 1024 bytes",
         []
         {
             // The length bytes 0x01, 0x04 make 0x0401 = 1025, and all 1025 bytes are there. The
             // chunk is thus complete, and only the limit can be what is wrong with it.
             Bytes chunk = {76, 0, 0, 0, 0, 0x01, 0x04};
             chunk.insert(chunk.end(), 1025, 0);
             return chunk;
         }(),
         "malformed svc_filechunk at offset 7: chunk of 1025 bytes is longer than 1024"},
    };
    for (const Bad& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes datagram = loadmap;
        datagram.insert(datagram.end(), c.tail.begin(), c.tail.end());
        // A valid message after the bad one, which must not turn up in the result. In the
        // svc_print case it becomes part of the open string instead; as its type is not 0, it does
        // not close the string, and the message stays truncated.
        datagram.push_back(svc_exitlevel);
        const TcReadResult result = ReadBack(datagram, 64);
        EXPECT_EQ(result.error, c.error);
        // Exactly the message in front of the fault: not zero, which would mean good data was
        // thrown away, and not two, which would mean reading went on.
        ASSERT_EQ(result.messages.size(), 1u);
        EXPECT_TRUE(result.messages[0] == TcServerMessage(TcLoadMap{.mapname = "MAP01"}));
    }
}

TEST(MessageCatalogueTest, WholeDatagramReadsInOrder)
{
    // Three messages written one after another into the same buffer, with nothing between them.
    const Bytes datagram = Written(
        [](MessageBuffer& b)
        {
            SVC_WritePingRequest(b, 9);
            // Version 62 has no tics in a corpse, so the 5 given here is dropped. A reader that
            // still expected tics would take the disconnect's type byte for them and lose that
            // message.
            SVC_WriteCorpse(b, 62, 3, 4, 5);
            SVC_WriteDisconnect(b);
        });
    const TcReadResult result = ReadBack(datagram, 62);
    EXPECT_EQ(result.error, "");
    const std::vector<TcServerMessage> expected = {
        TcPingRequest{.time = 9}, TcCorpse{.netid = 3, .frame = 4}, TcDisconnect{}};
    // Compares number, order and contents of the messages in one go.
    EXPECT_TRUE(result.messages == expected);
}
} // namespace
