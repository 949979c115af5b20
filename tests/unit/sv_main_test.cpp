// Client slots: the connect handshake through the real intake, player numbers, leaving by
// time-out and by the player limit, re-linking of bodies, broadcast printing and the farewells.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "c_output.h"
#include "child_checks.h"
#include "d_main.h"
#include "d_player.h"
#include "dthinker.h"
#include "fake_clock.h"
#include "g_game.h"
#include "g_level.h"
#include "i_net.h"
#include "i_system.h"
#include "level_fixtures.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "p_spawn.h"
#include "r_things.h"
#include "sv_connectionless.h"
#include "sv_main.h"
#include "sv_master.h"
#include "sv_messages.h"
#include "test_support.h"
#include "udp_peer.h"

namespace
{
// Latched settings take effect as at a level load.
void SetSetting(cvar_t& var, const char* text)
{
    var.ForceSet(text);
    C_SetLatchedCvars();
}

// Tokens, the clock, the cvars and the player array are process-wide: every case runs in a
// child of its own, with the fake clock at tic 0, an empty array and a level running.
void InChild(const std::function<void()>& body)
{
    ExpectChildPasses(
        [&]
        {
            FC_Start();
            // Connect requests are accepted in this state; a case that needs another one
            // overwrites GameState inside its body, which runs after this setup.
            GameState = GS_LEVEL;
            GameTic = 0;
            LevelState = {};
            strcpy(LevelState.mapname, "MAP07");
            players.clear();
            // No skin table: every skin name finds skin 0, announced without a name.
            skins.clear();
            numskins = 0;
            // A limit of 16 leaves room for the cases that add a handful of players. Cases that
            // need 2 or 255 set it again in their body, before they allocate slots.
            SetSetting(maxplayers, "16");
            body();
        });
}

// Copies the written part of the buffer, length bytes and not its capacity, so that expected and
// actual streams compare by content alone.
Bytes Stream(const MessageBuffer& buffer)
{
    return Bytes(buffer.data, buffer.data + buffer.length);
}

// A datagram as sent without compression: the sequence number, then the streams.
Bytes Datagram(int32_t sequence, const MessageBuffer& stream)
{
    // Sequence numbers count per client from 0, so the first datagram a new client gets is
    // Datagram(0, ...) and the next Datagram(1, ...).
    return Concat(LongBytes(sequence), Stream(stream));
}

// The fields of a connect datagram, with defaults that the server accepts once a token is filled
// in. A case changes the one field it is about and leaves the rest alone.
struct ConnectRequest
{
    // Exchange::Connect overwrites this with a fresh token. A case that calls Ask with Encode()
    // directly has to set it itself.
    int32_t token = 0;
    int version = PROTOCOL_VERSION;
    // 0 and 3 put the player on the map at once, 1 leads to PST_DOWNLOAD and 2 to PST_SPECTATE.
    int type = 0;
    std::string netname = "Alice";
    int team = TEAM_NONE;
    // Larger than what the server keeps: the welcome case sends 7000 and expects 5000 in the
    // player's record.
    int32_t aimdist = 7000;
    int32_t rate = 5000;
    bool complete = true;

    // The order of the writes is the wire format, since nothing in the datagram labels a field.
    // The rate comes last so that leaving it out gives a request that is valid up to its end and
    // then runs short.
    Bytes Encode() const
    {
        MessageBuffer buffer(256);
        MSG_WriteLong(buffer, SERVER_CHALLENGE);
        MSG_WriteLong(buffer, token);
        MSG_WriteShort(buffer, version);
        MSG_WriteByte(buffer, type);
        MSG_WriteByte(buffer, 5);
        MSG_WriteString(buffer, netname.c_str());
        MSG_WriteByte(buffer, team);
        // This value and the next come back in the player info that the welcome case builds by
        // hand, as 1 and 0x00FF00. A change here has to be made there too.
        MSG_WriteLong(buffer, 1);
        MSG_WriteLong(buffer, 0x00FF00);
        // With the empty skin table of InChild this name is announced back as an empty string.
        MSG_WriteString(buffer, "base");
        MSG_WriteLong(buffer, aimdist);
        if (complete) MSG_WriteLong(buffer, rate);
        return Stream(buffer);
    }
};

// A player joining the game is put on the map at once: a room with a start of each kind.
void LoadRoomWithStarts(const TempDir& dir)
{
    // The map text holds just the room, without starts; they are put into the global lists below,
    // once the level is loaded.
    LF_LoadMaps(dir, {"map MAP07\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,512\n"});
    P_LoadLevelData("MAP07");
    mapthing2_t start{};
    start.x = 128;
    start.y = 128;
    start.type = 1;
    // The two starts share y = 128 and differ in x, 128 here against 384 for the deathmatch one,
    // so a spawned body's x tells which list it was taken from.
    playerstarts = {start};
    start.x = 384;
    start.type = 11;
    deathmatchstarts = {start};
}

// The server's socket and peers on 127.0.0.1 whose datagrams go through the real intake, on a
// loaded room.
struct Exchange
{
    // The members are built before this body runs, so the directory exists when the map is written
    // to it. Create an Exchange inside InChild: it loads a level into process-wide state.
    Exchange() { LoadRoomWithStarts(dir); }

    TempDir dir;
    ServerSocket server;
    UdpPeer peer;

    // One round trip: send from the given peer, wait until the datagram is at the server's socket,
    // run the intake once, then collect what that peer was sent. An empty result means the server
    // kept silent. Replies to other peers stay in their own sockets.
    std::vector<Bytes> Ask(const Bytes& datagram, const UdpPeer& from)
    {
        from.SendTo(server.Port(), datagram);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has one to
        // return.
        EXPECT_TRUE(NET_WaitForPacket(2000));
        SV_ReceivePackets();
        return from.ReceiveSent();
    }
    std::vector<Bytes> Ask(const Bytes& datagram) { return Ask(datagram, peer); }

    // A token from the status reply, as a launcher gets it.
    int32_t Token(const UdpPeer& from)
    {
        // Asking for the status is also how a token is obtained, so every connect made through
        // Connect costs two round trips.
        const std::vector<Bytes> replies = Ask(LongBytes(STATUS_QUERY), from);
        EXPECT_EQ(replies.size(), 1u);
        // The EXPECT above does not stop the method, so a missing or short reply has to be caught
        // before bytes 4 to 7 are read.
        if (replies.empty() || replies[0].size() < 8) return 0;
        const Bytes& r = replies[0];
        // The token follows the first four bytes, lowest byte first: 78 56 34 12 gives 0x12345678.
        // The top byte is widened to unsigned before the shift because a value of 0x80 or more,
        // shifted by 24, does not fit a signed int.
        return static_cast<int32_t>(r[4] | r[5] << 8 | r[6] << 16 | uint32_t{r[7]} << 24);
    }
    int32_t Token() { return Token(peer); }

    // The request is taken by value, so the token goes into this copy and the caller's request
    // keeps its own.
    std::vector<Bytes> Connect(ConnectRequest request)
    {
        request.token = Token();
        return Ask(request.Encode());
    }
};

TEST(ConnectTest, APlayConnectIsWelcomedAndEntersTheGame)
{
    InChild(
        []
        {
            Exchange exchange;
            ConsoleCapture console;
            const std::vector<Bytes> sent = exchange.Connect({});
            ASSERT_EQ(players.size(), 1u);
            player_t& player = players[0];
            EXPECT_EQ(player.number, 1);
            EXPECT_EQ(player.playerstate, PST_LIVE) << "put on the map at once";
            ASSERT_NE(player.mo.get(), nullptr);
            // The position is fixed point, hence the factor. The player start at 128 would show
            // here if the wrong list had been used.
            EXPECT_EQ(player.mo->x, 384 * FRACUNIT) << "at the deathmatch start";
            EXPECT_TRUE(NET_CompareAddress(player.client.address, exchange.peer.Address()));
            EXPECT_EQ(player.client.version, PROTOCOL_VERSION);
            EXPECT_EQ(player.client.rate, 5000);
            EXPECT_EQ(player.userinfo.aimdist, 5000);
            EXPECT_STREQ(player.userinfo.netname, "Alice");
            EXPECT_EQ(clientcount.string, "1");
            const std::string& digest = player.client.connect_digest;
            // The digest's value is not predicted, only its form: 32 upper-case hex digits. The
            // value found is then used to build the expected welcome.
            EXPECT_EQ(digest.size(), 32u);
            EXPECT_EQ(digest.find_first_not_of("0123456789ABCDEF"), std::string::npos);

            // A scratch record outside the player array. The server writes its settings into this
            // record's reliable buffer, and those bytes are spliced into the expected welcome, so
            // this case needs no list of settings of its own.
            player_t settings;
            SV_SendServerSettings(settings);
            MessageBuffer welcome(8192);
            // The order of these writes is part of what is checked: greeting, the player's own
            // number and digest, player info, settings, then the map to load.
            SVC_WritePrint(welcome, PRINT_NORMAL, "Tovrik Deathmatch Server\n");
            SVC_WriteYourPlayer(welcome, 1, digest.c_str());
            SVC_WritePlayerInfo(welcome, 1, "Alice", TEAM_NONE, 1, 0x00FF00, "", 0);
            MSG_WriteChunk(welcome, settings.client.reliable, 0, settings.client.reliable.length);
            SVC_WriteLoadMap(welcome, "MAP07");
            ASSERT_EQ(sent.size(), 2u) << "the full update goes at once, then the score";
            // The first datagram goes on after the welcome with the full update, so just its
            // beginning is compared. The min keeps the range inside a datagram that is too short;
            // the comparison then fails instead of reading past the end.
            const Bytes expectedStart = Datagram(0, welcome);
            EXPECT_EQ(Bytes(sent[0].begin(),
                            sent[0].begin() + static_cast<std::ptrdiff_t>(
                                                  std::min(sent[0].size(), expectedStart.size()))),
                      expectedStart);
            MessageBuffer score(64);
            SVC_WritePlayerScore(score, 1, 0, 0, 0);
            EXPECT_EQ(sent[1], Datagram(1, score));

            // The announcement was queued after the two datagrams had gone, so it is still waiting
            // in the reliable buffer.
            MessageBuffer announcement(256);
            SVC_WritePrint(announcement, PRINT_NORMAL, "Alice entered the game\n");
            EXPECT_EQ(Stream(player.client.reliable), Stream(announcement));
            EXPECT_EQ(console.Text(), NET_AddressToString(exchange.peer.Address()) +
                                          std::string(" : connect\nAlice entered the game\n"));

            // The connect took place at tic 0. Moving to tic 40 makes sure the value checked below
            // was set by this datagram, which the server has to match to the player by its
            // address.
            GameTic = 40;
            EXPECT_EQ(exchange.Ask({6, 0, 0, 0, 0}), std::vector<Bytes>{}) << "a client's pong";
            EXPECT_EQ(players[0].client.last_heard_tic, 40);
        });
}

TEST(ConnectTest, TheConnectionTypeDecidesTheState)
{
    struct Case
    {
        int type;
        int state;
        size_t datagramsNow;
    };
    // The two types that join play get the full update and the score within the same intake. For
    // the downloader and the spectator nothing is sent in that call.
    const Case cases[] = {
        {1, PST_DOWNLOAD, 0}, {2, PST_SPECTATE, 0}, {0, PST_LIVE, 2}, {3, PST_LIVE, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        InChild(
            [&]
            {
                Exchange exchange;
                ConnectRequest request;
                request.type = c.type;
                EXPECT_EQ(exchange.Connect(request).size(), c.datagramsNow);
                ASSERT_EQ(players.size(), 1u);
                EXPECT_EQ(players[0].playerstate, c.state);
            });
    }
}

TEST(ConnectTest, TheRateAskedForIsKeptInTheServedRange)
{
    struct Case
    {
        int32_t asked;
        int32_t kept;
    };
    // The rate is clamped to 500..8000: 100 and -1 are raised to 500, 100000 is lowered to 8000,
    // and 8000 itself is kept as the upper edge.
    const Case cases[] = {{5000, 5000}, {100, 500}, {-1, 500}, {100000, 8000}, {8000, 8000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asked);
        InChild(
            [&]
            {
                Exchange exchange;
                ConnectRequest request;
                // A spectator is enough here: the rate is stored without a body being put on the
                // map.
                request.type = 2;
                request.rate = c.asked;
                exchange.Connect(request);
                ASSERT_EQ(players.size(), 1u);
                EXPECT_EQ(players[0].client.rate, c.kept);
            });
    }
}

// Browsers keep asking while the level ends, and the server must not look gone; a new player
// waits for the next level.
TEST(ConnectTest, BetweenLevelsStatusQueriesAreAnsweredButNobodyConnects)
{
    struct Case
    {
        const char* name;
        int state;
        bool answered;
        bool connected;
    };
    const Case cases[] = {
        {"in a level", GS_LEVEL, true, true},
        {"in the intermission", GS_INTERMISSION, true, false},
        {"starting up", GS_STARTUP, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InChild(
            [&]
            {
                Exchange exchange;
                // Set after InChild and the level load, so the case's state is the one the intake
                // sees.
                GameState = c.state;
                EXPECT_EQ(exchange.Ask(LongBytes(STATUS_QUERY)).size(), c.answered ? 1u : 0u);
                ConnectRequest request;
                request.type = 2;
                // The token is issued directly because no status reply arrives while starting up.
                // With a valid token in every case, a refusal can come from the game state alone.
                request.token = SV_IssueChallenge(exchange.peer.Address());
                exchange.Ask(request.Encode());
                EXPECT_EQ(players.size(), c.connected ? 1u : 0u);
            });
    }
}

TEST(ConnectTest, TokensAreSingleUseBoundToTheAskerAndExpire)
{
    struct Case
    {
        const char* name;
        std::function<void(Exchange&)> body;
    };
    const Case cases[] = {
        {"used a second time from another port",
         [](Exchange& exchange)
         {
             ConnectRequest request;
             request.token = exchange.Token();
             exchange.Ask(request.Encode());
             ASSERT_EQ(players.size(), 1u);
             // A second socket has the same IP address and another port. The request is byte for
             // byte the one that has just succeeded, so its token is already spent.
             UdpPeer other;
             EXPECT_EQ(exchange.Ask(request.Encode(), other), std::vector<Bytes>{});
             EXPECT_EQ(players.size(), 1u);
         }},
        {"issued to another address",
         [](Exchange& exchange)
         {
             ConnectRequest request;
             NetAddress elsewhere = LoopbackAddress(exchange.peer.Port());
             elsewhere.ip[3] = 2;
             request.token = SV_IssueChallenge(elsewhere);
             EXPECT_EQ(exchange.Ask(request.Encode()), std::vector<Bytes>{});
             EXPECT_TRUE(players.empty());
         }},
        {"11 seconds late",
         [](Exchange& exchange)
         {
             ConnectRequest request;
             request.token = exchange.Token();
             // The token was issued with the fake clock at tic 0. Moving that clock, and not
             // GameTic, makes it 11 seconds old without any real waiting.
             FC_SetTic(11 * TICS_PER_SECOND);
             EXPECT_EQ(exchange.Ask(request.Encode()), std::vector<Bytes>{});
             EXPECT_TRUE(players.empty());
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InChild(
            [&]
            {
                Exchange exchange;
                c.body(exchange);
            });
    }
}

TEST(ConnectTest, AFullServerAnswersTheFiveByteRefusal)
{
    InChild(
        []
        {
            SetSetting(maxplayers, "2");
            // The slots are filled directly, without datagrams. The returned indexes 0 and 1 use
            // up the limit of 2.
            ASSERT_EQ(SV_AllocateClient(), 0);
            ASSERT_EQ(SV_AllocateClient(), 1);
            Exchange exchange;
            const std::vector<Bytes> refusal = {{0, 0, 0, 0, 1}};
            // Connect asks for the status first, so this also shows that a full server still
            // answers queries and hands out tokens; the refusal comes with the connect request.
            EXPECT_EQ(exchange.Connect({}), refusal);
            EXPECT_EQ(players.size(), 2u);
        });
}

TEST(ConnectTest, ARefusedVersionOrAnIncompleteRequestLeavesNoRecord)
{
    struct Case
    {
        const char* name;
        int version;
        bool complete;
        const char* told; // null: nothing but the disconnect
        const char* console;
    };
    // 61 and 65 are turned away for their version. 62 gets past that check and fails later, when
    // the reader finds no rate, which is why that row expects a console line and no message to the
    // client.
    const Case cases[] = {
        {"version 61", 61, true, "Incompatible protocol version", ""},
        {"version 65", 65, true, "Incompatible protocol version", ""},
        {"no rate", 62, false, nullptr, "SV_ReadClientMessage: badread (5)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InChild(
            [&]
            {
                Exchange exchange;
                ConsoleCapture console;
                ConnectRequest request;
                request.version = c.version;
                request.complete = c.complete;
                const std::vector<Bytes> sent = exchange.Connect(request);
                // The record exists long enough to be greeted and told why it is dropped, all in
                // one datagram. Its head and tail are compared; what lies between them is left
                // open.
                MessageBuffer welcome(256);
                SVC_WritePrint(welcome, PRINT_NORMAL, "Tovrik Deathmatch Server\n");
                const Bytes start = Datagram(0, welcome);
                MessageBuffer tail(256);
                if (c.told != nullptr) SVC_WritePrint(tail, PRINT_NORMAL, c.told);
                SVC_WriteDisconnect(tail);
                const Bytes expectedTail = Stream(tail);
                ASSERT_EQ(sent.size(), 1u);
                const Bytes& datagram = sent[0];
                // Stops the case before the iterator arithmetic below can leave the datagram, and
                // guarantees that head and tail do not overlap.
                ASSERT_GE(datagram.size(), start.size() + expectedTail.size());
                EXPECT_EQ(Bytes(datagram.begin(), datagram.begin() + start.size()), start);
                EXPECT_EQ(Bytes(datagram.end() - expectedTail.size(), datagram.end()),
                          expectedTail);
                EXPECT_TRUE(players.empty()) << "removed at the end of the intake";
                EXPECT_EQ(clientcount.string, "0");
                const std::string address = NET_AddressToString(exchange.peer.Address());
                EXPECT_EQ(console.Text(), address + " : connect\n" + c.console)
                    << "it never joined, so nobody is told it left";
            });
    }
}

// Records built in memory, as the handshake leaves them before a connection type is chosen.
player_t& Add(const char* name, int team = TEAM_NONE)
{
    // Takes a slot through the server's own allocation, so the record gets its number as a real
    // client would. Use the returned reference before the array changes again: a removal moves the
    // later records to other places.
    const int index = SV_AllocateClient();
    EXPECT_GE(index, 0);
    player_t& player = players[static_cast<size_t>(index)];
    strcpy(player.userinfo.netname, name);
    player.userinfo.team = team;
    // This state counts as having joined, so a removal is announced to the others. A record
    // dropped during the handshake goes without that message.
    player.playerstate = PST_SPECTATE;
    return player;
}

std::vector<int> Numbers()
{
    std::vector<int> numbers;
    for (const player_t& player : players)
        numbers.push_back(player.number);
    return numbers;
}

// A new player gets the highest number in use plus one, so 1 and 3 give 4 and the gap at 2 is left
// alone. Once 255 is taken there is nothing higher, and the lowest free number is used: 1, 2 and
// 255 give 3.
TEST(SlotTest, PlayerNumbersFollowTheHighestAndWrapToTheLowestFree)
{
    InChild(
        []
        {
            struct Case
            {
                const char* name;
                std::vector<int> present;
                int next;
            };
            const Case cases[] = {
                {"alone", {}, 1},
                {"after 1, 2, 3 with 2 gone", {1, 3}, 4},
                {"254 in use", {1, 254}, 255},
                {"255 in use: the lowest free", {255}, 1},
                {"255 and the lowest in use", {1, 2, 255}, 3},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                players.clear();
                // Add assigns a number of its own, which is overwritten at once. For {1, 254} the
                // second record first gets 2, then 254, and the record added after the loop has to
                // get 255.
                for (const int number : c.present)
                    Add("p").number = static_cast<uint8_t>(number);
                Add("new");
                EXPECT_EQ(players.back().number, c.next);
            }
        });
}

TEST(SlotTest, ALeaverIsRemovedAtTheEndOfTheIntakeAndItsNumberIsNotReused)
{
    InChild(
        []
        {
            Add("A");
            Add("B");
            Add("C");
            ConsoleCapture console;
            // Removal happens in two steps. This call marks the record and queues the messages;
            // the record itself stays in the array until the next intake ends, so references and
            // indexes hold until then.
            SV_RemoveClient(players[1]);
            EXPECT_EQ(players[1].playerstate, PST_DISCONNECT);
            MessageBuffer left(64);
            SVC_WritePlayerLeft(left, 2);
            SVC_WritePrint(left, PRINT_NORMAL, "client B disconnected\n");
            // The leaver is still in the array and gets the messages too, like the two who stay.
            for (const player_t& player : players)
                EXPECT_EQ(Stream(player.client.reliable), Stream(left)) << int(player.number);
            SV_RemoveClient(players[1]);
            EXPECT_EQ(console.Text(), "client B disconnected\n") << "a second removal does nothing";
            // The count follows the array and not the states: it stays at 3 until the record is
            // erased.
            EXPECT_EQ(clientcount.string, "3");

            // No datagram was sent; the call is made for the clean-up at its end.
            SV_ReceivePackets();
            EXPECT_EQ(Numbers(), (std::vector<int>{1, 3}));
            EXPECT_EQ(clientcount.string, "2");
            Add("D");
            EXPECT_EQ(Numbers(), (std::vector<int>{1, 3, 4}));
            // C moved from index 2 to index 1 and kept number 3. Code that has to remember a
            // player across an intake should therefore hold the number, not the index or a
            // pointer.
            EXPECT_EQ(&G_PlayerByNumber(3), &players[1]);
            // Looking up a number that nobody has still returns a reference, so the result has to
            // be tested with SV_IsValidPlayer before use.
            EXPECT_FALSE(SV_IsValidPlayer(G_PlayerByNumber(2)));
        });
}

TEST(SlotTest, TheLimitRefusesAndTheLastFreeNumberIsTaken)
{
    InChild(
        []
        {
            SetSetting(maxplayers, "255");
            for (int i = 0; i < 254; ++i)
                Add("p");
            // The 254 records hold numbers 1 to 254. Turning the first from 1 into 255 frees
            // number 1 and leaves no higher one, so the last slot has to wrap round to 1. After
            // that both the numbers and the limit are used up.
            players[0].number = 255;
            EXPECT_EQ(Add("last").number, 1);
            EXPECT_EQ(SV_AllocateClient(), -1);
            EXPECT_EQ(players.size(), 255u);
        });
}

TEST(SlotTest, SilenceOf2275TicsDropsOnThatTic)
{
    InChild(
        []
        {
            Add("A").client.last_heard_tic = 100;
            Add("B").client.last_heard_tic = 200;
            ConsoleCapture console;
            struct Step
            {
                int tic;
                std::vector<int> states;
                std::string console;
            };
            // A was last heard at tic 100, so it is kept at a silence of 2274 tics and dropped at
            // 2275. The third step shows that a dropped player is not announced again. B, heard at
            // 200, has been silent for 2176 tics by then and stays.
            const Step steps[] = {
                {100 + CLIENT_TIMEOUT_TICS - 1, {PST_SPECTATE, PST_SPECTATE}, ""},
                {100 + CLIENT_TIMEOUT_TICS, {PST_DISCONNECT, PST_SPECTATE}, "A timed out\n"},
                {100 + CLIENT_TIMEOUT_TICS + 1, {PST_DISCONNECT, PST_SPECTATE}, "A timed out\n"},
            };
            for (const Step& step : steps)
            {
                SCOPED_TRACE(step.tic);
                // The steps share one child and build on each other: the tics must rise, and the
                // console text is what has gathered since the first step.
                GameTic = step.tic;
                SV_CheckTimeouts();
                EXPECT_EQ(players[0].playerstate, step.states[0]);
                EXPECT_EQ(players[1].playerstate, step.states[1]);
                EXPECT_EQ(console.Text(), step.console);
            }
            // The disconnect message is missing from the expected buffer because it has already
            // been sent. The sequence number of 1 below confirms that one datagram went out to A.
            MessageBuffer afterSend(64);
            SVC_WritePlayerLeft(afterSend, 1);
            SVC_WritePrint(afterSend, PRINT_NORMAL, "A timed out\n");
            EXPECT_EQ(Stream(players[0].client.reliable), Stream(afterSend))
                << "the disconnect went out at once";
            EXPECT_EQ(players[0].client.next_sequence, 1);
        });
}

TEST(SlotTest, LoweringTheLimitDropsTheNewest)
{
    InChild(
        []
        {
            for (const char* name : {"A", "B", "C", "D"})
                Add(name);
            ConsoleCapture console;
            SetSetting(maxplayers, "2");
            // Empties the buffers so that what is compared below was written by
            // SV_ApplyPlayerLimit alone.
            for (player_t& player : players)
                SZ_Clear(player.client.reliable);
            // Players go from the end of the array, D before C, until 2 are left. Unlike a plain
            // SV_RemoveClient, the records are gone when this returns, without an intake.
            SV_ApplyPlayerLimit();
            EXPECT_EQ(Numbers(), (std::vector<int>{1, 2}));
            EXPECT_EQ(clientcount.string, "2");
            EXPECT_EQ(console.Text(), "client D disconnected\nclient C disconnected\n");
            MessageBuffer told(64);
            SVC_WritePlayerLeft(told, 4);
            SVC_WritePrint(told, PRINT_NORMAL, "client D disconnected\n");
            SVC_WritePlayerLeft(told, 3);
            SVC_WritePrint(told, PRINT_NORMAL, "client C disconnected\n");
            EXPECT_EQ(Stream(players[0].client.reliable), Stream(told));
        });
}

TEST(SlotTest, PrintsReachEveryRecordOrTheTeam)
{
    InChild(
        []
        {
            Add("blue1", 0);
            Add("red1", 1);
            // Also on blue's team but already leaving, to show that a print does not look at the
            // state. The next record has state 0 for the same reason.
            Add("blue2", 0).playerstate = PST_DISCONNECT;
            Add("none").playerstate = 0;
            struct Case
            {
                const char* name;
                int teamplay;
                std::function<void()> print;
                std::string text;
                int level;
                std::vector<bool> reached;
            };
            const Case cases[] = {
                {"to all, whatever the state",
                 0,
                 [] { SV_PrintToAll(PRINT_NORMAL, "%s left\n", "x"); },
                 "x left\n",
                 PRINT_NORMAL,
                 {true, true, true, true}},
                {"to blue's team",
                 1,
                 [] { SV_PrintToTeam(PRINT_TEAMCHAT, 1, "%s> %s\n", "blue1", "go"); },
                 "blue1> go\n",
                 PRINT_TEAMCHAT,
                 {true, false, true, false}},
                {"to a team without team play",
                 0,
                 [] { SV_PrintToTeam(PRINT_TEAMCHAT, 1, "%s> %s\n", "blue1", "go"); },
                 "blue1> go\n",
                 PRINT_TEAMCHAT,
                 {false, false, false, false}},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.name);
                // The records are shared by all cases, so the setting and the buffers are put
                // right before each one.
                SetSetting(teamplay, std::to_string(c.teamplay).c_str());
                for (player_t& player : players)
                    SZ_Clear(player.client.reliable);
                // The text goes to the server's console even when no client is reached, as in the
                // last case.
                ConsoleCapture console;
                c.print();
                EXPECT_EQ(console.Text(), c.text);
                MessageBuffer expected(64);
                SVC_WritePrint(expected, c.level, c.text.c_str());
                for (size_t i = 0; i < players.size(); ++i)
                    EXPECT_EQ(Stream(players[i].client.reliable),
                              c.reached[i] ? Stream(expected) : Bytes{})
                        << i;
            }
        });
}

TEST(SlotTest, ControlCharactersInNamesStayOffTheConsole)
{
    // The name contains a line break, which could start a forged line of its own in the console
    // log. The console must show a single line, while the message to clients carries the name
    // unchanged.
    InChild(
        []
        {
            Add("Eve\nFake");
            Add("Bob");
            ConsoleCapture console;
            SV_RemoveClient(players[0]);
            EXPECT_EQ(console.Lines().size(), 1u);
            EXPECT_FALSE(console.Contains("\nFake"));
            MessageBuffer told(64);
            SVC_WritePlayerLeft(told, 1);
            SVC_WritePrint(told, PRINT_NORMAL, "client Eve\nFake disconnected\n");
            EXPECT_EQ(Stream(players[1].client.reliable), Stream(told))
                << "clients draw the name themselves: they get it as it is";
        });
}

TEST(FarewellTest, EveryClientIsToldAndTheArrayEmptied)
{
    struct Case
    {
        const char* name;
        void (*farewell)();
        uint8_t message;
    };
    const Case cases[] = {
        {"disconnect all", SV_DisconnectAllClients, svc_disconnect},
        {"reconnect all", SV_ReconnectAllClients, svc_reconnect},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        InChild(
            [&]
            {
                ServerSocket server;
                UdpPeer first, second;
                for (const UdpPeer* peer : {&first, &second})
                {
                    players[static_cast<size_t>(SV_AllocateClient())].client.address =
                        peer->Address();
                }
                // The message goes out and the array is emptied within this call, with no intake
                // to wait for.
                c.farewell();
                EXPECT_TRUE(players.empty());
                EXPECT_EQ(clientcount.string, "0");
                // The whole datagram is compared: sequence number 0 and the one message byte. Both
                // peers get 0 because each record counts its own datagrams.
                const Bytes datagram = Concat(LongBytes(0), {c.message});
                EXPECT_EQ(first.ReceiveSent(), std::vector<Bytes>{datagram});
                EXPECT_EQ(second.ReceiveSent(), std::vector<Bytes>{datagram});
            });
    }
}

TEST(RelinkTest, BodiesFollowTheirRecordsAndForgetTheLeaver)
{
    InChild(
        []
        {
            TempDir dir;
            LF_LoadMaps(dir, {"map MAP01\n" LF_DEFAULT_LOOKS "sector room rect=0,0,512,512\n"});
            P_LoadLevelData("MAP01");
            // The players get numbers 1, 2 and 3 and stand 128 units apart, so that no body is in
            // another's way.
            for (int16_t x : {64, 192, 320})
            {
                player_t& player = players[static_cast<size_t>(SV_AllocateClient())];
                mapthing2_t start{};
                start.x = x;
                start.y = 256;
                start.type = 1;
                P_SpawnPlayer(player, start);
            }
            // The bodies are remembered by address before anything is removed: records move within
            // the array, the bodies do not.
            AActor* first = players[0].mo.get();
            AActor* third = players[2].mo.get();
            ASSERT_NE(first, nullptr);
            ASSERT_NE(third, nullptr);
            third->players_aware = {1, 2, 3};
            AActor* givenUp = players[1].mo.get();
            // The second player loses its body but keeps its record, so after the removal one
            // surviving record has a body to re-link and one has none.
            P_LeaveBodyBehind(players[1]);
            SV_RemoveClient(players[0]);
            // The body is destroyed by the removal itself, while the leaver's record is still in
            // the array.
            EXPECT_NE(first->ObjectFlags & OF_Destroyed, 0u) << "the leaver's body is gone";
            SV_ReceivePackets();
            ASSERT_EQ(players.size(), 2u);
            EXPECT_EQ(players[1].mo.get(), third);
            // The third record moved from index 2 to index 1. Its body points back at the record,
            // so without re-linking that pointer would refer to the wrong place.
            EXPECT_EQ(third->player, &players[1]);
            EXPECT_EQ(givenUp->player, nullptr) << "a body given up stays a corpse";
            EXPECT_EQ(players[0].mo.get(), nullptr);
            // The set holds player numbers, not indexes: the leaver's 1 is taken out, while 2 and
            // 3 stay valid although their records moved.
            EXPECT_EQ(third->players_aware, (PlayerNumberSet{2, 3}));
        });
}
} // namespace

TEST(StatusListTest, OnlyPlayersInTheGameAreListedInArrayOrderUpToTheCapacity)
{
    InChild(
        []
        {
            // The states that count as in the game alternate with those that do not, so a listing
            // that stopped at the first gap or kept the array index would show up.
            const struct
            {
                const char* name;
                uint8_t state;
            } records[] = {
                {"live", PST_LIVE},        {"watcher", PST_SPECTATE}, {"dead", PST_DEAD},
                {"fetcher", PST_DOWNLOAD}, {"reborn", PST_REBORN},    {"leaving", PST_DISCONNECT},
            };
            for (const auto& record : records)
            {
                player_t& player = Add(record.name);
                player.playerstate = record.state;
                player.fragcount = 3;
                player.ping = 42;
                player.jointime = 1000;
            }
            // One place more than the three expected, so the count returned must come from the
            // players found and not from the capacity.
            PlayerStatus list[4];
            ASSERT_EQ(SV_InGamePlayers(list, 4), 3u);
            const char* expected[] = {"live", "dead", "reborn"};
            for (size_t i = 0; i < 3; ++i)
            {
                EXPECT_STREQ(list[i].netname, expected[i]);
                EXPECT_EQ(list[i].fragcount, 3);
                EXPECT_EQ(list[i].ping, 42);
                EXPECT_EQ(list[i].jointime, 1000);
            }
            // With room for two, the listing ends after the first two in array order and returns
            // the number written, not the number that would have qualified.
            ASSERT_EQ(SV_InGamePlayers(list, 2), 2u);
            EXPECT_STREQ(list[1].netname, "dead");
        });
}

TEST(BandwidthTest, TheCountersStartAgainOnEvery35thTicOnly)
{
    InChild(
        []
        {
            player_t& player = Add("A");
            // None of these is a multiple of 35; 34 and 36 lie on either side of one. The counters
            // have to survive the call.
            for (const int tic : {34, 36, 69})
            {
                GameTic = tic;
                player.client.reliable_bytes = player.client.unreliable_bytes = 500;
                SV_ResetBandwidth();
                EXPECT_EQ(player.client.reliable_bytes, 500) << tic;
                EXPECT_EQ(player.client.unreliable_bytes, 500) << tic;
            }
            // Multiples of 35, tic 0 included. The counters are filled again before each call, so
            // every zero below comes from that call.
            for (const int tic : {0, 35, 70})
            {
                GameTic = tic;
                player.client.reliable_bytes = player.client.unreliable_bytes = 500;
                SV_ResetBandwidth();
                EXPECT_EQ(player.client.reliable_bytes, 0) << tic;
                EXPECT_EQ(player.client.unreliable_bytes, 0) << tic;
            }
        });
}
