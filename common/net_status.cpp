// The status reply as a server browser reads it: every field of the datagram, in wire order,
// into one plain structure; a reply that ends early is no reply.
#include "net_status.h"

#include <cstring>

#include "version.h"

// One cursor walks the span from front to back and the helpers take their fields from it in turn,
// so the order of the calls is the wire layout. Earlier fields shape later reads: the file and
// player counts size their lists, and ctf with teamplay decides whether a team block is expected.
// Running short is noted in the cursor and tested after the last field, so a partly filled
// structure is never handed out.
REGISTER_VERSION(net_status_cpp);

namespace
{
// Reads little-endian fields and zero-ended texts; a read past the end marks the reply short
// and gives zeros, so the fields are read straight through and checked once at the end.
class ReplyCursor
{
public:
    explicit ReplyCursor(std::span<const uint8_t> bytes) : m_Bytes(bytes) {}

    int Byte() { return static_cast<int>(Unsigned(1)); }
    // The narrowing cast restores the sign: the bytes FF FF are 65535 as read and -1 as returned.
    int Short() { return static_cast<int16_t>(Unsigned(2)); }
    int32_t Long() { return static_cast<int32_t>(Unsigned(4)); }
    std::string Text()
    {
        const uint8_t* start = m_Bytes.data() + m_Pos;
        // The search is bounded by the bytes left, so a text without its closing zero counts as
        // running out.
        const void* end = memchr(start, 0, m_Bytes.size() - m_Pos);
        if (end == nullptr)
        {
            m_RanOut = true;
            m_Pos = m_Bytes.size();
            return "";
        }
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - start);
        m_Pos += length + 1;
        return std::string(reinterpret_cast<const char*>(start), length);
    }
    bool RanOut() const { return m_RanOut; }

private:
    uint32_t Unsigned(size_t size)
    {
        // m_Pos never passes the size, so this subtraction cannot wrap. Jumping to the end makes
        // later reads fail too: with 3 bytes left, a Long gives 0 and a Byte after it does not
        // pick up the leftovers.
        if (m_Bytes.size() - m_Pos < size)
        {
            m_RanOut = true;
            m_Pos = m_Bytes.size();
            return 0;
        }
        uint32_t value = 0;
        // The first byte is the lowest: 34 12 becomes 0x34 | 0x12 << 8 = 0x1234.
        for (size_t i = 0; i < size; ++i)
            value |= uint32_t{m_Bytes[m_Pos + i]} << (8 * i);
        m_Pos += size;
        return value;
    }

    std::span<const uint8_t> m_Bytes;
    size_t m_Pos = 0;
    bool m_RanOut = false;
};

void ReadIdentity(ReplyCursor& in, StatusReply& reply, bool echoed)
{
    reply.token = in.Long();
    if (echoed) reply.echo = in.Long();
    reply.hostname = in.Text();
    reply.players = in.Byte();
    reply.maxplayers = in.Byte();
    reply.mapname = in.Text();
}

void ReadGameMode(ReplyCursor& in, StatusReply& reply)
{
    reply.deathmatch = in.Byte();
    reply.skill = in.Byte();
    reply.teamplay = in.Byte();
    reply.ctf = in.Byte() != 0;
}

void ReadScores(ReplyCursor& in, StatusReply& reply)
{
    // The count came from one byte, so a datagram can ask for at most 255 entries, however little
    // data follows.
    reply.roster.resize(static_cast<size_t>(reply.players));
    for (StatusPlayer& player : reply.roster)
    {
        player.netname = in.Text();
        player.frags = in.Short();
        player.ping = in.Long();
        player.team = in.Byte();
    }
}

void ReadTeams(ReplyCursor& in, StatusReply& reply)
{
    reply.scorelimit = in.Long();
    for (StatusTeam& team : reply.teams)
    {
        team.enabled = in.Byte() == 1;
        // A score is on the wire only for an enabled team; reading one regardless would shift
        // every later field by four bytes.
        if (team.enabled) team.score = in.Long();
    }
}

void ReadLimits(ReplyCursor& in, StatusReply& reply)
{
    reply.protocol = in.Short();
    reply.email = in.Text();
    reply.timelimit = in.Short();
    reply.minutesLeft = in.Short();
    reply.fraglimit = in.Short();
    for (uint8_t& rule : reply.rules)
        rule = static_cast<uint8_t>(in.Byte());
}

void ReadTimes(ReplyCursor& in, StatusReply& reply)
{
    // Second pass over the players, in the same order; it relies on ReadScores having sized the
    // roster.
    for (StatusPlayer& player : reply.roster)
    {
        player.kills = in.Short();
        player.deaths = in.Short();
        player.minutes = in.Short();
    }
}
} // namespace

std::optional<StatusReply> NET_ReadStatusReply(std::span<const uint8_t> bytes, bool echoed)
{
    ReplyCursor in(bytes);
    // A datagram of fewer than four bytes reads as 0 here and is turned away as well.
    if (in.Long() != SERVER_CHALLENGE) return std::nullopt;
    StatusReply reply;
    ReadIdentity(in, reply, echoed);
    // The names come before the players, their digests after them.
    reply.files.resize(static_cast<size_t>(in.Byte()));
    for (StatusFile& file : reply.files)
        file.name = in.Text();
    ReadGameMode(in, reply);
    ReadScores(in, reply);
    for (StatusFile& file : reply.files)
        file.md5 = in.Text();
    reply.website = in.Text();
    // TeamGame looks at ctf and teamplay, so ReadGameMode must have run before this test.
    if (reply.TeamGame()) ReadTeams(in, reply);
    ReadLimits(in, reply);
    ReadTimes(in, reply);
    if (in.RanOut()) return std::nullopt;
    return reply;
}
