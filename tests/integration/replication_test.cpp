// What the clients of the real server are shown of the world: players in and out of sight,
// a crowded level introduced over several tics, a map change, sounds, downloads and a crowd of
// bots playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game_session.h"
#include "md5.h"
#include "tc_bots.h"
#include "wad_writer.h"
#include "walking.h"

namespace
{
// Runs a real server with TestClients on it and checks what each client read. A test starts a
// server, joins clients, moves them or gives a console command, waits until they have caught up,
// and then looks at two things: the message log, which keeps order and sequence numbers, and the
// world view with its actors and players. Helpers between the tests search that log by message
// type or netid. Since the log grows as a client reads, a test clears it where an earlier message
// would blur the answer, and takes a netid it needs later while the body is still known.
constexpr int32_t FRAC = 65536;
constexpr int PUMP_MS = 10;
const char* const COMPRESSION[] = {"1", "0"};

bool Introduces(const TcServerMessage& message, uint16_t netid)
{
    if (const auto* player = std::get_if<TcSpawnPlayer>(&message)) return player->netid == netid;
    if (const auto* actor = std::get_if<TcSpawnActor>(&message)) return actor->netid == netid;
    return false;
}

// Since the actor was last introduced: a taken item gives its netid back for the next actor.
bool WasRemoved(const TestClient& client, uint16_t netid)
{
    const auto& messages = client.Messages();
    // Without an introduction in the log the search covers all of it, so a log cleared after the
    // introduction still shows the removal. For netid 7, spawn, remove, spawn moves from to the
    // last spawn and gives false; a lone remove gives true.
    auto from = messages.begin();
    for (auto it = messages.begin(); it != messages.end(); ++it)
        if (Introduces(*it, netid)) from = it;
    return std::find(from, messages.end(), TcServerMessage(TcRemoveActor{netid})) != messages.end();
}

template <class Message> size_t CountOf(const TestClient& client)
{
    size_t count = 0;
    for (const TcServerMessage& message : client.Messages())
        count += std::holds_alternative<Message>(message) ? 1 : 0;
    return count;
}

// How many messages of each kind the client read, for failure messages.
std::string Summary(const TestClient& client)
{
    std::map<std::string, int> counts;
    for (const TcServerMessage& message : client.Messages())
        std::visit([&](const auto& m) { ++counts[m.name]; }, message);
    std::string text;
    for (const auto& [name, count] : counts)
        text += name + " " + std::to_string(count) + "; ";
    return text;
}

class ReplicationTest : public GameSessionTest
{
protected:
    // Needs a running server and leaves it running. Its assertions return from this method only,
    // so the caller goes on after a failure.
    void ExpectTheNewMapWhole();
};

// A svc_playermove about the player came after the latest svc_spawnplayer of it.
bool MovesFollowIntroduction(const TestClient& observer, int player)
{
    // Each new introduction resets moved, and moves before the first one do not count: spawn, move
    // gives true, while move, spawn or spawn, move, spawn gives false.
    bool introduced = false, moved = false;
    for (const TcServerMessage& message : observer.Messages())
    {
        if (const auto* spawn = std::get_if<TcSpawnPlayer>(&message);
            spawn && spawn->player == player)
            introduced = true, moved = false;
        if (const auto* move = std::get_if<TcPlayerMove>(&message); move && move->player == player)
            moved = moved || introduced;
    }
    return introduced && moved;
}

TEST_F(ReplicationTest, EnemiesAreKnownWhileInSightAndIntroducedAgainWhenBack)
{
    for (const char* compression : COMPRESSION)
    {
        SCOPED_TRACE(std::string("sv_networkcompression ") + compression);
        // A fatal assertion inside StartServer would only return from that method; the wrapper
        // ends the test too, before clients try to join.
        ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "sv_networkcompression", compression, "+set",
                                             "deathmatch", "1", "+map", "MAP01"}));
        std::unique_ptr<TestClient> a = Join("alpha");
        std::unique_ptr<TestClient> b = Join("bravo");
        ASSERT_TRUE(a && b);
        const std::vector<TestClient*> both{a.get(), b.get()};
        const int na = PlayerNumber(*a), nb = PlayerNumber(*b);

        // The numbers pair with the clients in both: alpha stays at 6 while bravo goes from 0 to 2
        // and back to 0.
        ASSERT_TRUE(WalkToRing(both, {6, 0})) << "south and east";
        Settle(both);
        EXPECT_TRUE(KnowsBodyOf(*a, nb) && KnowsBodyOf(*b, na));
        EXPECT_TRUE(MovesFollowIntroduction(*a, nb));
        // Taken while alpha still knows the body: once bravo is hidden, alpha's view no longer
        // gives this netid, and the removal check needs it.
        const uint16_t hidden = BodyNetid(*a, nb);

        // Leaves alpha's log without bravo's introduction, so WasRemoved searches all that came
        // during the walk.
        a->ClearReceived();
        ASSERT_TRUE(WalkToRing(both, {6, 2})) << "bravo behind the column";
        Settle(both);
        EXPECT_FALSE(KnowsBodyOf(*a, nb));
        EXPECT_FALSE(KnowsBodyOf(*b, na));
        EXPECT_TRUE(WasRemoved(*a, hidden));

        // Emptied again so that the first introduction cannot satisfy MovesFollowIntroduction:
        // bravo has to be introduced anew and then move.
        a->ClearReceived();
        ASSERT_TRUE(WalkToRing(both, {6, 0})) << "bravo back in sight";
        Settle(both);
        EXPECT_TRUE(KnowsBodyOf(*a, nb) && KnowsBodyOf(*b, na));
        EXPECT_TRUE(MovesFollowIntroduction(*a, nb));
        for (const TestClient* client : both)
        {
            // GoogleTest evaluates the streamed part only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(client->Errors().empty()) << client->Errors().front();
            EXPECT_EQ(client->World().anomaly_count, 0u) << client->World().anomalies.front();
        }
        StopServer();
    }
}

// MAP03's two west corridors are walled off from each other and from the blue base's centre;
// the blue players walk into them from their team starts, the red one into a corner of its
// base that neither corridor looks into.
TEST_F(ReplicationTest, TeamMatesStayKnownOutOfSightAndOpponentsDoNot)
{
    constexpr uint8_t BLUE = 0, RED = 1;
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "teamplay", "1", "+map", "MAP03"}));
    const struct
    {
        const char* name;
        uint8_t team;
        std::vector<Point> route;
    } joins[] = {
        {"south", BLUE, {{300, 192}, {850, 192}}},
        {"north", BLUE, {{300, 576}, {850, 576}}},
        // Into the red base's south-west corner, out of sight of both corridors.
        {"rival", RED, {{1850, 40}}},
    };
    std::vector<std::unique_ptr<TestClient>> clients;
    for (const auto& join : joins)
    {
        SCOPED_TRACE(join.name);
        clients.push_back(Join(join.name, TC_CONNECT_PLAY, join.team));
        TestClient& client = *clients.back();
        ASSERT_TRUE(client.WaitFor(HasBody, SESSION_WAIT_MS));
        std::vector<Walker> walker{Walker(client, join.route)};
        ASSERT_TRUE(WalkAll(walker, {&client})) << "stopped at " << PlaceText(client);
    }
    std::vector<TestClient*> all;
    for (const auto& client : clients)
        all.push_back(client.get());
    // The earlier clients are not passed to the later walks, so all three catch up here before
    // their views are compared.
    Settle(all);
    TestClient &south = *clients[0], &north = *clients[1], &rival = *clients[2];
    EXPECT_TRUE(KnowsBodyOf(south, PlayerNumber(north)));
    EXPECT_TRUE(KnowsBodyOf(north, PlayerNumber(south)));
    EXPECT_FALSE(WasRemoved(south, BodyNetid(south, PlayerNumber(north))));
    EXPECT_FALSE(WasRemoved(north, BodyNetid(north, PlayerNumber(south))));
    for (const TestClient* mate : {&south, &north})
    {
        EXPECT_FALSE(KnowsBodyOf(*mate, PlayerNumber(rival)));
        EXPECT_FALSE(KnowsBodyOf(rival, PlayerNumber(*mate)));
    }
}

// Netids of the non-player, non-missile actors the client holds.
std::set<uint16_t> StandingActors(const TestClient& client)
{
    // Leaving out bodies with a player makes the sets of two clients comparable by netid, whoever
    // they are; a set also takes away the order of arrival.
    std::set<uint16_t> netids;
    for (const TcActorView& actor : client.World().actors)
        if (actor.actortype > 0 && actor.player == 0) netids.insert(actor.netid);
    return netids;
}

// Reads until no introduction came for a while.
void ReadIntroductions(TestClient& client)
{
    constexpr size_t QUIET_DATAGRAMS = 35;
    // The quiet count is of datagrams in a row without a new TcSpawnActor, and one more
    // introduction starts it over: after 34 quiet datagrams and then a spawn, another 35 are
    // needed. The loop also ends when WaitForDatagrams gives up, and the caller is not told which
    // of the two it was.
    size_t seen = CountOf<TcSpawnActor>(client);
    size_t quiet = 0;
    while (quiet < QUIET_DATAGRAMS && WaitForDatagrams(client, 1))
    {
        const size_t now = CountOf<TcSpawnActor>(client);
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
}

// The crowd is there to be introduced, not to fight: its shots and deaths would fill the streams
// this test reads.
std::string StillMonstersFile(const std::string& path)
{
    // Returns the path it was given so that the call can stand inside the server's argument list;
    // the file is written before StartServer runs, as arguments are evaluated first.
    WadImage image;
    WW_AddTextLump(image, "MODWERKS", PATCH_HEADER + StillMonstersPatch());
    WW_WriteFile(image, path);
    return path;
}

TEST_F(ReplicationTest, ACrowdedLevelIsIntroducedOverSeveralTics)
{
    // A pass may spend one more than its budget when the pending introductions filled it.
    constexpr size_t MOST_PER_TIC = 18;
    for (const char* compression : COMPRESSION)
    {
        SCOPED_TRACE(std::string("sv_networkcompression ") + compression);
        ASSERT_NO_FATAL_FAILURE(StartServer({"-file", StillMonstersFile(Path("still.wad")), "+set",
                                             "sv_networkcompression", compression, "+set",
                                             "nomonsters", "0", "+map", "MAP04"}));
        std::unique_ptr<TestClient> first = Join("first");
        ASSERT_NE(first, nullptr);
        ReadIntroductions(*first);
        std::unique_ptr<TestClient> second = Join("second");
        ASSERT_NE(second, nullptr);
        ReadIntroductions(*second);
        // The teleport fogs of the joins come and go: in the end both views hold the same.
        EXPECT_TRUE(Eventually(
            [&]
            {
                // Both are polled in every try, or one view would lag behind the other and the
                // sets might never match.
                first->Poll(0);
                second->Poll(0);
                return StandingActors(*first) == StandingActors(*second);
            },
            PUMP_MS));

        // Messages and MessageSequences run in parallel, so index i gives the sequence number of
        // message i. Introductions in sequences 5, 5 and 6 give counts of 2 and 1, and most
        // becomes 2.
        std::map<int32_t, size_t> perSequence;
        for (size_t i = 0; i < second->Messages().size(); ++i)
            if (std::holds_alternative<TcSpawnActor>(second->Messages()[i]))
                ++perSequence[second->MessageSequences()[i]];
        size_t most = 0;
        for (const auto& [sequence, count] : perSequence)
            most = std::max(most, count);
        // Alone this would pass with no introductions at all, most staying 0; the two lower bounds
        // below rule that out. They agree with it: 201 introductions at up to 18 a sequence need
        // at least 12 sequences, as 11 hold only 198.
        EXPECT_LE(most, MOST_PER_TIC);
        EXPECT_GT(perSequence.size(), 10u);
        const std::set<uint16_t> seenBySecond = StandingActors(*second);
        EXPECT_GT(seenBySecond.size(), 200u);

        EXPECT_TRUE(second->Errors().empty()) << second->Errors().front();
        EXPECT_EQ(second->World().anomaly_count, 0u) << second->World().anomalies.front();
        StopServer();
    }
}

// Gives the size of the log when nothing matches, so a missing message sorts after each present
// one in a comparison by <; a caller that uses the index must check it against the size first.
template <class Message> size_t FirstIndex(const TestClient& client, size_t from = 0)
{
    const auto& messages = client.Messages();
    for (size_t i = from; i < messages.size(); ++i)
        if (std::holds_alternative<Message>(messages[i])) return i;
    return messages.size();
}

// Two players on a running map; the operator changes it: each gets the new map's name, then the
// whole world, and sees the other again.
void ReplicationTest::ExpectTheNewMapWhole()
{
    std::unique_ptr<TestClient> a = Join("alpha");
    std::unique_ptr<TestClient> b = Join("bravo");
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(Sync(*a, b.get()));
    const int na = PlayerNumber(*a), nb = PlayerNumber(*b);
    const std::set<int> both{na, nb};
    // Drops the messages of the joins, so the first TcLoadMap found later is the one of the map
    // change.
    a->ClearReceived();
    b->ClearReceived();
    Console("map MAP02");
    for (TestClient* client : {a.get(), b.get()})
    {
        const int other = client == a.get() ? nb : na;
        SCOPED_TRACE(other);
        ASSERT_TRUE(
            client->WaitFor([&](const TestClient& c)
                            { return c.World().mapname == "MAP02" && KnowsBodyOf(c, other); },
                            SESSION_WAIT_MS))
            << Summary(*client);
        const size_t loaded = FirstIndex<TcLoadMap>(*client);
        ASSERT_LT(loaded, client->Messages().size());
        EXPECT_EQ(std::get<TcLoadMap>(client->Messages()[loaded]).mapname, "MAP02");
        // Sets, so a repeated report does no harm; being equal to both means each player was
        // reported, the client itself included, and nobody else.
        std::set<int> informed, scored;
        for (size_t i = loaded; i < client->Messages().size(); ++i)
        {
            if (const auto* info = std::get_if<TcPlayerInfo>(&client->Messages()[i]))
                informed.insert(info->player);
            if (const auto* score = std::get_if<TcPlayerScore>(&client->Messages()[i]))
                scored.insert(score->player);
        }
        EXPECT_EQ(informed, both);
        EXPECT_EQ(scored, both);
        EXPECT_LT(FirstIndex<TcPlayerInfo>(*client, loaded),
                  FirstIndex<TcPlayerScore>(*client, loaded));
        EXPECT_EQ(client->World().anomaly_count, 0u) << client->World().anomalies.front();
    }
}

TEST_F(ReplicationTest, AMapChangeLoadsTheMapThenSendsTheWorldWhole)
{
    for (const char* compression : COMPRESSION)
    {
        SCOPED_TRACE(std::string("sv_networkcompression ") + compression);
        ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "sv_networkcompression", compression, "+set",
                                             "deathmatch", "0", "+map", "MAP04"}));
        // Not wrapped in ASSERT_NO_FATAL_FAILURE: when it fails, StopServer still runs and the
        // other compression setting gets its turn.
        ExpectTheNewMapWhole();
        StopServer();
    }
}

// The listener volume: full at the point, falling with the approximate distance.
int ExpectedVolume(Point listener, Point sound)
{
    const double dx = std::abs(listener.x - sound.x), dy = std::abs(listener.y - sound.y);
    // Approximates the distance without a square root: the longer side plus half the shorter. With
    // 300 and 400 apart, d is 300 + 400 - 150 = 550, and 255 * (1 - 550 / 78643200) is just under
    // 255, cut to 254.
    const double d = dx + dy - std::min(dx, dy) / 2;
    return int(255 * (1 - d / 78643200.0)) % 256;
}

// Sounds travel in the unreliable stream, which the rate holds back in the second of a join's
// full update: the listeners settle for a second before the joiner comes.
TEST_F(ReplicationTest, ASpawningPlayerIsHeardTeleportingIn)
{
    constexpr size_t A_SECOND = 40;
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "deathmatch", "0", "+map", "MAP02"}));
    std::unique_ptr<TestClient> first = Join("first");
    std::unique_ptr<TestClient> second = Join("second");
    ASSERT_TRUE(first && second);
    for (TestClient* listener : {first.get(), second.get()})
    {
        ASSERT_TRUE(WaitForDatagrams(*listener, A_SECOND));
        listener->ClearReceived();
    }
    std::unique_ptr<TestClient> joiner = Join("joiner");
    ASSERT_NE(joiner, nullptr);
    const int number = PlayerNumber(*joiner);
    std::vector<const TcPointSound*> heard;
    for (TestClient* listener : {first.get(), second.get()})
    {
        SCOPED_TRACE(PlayerNumber(*listener));
        // Body and sound come in separate messages, so wait for both: the lines below dereference
        // the view, the body and the sound without a check.
        ASSERT_TRUE(listener->WaitFor([&](const TestClient& c)
                                      { return KnowsBodyOf(c, number) && c.Find<TcPointSound>(); },
                                      SESSION_WAIT_MS));
        const TcPlayerView* view = listener->World().Player(uint8_t(number));
        const TcActorView* body = listener->World().Actor(view->netid);
        const Point spawned{double(body->x) / FRAC, double(body->y) / FRAC};
        const TcPointSound* sound = listener->Find<TcPointSound>();
        EXPECT_EQ(sound->x, body->x);
        EXPECT_EQ(sound->y, body->y);
        EXPECT_EQ(sound->volume, ExpectedVolume(*Where(*listener), spawned));
        EXPECT_GT(sound->volume, 0);
        heard.push_back(sound);
    }
    EXPECT_EQ(heard[0]->sound, heard[1]->sound) << "one sound for all";
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // vector, which the size check of the download test catches.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ReplicationTest, ADownloadComesInChunksAtThePaceOfTheRecords)
{
    const std::filesystem::path wad =
        std::filesystem::path(ServerPath()).parent_path() / "freevark.wad";
    const std::vector<uint8_t> disk = FileBytes(wad);
    // More than 8192 bytes leaves room for the three chunks of the first case and keeps the
    // offsets of the tails positive, the longer tail being 3 * 1024 + 100 = 3172 bytes.
    ASSERT_GT(disk.size(), 8192u);
    const int32_t size = int32_t(disk.size());
    struct Case
    {
        const char* name;
        const char* compression;
        bool withPlayer;
        int32_t offset; // the tail from here to the end is fetched
    };
    // The tails are no multiple of 1024, so the last chunk is short: 3172 bytes take (3172 + 1023)
    // / 1024 = 4 chunks, 2055 take 3.
    const Case cases[] = {
        {"alone, from the start", "1", false, 0},
        {"alone, the tail", "0", false, size - 3 * 1024 - 100},
        {"beside a player, the tail", "1", true, size - 2 * 1024 - 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "sv_networkcompression", c.compression}));
        // The server does not answer status queries from its clients' addresses.
        TestClient browser(m_Port, "127.0.0.2");
        const std::optional<TcStatus> status = browser.QueryStatus(SESSION_WAIT_MS);
        ASSERT_TRUE(status.has_value());
        std::unique_ptr<TestClient> player = c.withPlayer ? Join("player") : nullptr;
        std::unique_ptr<TestClient> fetcher = Join("fetcher", TC_CONNECT_DOWNLOAD);
        ASSERT_NE(fetcher, nullptr);
        ASSERT_EQ(status->files.size(), 1u);
        EXPECT_EQ(status->files[0].name, "FREEVARK.WAD");
        fetcher->WriteDownload(status->files[0].name, status->files[0].md5, c.offset);
        ASSERT_TRUE(fetcher->Send());

        // From the start, three chunks show the pace; a tail is fetched to its end.
        const size_t wanted = c.offset == 0 ? 3 : size_t(size - c.offset + 1023) / 1024;
        ASSERT_TRUE(fetcher->WaitFor([&](const TestClient& t)
                                     { return CountOf<TcFileChunk>(t) >= wanted; },
                                     SESSION_WAIT_MS));
        // Starts with the bytes the fetcher skipped, so got.size() is the file offset due next:
        // each chunk must begin where the one before ended, and at the end the MD5 can be taken of
        // the whole file.
        std::vector<uint8_t> got(disk.begin(), disk.begin() + c.offset);
        std::vector<int32_t> sequences;
        for (size_t i = 0; i < fetcher->Messages().size(); ++i)
            if (const auto* chunk = std::get_if<TcFileChunk>(&fetcher->Messages()[i]))
            {
                EXPECT_EQ(chunk->offset, int32_t(got.size()));
                got.insert(got.end(), chunk->bytes.begin(), chunk->bytes.end());
                sequences.push_back(fetcher->MessageSequences()[i]);
            }
        const TcFileSize* announced = fetcher->Find<TcFileSize>();
        if (c.offset == 0)
        {
            ASSERT_NE(announced, nullptr);
            EXPECT_EQ(announced->size, size);
            EXPECT_LT(FirstIndex<TcFileSize>(*fetcher), FirstIndex<TcFileChunk>(*fetcher));
            // Only a prefix can be compared here, as the wait ends after three or more chunks and
            // the rest is not waited for.
            EXPECT_TRUE(std::equal(got.begin(), got.end(), disk.begin()));
        }
        else
        {
            EXPECT_EQ(announced, nullptr) << "the size comes only with the first chunk";
            ASSERT_EQ(got.size(), disk.size());
            EXPECT_EQ(MD5_Hex(MD5_Sum(got)), status->files[0].md5);
        }
        // One chunk every 4 sequence numbers for a lone fetcher, 2 * 1 + 2, and every 6 with a
        // player beside it, 2 * 2 + 2.
        const int32_t pace = 2 * (c.withPlayer ? 2 : 1) + 2;
        for (size_t i = 1; i < sequences.size(); ++i)
            EXPECT_EQ(sequences[i] - sequences[i - 1], pace) << "chunk " << i;
        EXPECT_TRUE(fetcher->Errors().empty()) << fetcher->Errors().front();
        StopServer();
    }
}

// For each bot, the distinct places it has held each other player's body at.
using PlacesSeen = std::map<uint8_t, std::set<std::pair<int32_t, int32_t>>>;

// Skips the bot's own player and those whose netid is 0, that is, without a body. Places are raw
// fixed-point pairs, so the smallest step counts as a new one, while standing still adds nothing
// to the set.
void NotePlaces(const TestClient& bot, PlacesSeen& seen)
{
    for (const TcPlayerView& player : bot.World().players)
        if (const TcActorView* body = bot.World().Actor(player.netid);
            body != nullptr && player.netid != 0 && player.number != bot.World().own_player)
            seen[player.number].insert({body->x, body->y});
}

TEST_F(ReplicationTest, ACrowdOfBotsPlaysWithoutFaults)
{
    constexpr size_t BOTS = 8;
    constexpr auto PLAY = std::chrono::seconds(3);
    ASSERT_NO_FATAL_FAILURE(StartServer({"+set", "deathmatch", "1", "+map", "MAP01"}));
    TcBotCrowd crowd(m_Port);
    ASSERT_TRUE(crowd.Connect(BOTS, 20000));
    // Output collected while the bots connected lies before this point and is not searched.
    const size_t offset = m_Server->Output().size();
    std::vector<PlacesSeen> seen(BOTS);
    const auto end = std::chrono::steady_clock::now() + PLAY;
    while (std::chrono::steady_clock::now() < end)
    {
        crowd.Tic();
        for (size_t i = 0; i < crowd.Size(); ++i)
            NotePlaces(crowd.Bot(i), seen[i]);
        // Paced by the server's tic.
        crowd.Bot(0).Poll(40);
    }
    Console("");
    EXPECT_EQ(OutputSince(offset).find("tried to cheat"), std::string::npos) << OutputSince(offset);
    EXPECT_EQ(OutputSince(offset).find("disconnected"), std::string::npos) << OutputSince(offset);
    EXPECT_EQ(crowd.Stats().errors, 0u) << crowd.Stats().firstError;
    EXPECT_EQ(InGamePlayers(), int(BOTS));
    for (size_t i = 0; i < crowd.Size(); ++i)
    {
        SCOPED_TRACE(i);
        const TestClient& bot = crowd.Bot(i);
        EXPECT_TRUE(bot.Errors().empty()) << bot.Errors().front();
        // One other player seen at two different places is enough; a player seen at just one place
        // adds 0.
        size_t movers = 0;
        for (const auto& [player, places] : seen[i])
            movers += places.size() > 1 ? 1 : 0;
        EXPECT_GT(movers, 0u) << "saw nobody move";
    }
}
} // namespace
