// The messages the server sends to its clients: each writer appends the type byte and the
// fields in wire order, with the sizes the receiving client's protocol version expects.
#include "sv_messages.h"

#include <algorithm>

#include "version.h"

// Serializes server events into a MessageBuffer, one function per message. Each public writer
// first appends its type with MSG_WriteMarker, then its fields at fixed widths; the small helpers
// keep vectors, angles, actor ids and sound settings encoded alike across messages. The messages
// carry no overall length, so a reader must know each layout, and a changed width or order shifts
// whatever follows. The writers keep no state between calls and report no lack of room; their
// output goes only to the buffer the caller passes in. Two layouts also depend on the receiver's
// version, which the caller supplies.
REGISTER_VERSION(sv_messages_cpp);

// The inventory message sends no counts, so these two numbers are part of its layout: 1 type byte,
// 9 weapon bytes, 4 pairs of shorts and 5 closing bytes make 31. Another weapon or ammo type would
// move the fields behind it.
static_assert(NUMWEAPONS == 9 && NUMAMMO == 4, "the inventory message has room for these");

namespace
{
// Clients know this full-bright frame only under the number 70.
constexpr int FRAME_SENT_AS_70 = 32773;
// The frame travels in a single byte, which cannot hold 32773: its low eight bits are just 5, the
// same as plain frame 5.
constexpr int FRAME_SUBSTITUTE = 70;
// Versions from these on carry the sector textures and the corpse's state tics.
constexpr int VERSION_SECTOR_TEXTURES = 63;
constexpr int VERSION_CORPSE_TICS = 64;

// Takes 12 bytes and keeps the full fixed-point precision, for positions and momenta alike.
void WriteTriple(MessageBuffer& buffer, fixed_t x, fixed_t y, fixed_t z)
{
    MSG_WriteLong(buffer, x);
    MSG_WriteLong(buffer, y);
    MSG_WriteLong(buffer, z);
}

// The cast only reinterprets the 32 bits, so an angle of 0xC0000000 goes out as a negative long
// and becomes the same angle again when read as unsigned.
void WriteAngle(MessageBuffer& buffer, angle_t angle)
{
    MSG_WriteLong(buffer, static_cast<int32_t>(angle));
}

// Actor ids have 16 bits on the wire, so only ids up to 65535 arrive unchanged; 65541 would be
// indistinguishable from 5.
void WriteNetid(MessageBuffer& buffer, uint32_t netid)
{
    MSG_WriteShort(buffer, static_cast<int>(netid));
}

// The four-byte tail shared by the actor sound and the point sound; a change here alters both
// messages.
void WriteSound(MessageBuffer& buffer, int channel, int sound, int attenuation, int volume)
{
    MSG_WriteByte(buffer, channel);
    MSG_WriteByte(buffer, sound);
    MSG_WriteByte(buffer, attenuation);
    MSG_WriteByte(buffer, volume);
}
} // namespace

void SVC_WriteServerFull(MessageBuffer& buffer)
{
    MSG_WriteMarker(buffer, svc_serverfull);
}

void SVC_WriteDisconnect(MessageBuffer& buffer)
{
    MSG_WriteMarker(buffer, svc_disconnect);
}

// Sends the whole inventory rather than a difference. Weapons take a byte each in array order,
// with no index, so the position alone tells which weapon is meant.
void SVC_WritePlayerInventory(MessageBuffer& buffer, const PlayerInventoryFields& inventory)
{
    MSG_WriteMarker(buffer, svc_playerinventory);
    for (bool owned : inventory.weaponowned)
        MSG_WriteByte(buffer, owned ? 1 : 0);
    // Maximum and current amount are interleaved per ammo type, not sent as two separate arrays,
    // and the maximum comes first.
    for (int i = 0; i < NUMAMMO; ++i)
    {
        MSG_WriteShort(buffer, inventory.maxammo[i]);
        MSG_WriteShort(buffer, inventory.ammo[i]);
    }
    // Health has one byte here but a short in the player damage message, so values outside the
    // byte's range survive only there.
    MSG_WriteByte(buffer, inventory.health);
    MSG_WriteByte(buffer, inventory.armorpoints);
    MSG_WriteByte(buffer, inventory.armortype);
    MSG_WriteByte(buffer, inventory.readyweapon);
    MSG_WriteByte(buffer, inventory.backpack ? 1 : 0);
}

// The sum 1 + 1 + 12 + 4 + 1 + 12 gives the 31 of SVC_PLAYERMOVE_BYTES. Change that constant along
// with the fields, since callers use it to decide whether a move still fits.
void SVC_WritePlayerMove(MessageBuffer& buffer, int player, fixed_t x, fixed_t y, fixed_t z,
                         angle_t angle, int frame, fixed_t momx, fixed_t momy, fixed_t momz)
{
    MSG_WriteMarker(buffer, svc_playermove);
    MSG_WriteByte(buffer, player);
    WriteTriple(buffer, x, y, z);
    WriteAngle(buffer, angle);
    // The substitution happens only on the wire, so the caller passes the actor's real frame.
    MSG_WriteByte(buffer, frame == FRAME_SENT_AS_70 ? FRAME_SUBSTITUTE : frame);
    WriteTriple(buffer, momx, momy, momz);
}

// Takes 1 + 4 + 12 + 12 = 29 bytes, which SVC_OWNPOSITION_BYTES must match. There is no player
// number, as the position is the receiver's own.
void SVC_WriteOwnPosition(MessageBuffer& buffer, int32_t last_client_tic, fixed_t x, fixed_t y,
                          fixed_t z, fixed_t momx, fixed_t momy, fixed_t momz)
{
    MSG_WriteMarker(buffer, svc_ownposition);
    MSG_WriteLong(buffer, last_client_tic);
    WriteTriple(buffer, x, y, z);
    WriteTriple(buffer, momx, momy, momz);
}

void SVC_WritePingRequest(MessageBuffer& buffer, uint32_t milliTime)
{
    MSG_WriteMarker(buffer, svc_pingrequest);
    MSG_WriteLong(buffer, static_cast<int32_t>(milliTime));
}

void SVC_WritePing(MessageBuffer& buffer, int player, int32_t ping)
{
    MSG_WriteMarker(buffer, svc_ping);
    MSG_WriteByte(buffer, player);
    MSG_WriteLong(buffer, ping);
}

// Takes 24 bytes for an ordinary actor and 44 for a missile. The missile flag itself is not sent,
// so the receiver has to tell from what it knows of the actor whether the tail follows.
void SVC_WriteSpawnActor(MessageBuffer& buffer, const SpawnActorFields& actor)
{
    MSG_WriteMarker(buffer, svc_spawnactor);
    WriteTriple(buffer, actor.x, actor.y, actor.z);
    WriteAngle(buffer, actor.angle);
    MSG_WriteShort(buffer, actor.type);
    WriteNetid(buffer, actor.netid);
    MSG_WriteByte(buffer, actor.rndindex);
    MSG_WriteShort(buffer, actor.state);
    if (!actor.missile) return;
    WriteNetid(buffer, actor.target_netid);
    // The id and angle are repeated although they were sent above; from here on the tail has the
    // same field layout as an actor momentum message without its type byte.
    WriteNetid(buffer, actor.netid);
    WriteAngle(buffer, actor.angle);
    WriteTriple(buffer, actor.momx, actor.momy, actor.momz);
}

void SVC_WritePlayerLeft(MessageBuffer& buffer, int player)
{
    MSG_WriteMarker(buffer, svc_playerleft);
    MSG_WriteByte(buffer, player);
}

void SVC_WriteLoadMap(MessageBuffer& buffer, const char* mapname)
{
    MSG_WriteMarker(buffer, svc_loadmap);
    MSG_WriteString(buffer, mapname);
}

void SVC_WriteYourPlayer(MessageBuffer& buffer, int player, const char* connect_digest)
{
    MSG_WriteMarker(buffer, svc_yourplayer);
    MSG_WriteByte(buffer, player);
    MSG_WriteString(buffer, connect_digest);
}

// Takes 1 + 2 + 4 + 12 = 19 bytes, the value of SVC_ACTORMOMENTUM_BYTES.
void SVC_WriteActorMomentum(MessageBuffer& buffer, uint32_t netid, angle_t angle, fixed_t momx,
                            fixed_t momy, fixed_t momz)
{
    MSG_WriteMarker(buffer, svc_actormomentum);
    WriteNetid(buffer, netid);
    WriteAngle(buffer, angle);
    WriteTriple(buffer, momx, momy, momz);
}

void SVC_WriteMissileExplode(MessageBuffer& buffer, uint32_t netid)
{
    MSG_WriteMarker(buffer, svc_missileexplode);
    WriteNetid(buffer, netid);
}

void SVC_WriteRemoveActor(MessageBuffer& buffer, uint32_t netid)
{
    MSG_WriteMarker(buffer, svc_removeactor);
    WriteNetid(buffer, netid);
}

void SVC_WritePlayerInfo(MessageBuffer& buffer, int player, const char* netname, int team,
                         int32_t gender, int32_t color, const char* skin, int seconds)
{
    MSG_WriteMarker(buffer, svc_playerinfo);
    MSG_WriteByte(buffer, player);
    MSG_WriteString(buffer, netname);
    MSG_WriteByte(buffer, team);
    MSG_WriteLong(buffer, gender);
    MSG_WriteLong(buffer, color);
    MSG_WriteString(buffer, skin);
    MSG_WriteShort(buffer, seconds);
}

// Takes 1 + 2 + 1 + 12 = 16 bytes, the value of SVC_ACTORPOSITION_BYTES.
void SVC_WriteActorPosition(MessageBuffer& buffer, uint32_t netid, int rndindex, fixed_t x,
                            fixed_t y, fixed_t z)
{
    MSG_WriteMarker(buffer, svc_actorposition);
    WriteNetid(buffer, netid);
    MSG_WriteByte(buffer, rndindex);
    WriteTriple(buffer, x, y, z);
}

void SVC_WriteSpawnPlayer(MessageBuffer& buffer, int player, uint32_t netid, angle_t angle,
                          fixed_t x, fixed_t y, fixed_t z)
{
    MSG_WriteMarker(buffer, svc_spawnplayer);
    MSG_WriteByte(buffer, player);
    WriteNetid(buffer, netid);
    WriteAngle(buffer, angle);
    WriteTriple(buffer, x, y, z);
}

// Armor comes before health, the reverse of the inventory message.
void SVC_WritePlayerDamage(MessageBuffer& buffer, int player, int armorpoints, int health)
{
    MSG_WriteMarker(buffer, svc_playerdamage);
    MSG_WriteByte(buffer, player);
    MSG_WriteByte(buffer, armorpoints);
    MSG_WriteShort(buffer, health);
}

// The three ids look alike on the wire, so only their order, source, target, inflictor, tells them
// apart.
void SVC_WriteKillActor(MessageBuffer& buffer, uint32_t source_netid, uint32_t target_netid,
                        uint32_t inflictor_netid, int health, int32_t mod)
{
    MSG_WriteMarker(buffer, svc_killactor);
    WriteNetid(buffer, source_netid);
    WriteNetid(buffer, target_netid);
    WriteNetid(buffer, inflictor_netid);
    MSG_WriteShort(buffer, health);
    MSG_WriteLong(buffer, mod);
}

void SVC_WriteSectorHeights(MessageBuffer& buffer, int version, int sector, fixed_t floorheight,
                            fixed_t ceilingheight, int floorpic, int ceilingpic)
{
    MSG_WriteMarker(buffer, svc_sectorheights);
    MSG_WriteShort(buffer, sector);
    // The shift drops the fraction by rounding down: 8.5 units go out as 8 and -1.5 as -2. Where
    // the fraction matters, the moving sector message sends the full value.
    MSG_WriteShort(buffer, floorheight >> FRACBITS);
    MSG_WriteShort(buffer, ceilingheight >> FRACBITS);
    // The message ends here at 7 bytes for version 62 and has 11 from version 63. An older client
    // would take the extra shorts for the start of the next message.
    if (version < VERSION_SECTOR_TEXTURES) return;
    MSG_WriteShort(buffer, floorpic);
    MSG_WriteShort(buffer, ceilingpic);
}

void SVC_WritePrint(MessageBuffer& buffer, int level, const char* text)
{
    MSG_WriteMarker(buffer, svc_print);
    MSG_WriteByte(buffer, level);
    MSG_WriteString(buffer, text);
}

void SVC_WriteActorFlags(MessageBuffer& buffer, uint32_t netid, int32_t flags)
{
    MSG_WriteMarker(buffer, svc_actorflags);
    WriteNetid(buffer, netid);
    MSG_WriteLong(buffer, flags);
}

void SVC_WritePlayerScore(MessageBuffer& buffer, int player, int score, int deathcount, int points)
{
    MSG_WriteMarker(buffer, svc_playerscore);
    MSG_WriteByte(buffer, player);
    MSG_WriteShort(buffer, score);
    MSG_WriteShort(buffer, deathcount);
    MSG_WriteShort(buffer, points);
}

// Scores are shorts here but longs in the CTF event message, so the two layouts cannot share a
// reader.
void SVC_WriteTeamScores(MessageBuffer& buffer, const int32_t (&scores)[CTF_TEAMS])
{
    MSG_WriteMarker(buffer, svc_teamscores);
    for (int32_t score : scores)
        MSG_WriteShort(buffer, score);
}

void SVC_WriteLineTrigger(MessageBuffer& buffer, int32_t line, uint32_t netid, int side,
                          svc_linetrigger_kind kind)
{
    MSG_WriteMarker(buffer, svc_linetrigger);
    MSG_WriteLong(buffer, line);
    WriteNetid(buffer, netid);
    MSG_WriteByte(buffer, side);
    MSG_WriteByte(buffer, kind);
}

// Takes 1 + 2 + 4 + 4 + 1 + 4 = 16 bytes, the value of SVC_MOVINGSECTOR_BYTES. Platform status and
// count are always written, so the size does not depend on the kind of mover.
void SVC_WriteMovingSector(MessageBuffer& buffer, int sector, fixed_t floorheight,
                           fixed_t ceilingheight, int platstatus, int32_t platcount)
{
    MSG_WriteMarker(buffer, svc_movingsector);
    MSG_WriteShort(buffer, sector);
    MSG_WriteLong(buffer, floorheight);
    MSG_WriteLong(buffer, ceilingheight);
    MSG_WriteByte(buffer, platstatus);
    MSG_WriteLong(buffer, platcount);
}

void SVC_WriteActorSound(MessageBuffer& buffer, uint32_t netid, fixed_t x, fixed_t y, int channel,
                         int sound, int attenuation, int volume)
{
    MSG_WriteMarker(buffer, svc_actorsound);
    WriteNetid(buffer, netid);
    MSG_WriteLong(buffer, x);
    MSG_WriteLong(buffer, y);
    WriteSound(buffer, channel, sound, attenuation, volume);
}

void SVC_WriteReconnect(MessageBuffer& buffer)
{
    MSG_WriteMarker(buffer, svc_reconnect);
}

void SVC_WriteExitLevel(MessageBuffer& buffer)
{
    MSG_WriteMarker(buffer, svc_exitlevel);
}

void SVC_WriteCorpse(MessageBuffer& buffer, int version, uint32_t netid, int frame, int tics)
{
    MSG_WriteMarker(buffer, svc_corpse);
    WriteNetid(buffer, netid);
    MSG_WriteByte(buffer, frame);
    // Version 63 gets 4 bytes and version 64 gets 5; the test must agree with what the client
    // reads, or it loses its place in the packet.
    if (version >= VERSION_CORPSE_TICS) MSG_WriteByte(buffer, tics);
}

// Wraps already encoded bytes from the store, copying them without interpreting them. The type,
// sequence and size go in first, so after a bad range these 7 bytes may already be in the buffer
// and the caller has to look at its overflow state.
void SVC_WriteResend(MessageBuffer& buffer, int32_t sequence, const MessageBuffer& store,
                     uint32_t offset, uint16_t size)
{
    MSG_WriteMarker(buffer, svc_resend);
    MSG_WriteLong(buffer, sequence);
    MSG_WriteShort(buffer, size);
    MSG_WriteChunk(buffer, store, offset, size);
}

void SVC_WritePointSound(MessageBuffer& buffer, fixed_t x, fixed_t y, int channel, int sound,
                         int attenuation, int volume)
{
    MSG_WriteMarker(buffer, svc_pointsound);
    MSG_WriteLong(buffer, x);
    MSG_WriteLong(buffer, y);
    WriteSound(buffer, channel, sound, attenuation, volume);
}

void SVC_WriteForceTeam(MessageBuffer& buffer, int team)
{
    MSG_WriteMarker(buffer, svc_forceteam);
    MSG_WriteShort(buffer, team);
}

void SVC_WriteSwitchState(MessageBuffer& buffer, int32_t line, int state, int where, int32_t timer)
{
    MSG_WriteMarker(buffer, svc_switchstate);
    MSG_WriteLong(buffer, line);
    MSG_WriteByte(buffer, state);
    MSG_WriteByte(buffer, where);
    MSG_WriteLong(buffer, timer);
}

// The event byte selects one of three layouts: 8 bytes for the full state, 20 for events 2 to 5,
// and 2 for anything else.
void SVC_WriteCTF(MessageBuffer& buffer, const CTFFields& ctf)
{
    MSG_WriteMarker(buffer, svc_ctf);
    MSG_WriteByte(buffer, ctf.event);
    // The full state carries flag states and carriers but no scores; those need a message of their
    // own.
    if (ctf.event == CTF_FULLSTATE)
    {
        for (const CTFFlagFields& flag : ctf.flags)
        {
            MSG_WriteByte(buffer, flag.state);
            MSG_WriteByte(buffer, flag.carrier);
        }
        return;
    }
    // Event 1 lies between the full state and CTF_TAKEN, so it ends here too, with only its number
    // sent.
    if (ctf.event < CTF_TAKEN || ctf.event > CTF_DROPPED) return;
    MSG_WriteByte(buffer, ctf.team);
    MSG_WriteByte(buffer, ctf.player);
    MSG_WriteLong(buffer, ctf.points);
    for (int32_t score : ctf.teamscore)
        MSG_WriteLong(buffer, score);
}

// A fixed 27 bytes with neither names nor a count, so the order of these writes is the format.
// Mind the mix of widths: limits, skill and the player maximum are shorts, the switches bytes.
void SVC_WriteServerSettings(MessageBuffer& buffer, const ServerSettingsFields& settings)
{
    MSG_WriteMarker(buffer, svc_serversettings);
    MSG_WriteByte(buffer, settings.ctf ? 1 : 0);
    MSG_WriteShort(buffer, settings.maxplayers);
    MSG_WriteByte(buffer, settings.sv_cheats);
    MSG_WriteByte(buffer, settings.deathmatch);
    MSG_WriteShort(buffer, settings.fraglimit);
    MSG_WriteShort(buffer, settings.timelimit);
    MSG_WriteShort(buffer, settings.skill);
    MSG_WriteByte(buffer, settings.weaponstay);
    MSG_WriteByte(buffer, settings.nomonsters);
    MSG_WriteByte(buffer, settings.monstersrespawn);
    MSG_WriteByte(buffer, settings.itemsrespawn);
    MSG_WriteByte(buffer, settings.fastmonsters);
    MSG_WriteByte(buffer, settings.allowexit);
    MSG_WriteByte(buffer, settings.fragexitswitch);
    MSG_WriteByte(buffer, settings.allowjump);
    MSG_WriteByte(buffer, settings.freelook);
    MSG_WriteByte(buffer, settings.infiniteammo);
    // This constant byte has no field in ServerSettingsFields, but it holds a place in the layout:
    // without it the score limit and the two fields after it would be read one byte early.
    MSG_WriteByte(buffer, 0);
    MSG_WriteShort(buffer, settings.scorelimit);
    MSG_WriteByte(buffer, settings.friendlyfire);
    MSG_WriteByte(buffer, settings.teamplay);
}

void SVC_WriteActorTarget(MessageBuffer& buffer, uint32_t netid, uint32_t target_netid)
{
    MSG_WriteMarker(buffer, svc_actortarget);
    WriteNetid(buffer, netid);
    WriteNetid(buffer, target_netid);
}

void SVC_WriteActorDamage(MessageBuffer& buffer, uint32_t netid, int health, int random)
{
    MSG_WriteMarker(buffer, svc_actordamage);
    WriteNetid(buffer, netid);
    MSG_WriteShort(buffer, health);
    MSG_WriteByte(buffer, random);
}

void SVC_WriteFileSize(MessageBuffer& buffer, int32_t size)
{
    MSG_WriteMarker(buffer, svc_filesize);
    MSG_WriteLong(buffer, size);
}

// Sends one piece of a file, so the caller repeats the call, advancing offset and bytes by the
// returned count. A file of 2500 bytes goes out as 1024, 1024 and 452.
uint32_t SVC_WriteFileChunk(MessageBuffer& buffer, int32_t offset, const uint8_t* bytes,
                            uint32_t length)
{
    // The clamp also keeps the count well inside the short that announces it. A length of 0 still
    // yields a message, with an empty chunk.
    const uint32_t sent = std::min(length, MAX_FILE_CHUNK);
    MSG_WriteMarker(buffer, svc_filechunk);
    MSG_WriteLong(buffer, offset);
    MSG_WriteShort(buffer, static_cast<int>(sent));
    MSG_WriteChunk(buffer, bytes, sent);
    // This is the clamped length, not proof that the buffer had room; overflow has to be checked
    // on the buffer itself.
    return sent;
}
