// The test client's reading of server messages: one reader per message fills its structure
// from NetMessage, and a table indexed by type number finds the reader for each type byte.
#include "tc_messages.h"

#include <array>
#include <utility>

#include "i_error.h"
#include "i_net.h"
#include "info.h"
#include "version.h"

REGISTER_VERSION(tc_messages_cpp);

namespace
{
// Versions from these on carry the sector textures and the corpse's state tics.
constexpr int VERSION_SECTOR_TEXTURES = 63;
// The two limits are separate because a client of version 63 gets the sector textures but no
// corpse tics.
constexpr int VERSION_CORPSE_TICS = 64;

// A short read sets MsgBadRead; the caller checks it once after the whole message.
uint8_t Byte()
{
    // The result is not checked here, so after a short read the field holds a value that means
    // nothing until TC_ReadMessage rejects the message.
    return static_cast<uint8_t>(MSG_ReadByte());
}

int16_t Short()
{
    return static_cast<int16_t>(MSG_ReadShort());
}

// The unsigned type keeps netids above 32767 positive: a short read as -2 becomes 65534.
uint16_t Netid()
{
    return static_cast<uint16_t>(MSG_ReadShort());
}

int32_t Long()
{
    return MSG_ReadLong();
}

// The cast wraps modulo 2^32, so a long of -1073741824 becomes the angle 3221225472.
uint32_t Angle()
{
    return static_cast<uint32_t>(MSG_ReadLong());
}

// Three separate statements fix the order of the reads; as arguments of one call they could be
// evaluated in any order.
void Triple(int32_t& x, int32_t& y, int32_t& z)
{
    x = Long();
    y = Long();
    z = Long();
}

// Unlike MSG_ReadString, a string the message ends inside of counts as a short read.
std::string String()
{
    std::string text;
    for (;;)
    {
        const int c = MSG_ReadByte();
        // The terminating zero is consumed but not stored. A negative result ends the loop too, so
        // the text cannot grow past the end of the message.
        if (c <= 0) return text;
        text.push_back(static_cast<char>(c));
    }
}

// The copy lets the message own its bytes, whatever later happens to the buffer. A null result
// gives an empty vector, just as a length of zero does.
std::vector<uint8_t> Chunk(uint32_t n)
{
    const uint8_t* bytes = MSG_ReadChunk(n);
    if (bytes == nullptr) return {};
    return std::vector<uint8_t>(bytes, bytes + n);
}

// ReadAs picks the overload by the structure's type, so even a message without fields needs one to
// compile. In each overload the order of the reads is the order on the wire.
void ReadFields(TcServerFull&, int) {}

void ReadFields(TcDisconnect&, int) {}

void ReadFields(TcPlayerInventory& m, int)
{
    for (uint8_t& owned : m.weaponowned)
        owned = Byte();
    // The limits and amounts alternate on the wire, so they cannot be read as two whole arrays.
    // With 9 weapon bytes, 4 pairs of shorts and 5 bytes the fields take 30 bytes.
    for (int i = 0; i < TcPlayerInventory::ammotypes; ++i)
    {
        m.maxammo[i] = Short();
        m.ammo[i] = Short();
    }
    m.health = Byte();
    m.armorpoints = Byte();
    m.armortype = Byte();
    m.readyweapon = Byte();
    m.backpack = Byte();
}

void ReadFields(TcPlayerMove& m, int)
{
    m.player = Byte();
    Triple(m.x, m.y, m.z);
    m.angle = Angle();
    m.frame = Byte();
    Triple(m.momx, m.momy, m.momz);
}

void ReadFields(TcOwnPosition& m, int)
{
    m.last_client_tic = Long();
    Triple(m.x, m.y, m.z);
    Triple(m.momx, m.momy, m.momz);
}

void ReadFields(TcPingRequest& m, int)
{
    m.time = static_cast<uint32_t>(Long());
}

void ReadFields(TcPing& m, int)
{
    m.player = Byte();
    m.ping = Long();
}

// Whether the missile tail follows can only be told from the type's default flags.
void ReadFields(TcSpawnActor& m, int)
{
    Triple(m.x, m.y, m.z);
    m.angle = Angle();
    m.actortype = Short();
    m.netid = Netid();
    m.rndindex = Byte();
    m.state = Short();
    // Stops before a cut-off actortype is tested, as that could raise an error and have the
    // message reported as malformed instead of truncated.
    if (MsgBadRead) return;
    // actortype is signed, so both ends need the test before it indexes mobjinfo. TC_ReadMessage
    // catches the error raised here.
    if (m.actortype < 0 || m.actortype >= NUMMOBJTYPES)
        I_RaiseRecoverable("actor type %d unknown", m.actortype);
    // Nothing on the wire announces the 20 bytes of the tail, so mobjinfo must agree with the
    // server's. Otherwise the next message would be read from the wrong place.
    m.missile = (mobjinfo[m.actortype].flags & MF_MISSILE) != 0;
    if (!m.missile) return;
    m.target_netid = Netid();
    m.missile_netid = Netid();
    m.missile_angle = Angle();
    Triple(m.momx, m.momy, m.momz);
}

void ReadFields(TcPlayerLeft& m, int)
{
    m.player = Byte();
}

void ReadFields(TcLoadMap& m, int)
{
    m.mapname = String();
}

void ReadFields(TcYourPlayer& m, int)
{
    m.player = Byte();
    m.connect_digest = String();
}

void ReadFields(TcActorMomentum& m, int)
{
    m.netid = Netid();
    m.angle = Angle();
    Triple(m.momx, m.momy, m.momz);
}

void ReadFields(TcMissileExplode& m, int)
{
    m.netid = Netid();
}

void ReadFields(TcRemoveActor& m, int)
{
    m.netid = Netid();
}

void ReadFields(TcPlayerInfo& m, int)
{
    m.player = Byte();
    m.netname = String();
    m.team = Byte();
    m.gender = Long();
    m.color = Long();
    m.skin = String();
    m.seconds = Short();
}

void ReadFields(TcActorPosition& m, int)
{
    m.netid = Netid();
    m.rndindex = Byte();
    Triple(m.x, m.y, m.z);
}

void ReadFields(TcSpawnPlayer& m, int)
{
    m.player = Byte();
    m.netid = Netid();
    m.angle = Angle();
    Triple(m.x, m.y, m.z);
}

void ReadFields(TcPlayerDamage& m, int)
{
    m.player = Byte();
    m.armorpoints = Byte();
    m.health = Short();
}

void ReadFields(TcKillActor& m, int)
{
    m.source_netid = Netid();
    m.target_netid = Netid();
    m.inflictor_netid = Netid();
    m.health = Short();
    m.mod = Long();
}

void ReadFields(TcSectorHeights& m, int version)
{
    m.sector = Short();
    m.floorheight = Short();
    m.ceilingheight = Short();
    // Version 62 reads three shorts and stops; version 63 reads five.
    m.textures = version >= VERSION_SECTOR_TEXTURES;
    if (!m.textures) return;
    m.floorpic = Short();
    m.ceilingpic = Short();
}

void ReadFields(TcPrint& m, int)
{
    m.level = Byte();
    m.text = String();
}

void ReadFields(TcActorFlags& m, int)
{
    m.netid = Netid();
    m.flags = Long();
}

void ReadFields(TcPlayerScore& m, int)
{
    m.player = Byte();
    m.score = Short();
    m.deathcount = Short();
    m.points = Short();
}

void ReadFields(TcTeamScores& m, int)
{
    for (int16_t& score : m.scores)
        score = Short();
}

void ReadFields(TcLineTrigger& m, int)
{
    m.line = Long();
    m.netid = Netid();
    m.side = Byte();
    m.kind = Byte();
}

void ReadFields(TcMovingSector& m, int)
{
    m.sector = Short();
    m.floorheight = Long();
    m.ceilingheight = Long();
    m.platstatus = Byte();
    m.platcount = Long();
}

// Shared by the actor and point sounds, whose messages both end in these four bytes.
void ReadSound(uint8_t& channel, uint8_t& sound, uint8_t& attenuation, uint8_t& volume)
{
    channel = Byte();
    sound = Byte();
    attenuation = Byte();
    volume = Byte();
}

void ReadFields(TcActorSound& m, int)
{
    m.netid = Netid();
    m.x = Long();
    m.y = Long();
    ReadSound(m.channel, m.sound, m.attenuation, m.volume);
}

void ReadFields(TcReconnect&, int) {}

void ReadFields(TcExitLevel&, int) {}

void ReadFields(TcCorpse& m, int version)
{
    m.netid = Netid();
    m.frame = Byte();
    m.hastics = version >= VERSION_CORPSE_TICS;
    if (m.hastics) m.tics = Byte();
}

void ReadFields(TcResend& m, int)
{
    m.sequence = Long();
    // Unsigned, so that a length above 32767 does not turn negative: -25536 stands for 40000.
    const uint16_t size = static_cast<uint16_t>(MSG_ReadShort());
    if (!MsgBadRead) m.bytes = Chunk(size);
}

void ReadFields(TcPointSound& m, int)
{
    m.x = Long();
    m.y = Long();
    ReadSound(m.channel, m.sound, m.attenuation, m.volume);
}

void ReadFields(TcForceTeam& m, int)
{
    m.team = Short();
}

void ReadFields(TcSwitchState& m, int)
{
    m.line = Long();
    m.state = Byte();
    m.where = Byte();
    m.timer = Long();
}

void ReadFields(TcCTF& m, int)
{
    m.event = Byte();
    // Event 0 alternates flag state and carrier for each team, 6 bytes after the event.
    if (m.event == 0)
    {
        for (int team = 0; team < TC_TEAMS; ++team)
        {
            m.flagstate[team] = Byte();
            m.carrier[team] = Byte();
        }
        return;
    }
    // Event 1 and those above 5 consist of the event byte alone here, and the remaining fields
    // keep their zeros.
    if (m.event < 2 || m.event > 5) return;
    m.team = Byte();
    m.player = Byte();
    m.points = Long();
    for (int32_t& score : m.teamscore)
        score = Long();
}

void ReadFields(TcServerSettings& m, int)
{
    m.ctf = Byte();
    m.maxplayers = Short();
    m.sv_cheats = Byte();
    m.deathmatch = Byte();
    m.fraglimit = Short();
    m.timelimit = Short();
    m.skill = Short();
    m.weaponstay = Byte();
    m.nomonsters = Byte();
    m.monstersrespawn = Byte();
    m.itemsrespawn = Byte();
    m.fastmonsters = Byte();
    m.allowexit = Byte();
    m.fragexitswitch = Byte();
    m.allowjump = Byte();
    m.freelook = Byte();
    m.infiniteammo = Byte();
    // Must be read although it is unused, or scorelimit would start one byte early.
    m.unused = Byte();
    m.scorelimit = Short();
    m.friendlyfire = Byte();
    m.teamplay = Byte();
}

void ReadFields(TcActorTarget& m, int)
{
    m.netid = Netid();
    m.target_netid = Netid();
}

void ReadFields(TcActorDamage& m, int)
{
    m.netid = Netid();
    m.health = Short();
    m.random = Byte();
}

void ReadFields(TcFileSize& m, int)
{
    m.size = Long();
}

void ReadFields(TcFileChunk& m, int)
{
    m.offset = Long();
    const uint16_t length = static_cast<uint16_t>(MSG_ReadShort());
    if (MsgBadRead) return;
    // A length of 1024 passes and 1025 raises, before any byte of the chunk is copied.
    if (length > TcFileChunk::max_length)
        I_RaiseRecoverable("chunk of %u bytes is longer than %u", unsigned(length),
                           unsigned(TcFileChunk::max_length));
    m.bytes = Chunk(length);
}

using Reader = TcServerMessage (*)(int version);

// AddReader sets both members together, so a slot has either both or neither. Null marks a type
// number that no structure claims.
struct ReaderEntry
{
    const char* name = nullptr;
    Reader read = nullptr;
};

// Gives every reader the same signature, so that one table can hold them all. The structure starts
// from its defaults, which remain in the fields its reader skips.
template <typename T> TcServerMessage ReadAs(int version)
{
    T message;
    ReadFields(message, version);
    return message;
}

using ReaderTable = std::array<ReaderEntry, 256>;

// Throwing here stops the compilation: two structures must never claim one type number.
template <typename T> constexpr void AddReader(ReaderTable& table)
{
    if (table[T::type].name != nullptr) throw "two messages share a type number";
    // T::type is a uint8_t, so the index always fits the 256 entries.
    table[T::type] = {T::name, &ReadAs<T>};
}

// Walks the alternatives of TcServerMessage, so a structure is registered by adding it to that
// variant and giving it a ReadFields overload.
template <size_t... I> constexpr ReaderTable BuildReaders(std::index_sequence<I...>)
{
    ReaderTable table{};
    (AddReader<std::variant_alternative_t<I, TcServerMessage>>(table), ...);
    return table;
}

constexpr ReaderTable Readers =
    BuildReaders(std::make_index_sequence<std::variant_size_v<TcServerMessage>>{});

// Builds texts such as "truncated svc_ping at offset 12".
std::string Describe(const char* what, const char* name, uint32_t offset)
{
    return std::string(what) + " " + name + " at offset " + std::to_string(offset);
}
} // namespace

const char* TC_MessageName(int type)
{
    // Takes any int: -1 and 256 are turned away here, while an unclaimed number such as 3 finds an
    // entry whose name is null.
    if (type < 0 || type >= int(Readers.size())) return nullptr;
    return Readers[type].name;
}

bool TC_ReadMessage(int version, TcServerMessage& message, std::string& error)
{
    // Taken before the type byte, so errors give the offset where the message begins and not where
    // reading stopped.
    const uint32_t start = MsgReadCount;
    // Cleared first, as a flag left over from an earlier read would make this message look
    // truncated.
    MsgBadRead = false;
    const int type = MSG_ReadByte();
    if (MsgBadRead)
    {
        error = "no message at offset " + std::to_string(start);
        return false;
    }
    const ReaderEntry& entry = Readers[type];
    if (entry.read == nullptr)
    {
        error =
            "unknown message type " + std::to_string(type) + " at offset " + std::to_string(start);
        return false;
    }
    try
    {
        // An error raised by the reader leaves the caller's message as it was, but a truncated one
        // has already replaced it with partly read fields. Use message only when the result is
        // true.
        message = entry.read(version);
    }
    catch (const CRecoverableError& malformed)
    {
        error = Describe("malformed", entry.name, start) + ": " + malformed.GetMessage();
        return false;
    }
    if (MsgBadRead)
    {
        error = Describe("truncated", entry.name, start);
        return false;
    }
    return true;
}

TcReadResult TC_ReadMessages(int version)
{
    TcReadResult result;
    // Each pass consumes at least the type byte, so the loop ends. It cannot skip a bad message,
    // because the stream holds no message lengths to find the next one by.
    while (MSG_BytesLeft() > 0)
    {
        TcServerMessage message;
        if (!TC_ReadMessage(version, message, result.error)) break;
        result.messages.push_back(std::move(message));
    }
    return result;
}
