// The match journal end to end: a scripted game recorded by the real server replays with the
// same world on every tic, twice; journals cut short, damaged, of a newer format or for other
// data files are told apart; a journal that cannot be written stops, the server does not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

#include "game_session.h"
#include "md5.h"
#include "walking.h"

namespace
{
constexpr const char* PASSWORD = "journal-secret";
constexpr uint8_t BT_ATTACK = 1;
constexpr int FIGHT_TIMEOUT_MS = 30000;
constexpr int REPLAY_TIMEOUT_MS = 60000;
// A replay exits with 1 when a world hash differs, 2 when a record is corrupt and 255 when it
// can't start, as with a missing header, a newer format or other data files. A journal that is
// merely cut short still gives 0.
constexpr int EXIT_DIFFERS = 1, EXIT_DAMAGED = 2, EXIT_FATAL = 255;
// Six bytes precede the first frame, the format version at index 4 among them. A frame adds nine
// bytes to its payload: one for its kind, four for the length and four for the checksum.
constexpr size_t PREAMBLE = 6, FRAME_OVERHEAD = 9;

struct ReplayRun
{
    int status;
    std::string output;
    std::string errors;
};

// The "Tic N world H" lines, in order.
std::vector<std::string> HashLines(const std::string& output)
{
    std::vector<std::string> lines;
    // Each match stands on the "]" that closes the line's prefix, and at + 2 skips it and the
    // space. Without the prefix, lines from two runs can be compared directly.
    for (size_t at = output.find("] Tic "); at != std::string::npos;
         at = output.find("] Tic ", at + 1))
        lines.push_back(output.substr(at + 2, output.find('\n', at) - at - 2));
    return lines;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Where each frame of a journal begins, and where the last ends.
std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& journal)
{
    // Offsets follow from the length fields alone; checksums are not looked at. A first frame at 6
    // with 10 bytes of payload puts the next at 6 + 9 + 10 = 25. The result has one entry more
    // than there are frames, and for a truncated file that last entry may lie past its end.
    std::vector<size_t> offsets;
    size_t at = PREAMBLE;
    while (at + 5 <= journal.size())
    {
        offsets.push_back(at);
        const uint32_t length = journal[at + 1] | journal[at + 2] << 8 | journal[at + 3] << 16 |
                                uint32_t(journal[at + 4]) << 24;
        at += FRAME_OVERHEAD + length;
    }
    offsets.push_back(at);
    return offsets;
}

uint32_t Little32(const uint8_t* bytes)
{
    // The least significant byte comes first. The top byte is made unsigned before the shift,
    // because 128 or more would otherwise be shifted into the sign bit of an int.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
}

// In a journal hashed every tic, a pass of one tic ends with the hash event (its kind, the tic
// in two bytes, 8 bytes of hash) and the pass end. Flips a bit of such a hash in a frame half
// way through, with the frame's checksum mended; the tic of that hash.
std::optional<int> ChangeARecordedHash(const std::string& from, const std::string& to)
{
    std::vector<uint8_t> journal = ReadBytes(from);
    const std::vector<size_t> frames = FrameOffsets(journal);
    // The last offset is the end of the journal, not a frame, so the loop stops one short of it.
    for (size_t i = frames.size() / 2; i + 1 < frames.size(); ++i)
    {
        uint8_t* frame = journal.data() + frames[i];
        const uint32_t length = Little32(frame + 1);
        // Payload starts five bytes into the frame, so this points just past it, at the checksum.
        // The fields of the final events are reached backwards from here.
        uint8_t* end = frame + 5 + length;
        // Twelve bytes is the hash event, 1 + 2 + 8, plus the one-byte pass end. The length is
        // tested first so that the negative indexes stay inside the payload. A tic stored in one
        // byte or three would move the 'X' away from end[-12].
        if (frame[0] != 'P' || length < 12 || end[-1] != 'Z' || end[-12] != 'X') continue;
        // The hash lies in end[-9] to end[-2]; this changes its last byte.
        end[-2] ^= 1;
        // The checksum covers the kind, the length and the payload. Without a new one the replay
        // would report a corrupt record and never get to compare the hash.
        const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), frame, 5 + length));
        for (int b = 0; b < 4; ++b)
            end[b] = uint8_t(crc >> (8 * b));
        WriteBytes(to, journal);
        // The low seven bits are in the first byte and the rest in the second, and the value is
        // twice the tic. Tic 100 is stored as 200, bytes 0xC8 0x01: 0x48 | 1 << 7 is 200, and
        // halved it is 100. Two bytes are enough for tics 64 to 8191.
        const int zigzag = (end[-11] & 0x7F) | end[-10] << 7;
        return zigzag >> 1;
    }
    return std::nullopt;
}

class JournalTest : public GameSessionTest
{
protected:
    ReplayRun Replay(const std::string& journal, std::vector<std::string> options = {})
    {
        options.insert(options.begin(), {"-replay", journal});
        ServerProcess replay(options);
        // The exit is awaited before the output is read, so the result holds all that the replay
        // printed.
        const int status = replay.WaitForExit(REPLAY_TIMEOUT_MS);
        return {status, replay.Output(), replay.Errors()};
    }

    // A short recording: one client joins and leaves, about two seconds of tics.
    std::string RecordShortGame()
    {
        const std::string journal = Path("short.jnl");
        StartServer({"+set", "deathmatch", "1", "-journal", journal});
        std::unique_ptr<TestClient> client = Join("carol");
        // A failure here does not stop the function: the caller gets the path in any case, and the
        // test is marked as failed.
        EXPECT_TRUE(client && WaitForDatagrams(*client, 70));
        client.reset();
        StopServer();
        return journal;
    }

    void Move(TestClient& client, const TcMoveCommand& move)
    {
        int32_t& tic = m_Tics[&client];
        // The server skips tics that are not newer than the last one applied, so numbering goes on
        // from the higher of the own count and the server's. After walking up to tic 40 the next
        // is 41, then 42, even if the received world still says 40.
        tic = std::max(tic, client.World().last_client_tic) + 1;
        // The same command fills both places, so a lost datagram is made good by the next one.
        client.WriteMove(tic, move, move);
        client.Send();
    }

    // Both fire at each other until one of them is killed; false when nobody died in time.
    bool FightToTheDeath(TestClient& a, TestClient& b)
    {
        TestClient* both[2] = {&a, &b};
        const int numbers[2] = {PlayerNumber(a), PlayerNumber(b)};
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(FIGHT_TIMEOUT_MS);
        // Console text from before the fight is left out, so that an earlier " was " can't pass
        // for a death.
        const size_t from = m_Server->Output().size();
        while (std::chrono::steady_clock::now() < deadline)
        {
            for (int i = 0; i < 2; ++i)
            {
                // Each client aims by its own view of the world, and a round is skipped for one
                // that doesn't know both positions yet.
                const std::optional<Point> at = Where(*both[i]);
                const std::optional<Point> other = BodyOfPlayer(*both[i], numbers[1 - i]);
                if (!at || !other) continue;
                TcMoveCommand fire;
                fire.buttons = BT_ATTACK;
                fire.yaw = YawToward(*at, *other);
                Move(*both[i], fire);
                both[i]->Poll(10);
            }
            // The wait is kept to 1 ms so that the check hardly slows the firing.
            if (WaitForConsole(" was ", from, 1)) return true;
        }
        return false;
    }

    std::map<const TestClient*, int32_t> m_Tics;
};
} // namespace

// Joins, chat, movement, a death, remote commands, a map change and a leave all go into one
// journal. Hashing every tic while recording lets the replay be checked tic by tic, and
// ChangeARecordedHash depends on it.
TEST_F(JournalTest, ARecordedMatchReplaysTheSameWorldOnEveryTicTwice)
{
    const std::string journal = Path("match.jnl");
    ASSERT_NO_FATAL_FAILURE(
        StartServer({"+set", "deathmatch", "1", "+map", "MAP01", "+set", "rcon_password", PASSWORD,
                     "+set", "sv_journalhashtics", "1", "-journal", journal}));
    std::unique_ptr<TestClient> alice = Join("alice");
    std::unique_ptr<TestClient> bob = Join("bob");
    ASSERT_TRUE(alice && bob);
    ASSERT_TRUE(Sync(*alice, bob.get())); // a chat line
    ASSERT_TRUE(WalkToRing({alice.get(), bob.get()}, {0, 1}));
    Settle({alice.get(), bob.get()});
    ASSERT_TRUE(FightToTheDeath(*alice, *bob)) << m_Server->Output();

    const std::string digest = alice->Find<TcYourPlayer>()->connect_digest;
    // The login is the MD5 of the password followed by the digest this client got when it
    // connected, so it can't be computed before the join. It is written ahead of the commands that
    // need it.
    alice->WriteRconLogin(MD5_HexOfText(PASSWORD + digest));
    alice->WriteRcon("set fraglimit 33");
    alice->WriteRcon("echo remote line");
    alice->Send();
    ASSERT_TRUE(Sync(*alice));
    ASSERT_TRUE(WaitForConsole("remote line", 0));

    // Taken before the command, so that just the output of the map change is searched.
    const size_t beforeMap = m_Server->Output().size();
    Console("map MAP02");
    ASSERT_TRUE(WaitForConsole("MAP02", beforeMap));
    ASSERT_TRUE(WaitForDatagrams(*alice, 35));
    bob.reset();
    ASSERT_TRUE(WaitForDatagrams(*alice, 35));
    StopServer();

    const ReplayRun first = Replay(journal, {"-verify", "-hashtics", "1"});
    ASSERT_EQ(first.status, 0) << first.output << first.errors;
    EXPECT_NE(first.output.find("Verify: "), std::string::npos);
    EXPECT_NE(first.output.find("was "), std::string::npos) << "the death was not replayed";
    EXPECT_NE(first.output.find("MAP02"), std::string::npos);
    EXPECT_NE(first.output.find("remote line"), std::string::npos);
    const std::vector<std::string> hashes = HashLines(first.output);
    // Every tic was hashed by the recorder and compared.
    const std::string compared = LineWith(first.output, "world hashes compared");
    // The replay prints one line per tic, so the number of hashes compared must equal the number
    // of lines; fewer would mean that some tics went unchecked.
    EXPECT_NE(compared.find(std::to_string(hashes.size()) + " world hashes"), std::string::npos)
        << compared;
    EXPECT_GT(hashes.size(), 100u);

    const ReplayRun second = Replay(journal, {"-verify", "-hashtics", "1"});
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(HashLines(second.output), hashes);

    // Stopped at a tic, the replay has run just the tics before it.
    const ReplayRun until = Replay(journal, {"-until", "50", "-hashtics", "1"});
    EXPECT_EQ(until.status, 0);
    EXPECT_NE(until.output.find("Replay stopped at tic 50"), std::string::npos) << until.output;
    const std::vector<std::string> early = HashLines(until.output);
    ASSERT_FALSE(early.empty());
    // The last early line must equal the line at the same place in the full run: 49 lines are
    // compared at index 48. A skipped or extra tic would shift it and show up here.
    EXPECT_EQ(early.back(), hashes[early.size() - 1]);

    // A world hash the recorder wrote, changed: the replay finds the tic where they part.
    const std::optional<int> changedTic = ChangeARecordedHash(journal, Path("changed.jnl"));
    ASSERT_TRUE(changedTic.has_value());
    const ReplayRun differs = Replay(Path("changed.jnl"), {"-verify"});
    EXPECT_EQ(differs.status, EXIT_DIFFERS);
    // The space behind the number keeps tic 12 from matching a report about tic 120.
    EXPECT_NE(differs.output.find("differs from the recording at tic " +
                                  std::to_string(*changedTic) + " "),
              std::string::npos)
        << differs.output;
    // Since every tic carries a hash, the last agreement has to be exactly one tic earlier.
    EXPECT_NE(differs.output.find("the last tic that agreed is " + std::to_string(*changedTic - 1)),
              std::string::npos);
    EXPECT_EQ(differs.output.find("all the same"), std::string::npos);
}

TEST_F(JournalTest, AJournalCutShortReplaysToItsLastWholeRecordAndSaysWhereItEnds)
{
    const std::vector<uint8_t> journal = ReadBytes(RecordShortGame());
    const std::vector<size_t> frames = FrameOffsets(journal);
    // Enough frames to make the three cut points distinct and increasing. The first frame is the
    // header, so cutting at frames[2] leaves the header and one more record.
    ASSERT_GT(frames.size(), 10u);
    const std::string cut = Path("cut.jnl");
    int previousTic = -1;
    for (const size_t frame : {frames[2], frames[frames.size() / 2], frames[frames.size() - 3]})
    {
        std::string whole;
        // The cuts fall on the frame's boundary, after its kind byte, and two bytes past its
        // length field. Even an empty frame is nine bytes long, so + 7 is always inside it.
        for (const size_t length : {frame, frame + 1, frame + 7})
        {
            WriteBytes(cut, {journal.begin(), journal.begin() + std::ptrdiff_t(length)});
            const ReplayRun run = Replay(cut);
            EXPECT_EQ(run.status, 0) << run.output << run.errors;
            const std::string end = LineWith(run.output, "cut short");
            const std::string where =
                length == frame ? "ends at offset " : "inside the record at offset ";
            EXPECT_NE(end.find(where + std::to_string(frame) + ";"), std::string::npos) << end;
            const std::string upTo = end.substr(end.find("replayed up to tic"));
            // The clean cut comes first and sets the expected end; the two cuts inside the record
            // must stop at the same tic.
            if (whole.empty()) whole = upTo;
            EXPECT_EQ(upTo, whole) << "a partial record was replayed";
        }
        const int tic = std::stoi(whole.substr(whole.rfind(' ')));
        // A later cut must carry the replay further. Starting from -1 lets the first cut end at
        // tic 0.
        EXPECT_GT(tic, previousTic);
        previousTic = tic;
    }

    // Cut inside the header, nothing can be replayed.
    WriteBytes(cut, {journal.begin(), journal.begin() + PREAMBLE + 3});
    // Nine bytes are left: the preamble and three bytes of the header's frame, which ends within
    // its length field. That frame starts at offset 6, as the message says.
    const ReplayRun header = Replay(cut);
    EXPECT_EQ(header.status, EXIT_FATAL);
    EXPECT_NE(header.errors.find("has no header: the file ends inside the record at offset 6"),
              std::string::npos)
        << header.errors;
}

TEST_F(JournalTest, DamagedNewerAndForeignJournalsAreToldApart)
{
    const std::string recorded = RecordShortGame();
    const std::vector<uint8_t> journal = ReadBytes(recorded);
    const std::vector<size_t> frames = FrameOffsets(journal);
    const std::string changed = Path("changed.jnl");

    std::vector<uint8_t> damaged = journal;
    const size_t frame = frames[frames.size() / 2];
    // Byte 5 of a frame is where its payload begins. The checksum is left as it was, so the record
    // no longer matches it.
    damaged[frame + 5] ^= 0x40;
    WriteBytes(changed, damaged);
    const ReplayRun corrupt = Replay(changed);
    EXPECT_EQ(corrupt.status, EXIT_DAMAGED);
    EXPECT_NE(corrupt.output.find("the record at offset " + std::to_string(frame) + " is corrupt"),
              std::string::npos)
        << corrupt.output;

    std::vector<uint8_t> newer = journal;
    // The version lies before the first frame, where no frame checksum covers it, so the change is
    // read as a newer format and not as damage.
    newer[4] = 2;
    WriteBytes(changed, newer);
    const ReplayRun future = Replay(changed);
    EXPECT_EQ(future.status, EXIT_FATAL);
    EXPECT_NE(future.errors.find("its format version is 2; this server reads version 1 and older"),
              std::string::npos)
        << future.errors;

    // The server's text configuration stands in for a file that was never a journal.
    const ReplayRun text = Replay(Config());
    EXPECT_EQ(text.status, EXIT_FATAL);
    EXPECT_NE(text.errors.find("it is not a journal"), std::string::npos) << text.errors;
}

TEST_F(JournalTest, AJournalForOtherDataFilesIsRefused)
{
    const std::string wad = Path("copy.wad");
    std::filesystem::copy_file(std::filesystem::path(ServerPath()).parent_path() / "freevark.wad",
                               wad);
    const std::string journal = Path("copy.jnl");
    StartServer({"-iwad", wad, "-journal", journal});
    Console("");
    StopServer();
    // Replaying with the untouched copy first shows that the later refusal comes from the added
    // bytes.
    ASSERT_EQ(Replay(journal).status, 0);

    // Bytes after the directory change the digest, not the lumps.
    std::ofstream(wad, std::ios::binary | std::ios::app) << "changed";
    // The stream that appended the bytes was a temporary, closed at the end of its statement, so
    // the replay reads the changed file.
    const ReplayRun other = Replay(journal);
    EXPECT_EQ(other.status, EXIT_FATAL);
    EXPECT_NE(other.errors.find("Replay refused"), std::string::npos) << other.errors;
    EXPECT_NE(other.errors.find("copy.wad has digest"), std::string::npos) << other.errors;
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenStopsAndTheServerGoesOn)
{
    // Linux lets /dev/full be opened, but every write to it fails for lack of space, so the
    // journal breaks while the server is already running.
    StartServer({"-journal", "/dev/full"});
    EXPECT_FALSE(
        m_Server->WaitForLine("Journal stopped: writing /dev/full failed: No space left on device")
            .empty())
        << m_Server->Output();
    std::unique_ptr<TestClient> client = Join("dave");
    ASSERT_TRUE(client);
    EXPECT_TRUE(WaitForDatagrams(*client, 35));
    EXPECT_NE(Console("journal").find("Journal: not recording"), std::string::npos);
    // A replay starts from a start-up, so a journal cannot begin in the middle of a game.
    EXPECT_NE(Console("journal " + Path("late.jnl")).find("recording starts with the server"),
              std::string::npos);
    // Refusing the command must not leave an empty journal behind either.
    EXPECT_FALSE(std::filesystem::exists(Path("late.jnl")));
    client.reset();
    StopServer();
}

TEST_F(JournalTest, TheBansOfTheRecordingHoldInTheReplay)
{
    const std::string journal = Path("bans.jnl");
    // Beside the configuration file; the second client to join comes from 127.0.0.11.
    std::ofstream(Path("tovsrv.bans")) << "127.0.0.11 0 cheating\n";
    StartServer({"-journal", journal});
    std::unique_ptr<TestClient> frank = Join("frank");
    ASSERT_TRUE(frank);
    // The banned client gets no connection. Its refused attempt must be in the journal too, since
    // the replay is searched for it.
    EXPECT_FALSE(Join("eve"));
    frank.reset();
    StopServer();
    // With the ban file gone, the replay can refuse the second client only if the bans were kept
    // in the journal.
    std::filesystem::remove(Path("tovsrv.bans"));

    const ReplayRun replay = Replay(journal, {"-verify"});
    EXPECT_EQ(replay.status, 0) << replay.output;
    EXPECT_NE(replay.output.find("127.0.0.11"), std::string::npos);
    EXPECT_NE(replay.output.find("connect refused, banned"), std::string::npos) << replay.output;
    EXPECT_NE(replay.output.find("all the same"), std::string::npos);
}
