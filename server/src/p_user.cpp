// The player think: a player's move command turned into movement, view height and bob, jumps,
// free look, weapon-change and use requests, powers, drowning and the death camera.
#include "p_user.h"

#include <algorithm>
#include <cstdint>

#include "d_player.h"
#include "g_level.h"
#include "i_error.h"
#include "info.h"
#include "p_attack.h"
#include "p_interaction.h"
#include "p_map.h"
#include "p_mobj.h"
#include "p_pspr.h"
#include "p_sectorspec.h"
#include "s_sound.h"
#include "sv_main.h"
#include "version.h"

REGISTER_VERSION(p_user_cpp);

namespace
{
constexpr fixed_t DEAD_VIEWHEIGHT = 6 * FRACUNIT;
constexpr fixed_t CEILING_MARGIN = 4 * FRACUNIT;
constexpr fixed_t JUMP_IMPULSE = 7 * FRACUNIT;
constexpr fixed_t SWIM_UP_SPEED = 4 * FRACUNIT;
constexpr angle_t ANG5 = 0x038E38E3;
// The centre-view request of a move command's pitch.
constexpr int32_t CENTER_VIEW = INT32_MIN;
// The chainsaw pulls its user forward at this speed.
constexpr int16_t SAW_PULL = 0xC800 / 2;
// One bob cycle per 20 tics.
constexpr uint32_t BOB_STEP = FINEANGLES / 20;
// Weapon requests by impulse start at this number.
constexpr int IMPULSE_WEAPON_BASE = 50;
// The last 128 tics of a power blink every 8 tics.
constexpr int POWER_BLINK_TICS = 128;
constexpr int POWER_BLINK_BIT = 8;
constexpr int INVULNERABILITY_COLORMAP = 32;
constexpr int INFRARED_COLORMAP = 1;
// Drowning hurts at level times that are multiples of this.
constexpr int DROWN_PERIOD = 32;
constexpr int TICRATE = 35;

// Means of death and damage flag of drowning.

bool OnGround(const AActor& mo)
{
    return mo.z <= mo.floorz;
}

// Eyes never reach closer to the ceiling than its margin.
fixed_t BelowCeiling(const AActor& mo, fixed_t viewz)
{
    return std::min(viewz, mo.ceilingz - CEILING_MARGIN);
}

void ApplyNoClip(const player_t& player, AActor& mo)
{
    if (player.cheats & CF_NOCLIP)
        mo.flags |= MF_NOCLIP;
    else
        mo.flags &= ~MF_NOCLIP;
}

// The chainsaw's last hit took over the next command.
void ApplySawPull(player_t& player, AActor& mo)
{
    if (!(mo.flags & MF_JUSTATTACKED)) return;
    player.cmd.yaw = 0;
    player.cmd.forwardmove = SAW_PULL;
    player.cmd.sidemove = 0;
    mo.flags &= ~MF_JUSTATTACKED;
}

// Pitch is worked in 64 bits and kept within the limits, so no look a client sends can turn
// the view past straight up or down.
void ApplyFreeLook(const player_t& player, AActor& mo)
{
    if (freelook.value == 0)
    {
        mo.pitch = 0;
        return;
    }
    const int32_t look = static_cast<int32_t>(player.cmd.pitch) * 65536;
    if (look == 0) return;
    if (look == CENTER_VIEW)
    {
        mo.pitch = 0;
        return;
    }
    const int64_t pitch = int64_t(static_cast<int32_t>(mo.pitch)) - look;
    mo.pitch = static_cast<angle_t>(std::clamp<int64_t>(pitch, LOOKUP_LIMIT, LOOKDOWN_LIMIT));
}

void Jump(AActor& mo)
{
    if (mo.waterlevel >= 2)
        mo.momz = SWIM_UP_SPEED;
    else if (allowjump.value != 0 && OnGround(mo) && mo.momz == 0)
    {
        mo.momz += JUMP_IMPULSE;
        S_Sound(&mo, CHAN_BODY, "*jump1", 1, ATTN_NORM);
    }
}

// Jumping, swimming up and walking, unless a teleport froze the player.
void MoveUnlessFrozen(player_t& player, AActor& mo)
{
    if (mo.reactiontime > 0)
    {
        --mo.reactiontime;
        return;
    }
    if ((player.cmd.buttons & BT_JUMP) == BT_JUMP) Jump(mo);
    if (player.cmd.upmove != 0 && mo.waterlevel >= 2) mo.momz = player.cmd.upmove * 256;
    P_MovePlayer(player);
}

void CheckSpecialSector(player_t& player, const AActor& mo)
{
    const sector_t& sector = *mo.subsector->sector;
    if (sector.special != 0 || sector.damage != 0) P_PlayerInSpecialSector(player);
}

// The weapon a button change asks for, with the stronger relative of the fist and shotgun
// chosen where it is owned.
int ButtonWeapon(const player_t& player)
{
    int weapon = (player.cmd.buttons & BT_WEAPONMASK) >> BT_WEAPONSHIFT;
    if (weapon == wp_fist && player.weaponowned[wp_chainsaw] &&
        !(player.readyweapon == wp_chainsaw && player.powers[pw_strength]))
        weapon = wp_chainsaw;
    if (weapon == wp_shotgun && player.weaponowned[wp_supershotgun] &&
        player.readyweapon != wp_supershotgun)
        weapon = wp_supershotgun;
    return weapon;
}

void RequestWeaponChange(player_t& player)
{
    const ticcmd_t& cmd = player.cmd;
    if (!(cmd.buttons & BT_CHANGE) && cmd.impulse < IMPULSE_WEAPON_BASE) return;
    const int weapon =
        cmd.impulse == 0 ? ButtonWeapon(player) : int(cmd.impulse) - IMPULSE_WEAPON_BASE;
    // An impulse below the weapon numbers asks for no weapon at all.
    if (weapon < 0 || weapon >= NUMWEAPONS) return;
    if (player.weaponowned[weapon] && weapon != player.readyweapon) player.pendingweapon = weapon;
}

void RequestUse(player_t& player)
{
    if (!(player.cmd.buttons & BT_USE))
    {
        player.usedown = 0;
        return;
    }
    if (player.usedown) return;
    P_UseLines(&player);
    player.usedown = 1;
}

void CountDown(int32_t& counter)
{
    if (counter != 0) --counter;
}

void CountPowers(player_t& player, AActor& mo)
{
    int32_t* powers = player.powers;
    if (powers[pw_strength] != 0) ++powers[pw_strength];
    CountDown(powers[pw_invulnerability]);
    CountDown(powers[pw_infrared]);
    CountDown(powers[pw_ironfeet]);
    if (powers[pw_invisibility] != 0 && --powers[pw_invisibility] == 0) mo.flags &= ~MF_SHADOW;
    CountDown(player.damagecount);
    CountDown(player.bonuscount);
}

// A power's colormap, blinking through its last tics.
int PowerColormap(int32_t left, int colormap)
{
    return (left > POWER_BLINK_TICS || (left & POWER_BLINK_BIT)) ? colormap : 0;
}

void SetFixedColormap(player_t& player)
{
    if (player.powers[pw_invulnerability] != 0)
        player.fixedcolormap =
            PowerColormap(player.powers[pw_invulnerability], INVULNERABILITY_COLORMAP);
    else if (player.powers[pw_infrared] != 0)
        player.fixedcolormap = PowerColormap(player.powers[pw_infrared], INFRARED_COLORMAP);
    else
        player.fixedcolormap = 0;
}

void Breathe(player_t& player, AActor& mo)
{
    const int32_t time = LevelState.time;
    if (mo.waterlevel < 3 || player.powers[pw_ironfeet] != 0)
    {
        player.air_finished = time + AIR_SUPPLY;
        return;
    }
    if (time < player.air_finished || time % DROWN_PERIOD != 0) return;
    const int damage = 2 + 2 * ((time - player.air_finished) / TICRATE);
    P_DamageMobj(&mo, nullptr, nullptr, damage, MOD_WATER, DMG_NO_ARMOR);
}

// The body may be gone after anything that can change its state.
AActor* Body(const player_t& player)
{
    return player.mo.get();
}

// Everything after the movement; each step that may remove the body ends the think when it did.
void ThinkAfterMove(player_t& player)
{
    AActor* mo = Body(player);
    CheckSpecialSector(player, *mo);
    if (player.cmd.buttons & BT_SPECIAL) player.cmd.buttons = 0;
    RequestWeaponChange(player);
    RequestUse(player);
    P_MovePsprites(player);
    if ((mo = Body(player)) == nullptr) return;
    CountPowers(player, *mo);
    SetFixedColormap(player);
    Breathe(player, *mo);
}

// Turns the dead body toward whoever killed it; true when its angle changed.
bool TurnToAttacker(player_t& player, AActor& mo)
{
    const AActor* attacker = player.attacker.get();
    if (attacker == nullptr || attacker == &mo)
    {
        CountDown(player.damagecount);
        return false;
    }
    const angle_t facing = R_PointToAngle(mo.x, mo.y, attacker->x, attacker->y);
    const angle_t before = mo.angle;
    const int32_t delta = static_cast<int32_t>(facing - mo.angle);
    if (delta > -int32_t(ANG5) && delta < int32_t(ANG5))
    {
        mo.angle = facing;
        CountDown(player.damagecount);
    }
    else if (delta >= 0)
        mo.angle += ANG5;
    else
        mo.angle -= ANG5;
    return mo.angle != before;
}

void SinkDeadEyes(player_t& player)
{
    if (player.viewheight > DEAD_VIEWHEIGHT)
        player.viewheight = std::max(player.viewheight - FRACUNIT, DEAD_VIEWHEIGHT);
    player.deltaviewheight = 0;
}

// The eyes recover from a landing at a growing rate.
void RecoverViewHeight(player_t& player)
{
    player.viewheight += player.deltaviewheight;
    if (player.viewheight > VIEWHEIGHT)
    {
        player.viewheight = VIEWHEIGHT;
        player.deltaviewheight = 0;
    }
    if (player.viewheight < HALF_VIEWHEIGHT)
    {
        player.viewheight = HALF_VIEWHEIGHT;
        if (player.deltaviewheight <= 0) player.deltaviewheight = 1;
    }
    if (player.deltaviewheight != 0)
    {
        player.deltaviewheight += FRACUNIT / 4;
        if (player.deltaviewheight == 0) player.deltaviewheight = 1;
    }
}

// Squares in 64 bits: a body hurled far faster than walking still bobs at the limit.
fixed_t BobOf(const AActor& mo)
{
    const int64_t speed =
        ((int64_t(mo.momx) * mo.momx) >> FRACBITS) + ((int64_t(mo.momy) * mo.momy) >> FRACBITS);
    return static_cast<fixed_t>(std::min<int64_t>(speed >> 2, MAXBOB));
}
} // namespace

void P_PlayerThink(player_t& player)
{
    AActor* mo = Body(player);
    if (mo == nullptr) I_RaiseRecoverable("No player %d start\n", player.number);
    ApplyNoClip(player, *mo);
    ApplySawPull(player, *mo);
    if (player.playerstate == PST_DEAD)
    {
        P_DeathThink(player);
        return;
    }
    ApplyFreeLook(player, *mo);
    MoveUnlessFrozen(player, *mo);
    if (Body(player) == nullptr) return;
    P_CalcHeight(player);
    ThinkAfterMove(player);
}

void P_MovePlayer(player_t& player)
{
    AActor* mo = Body(player);
    const ticcmd_t& cmd = player.cmd;
    if (player.cheats & CF_FROZEN) return;
    if (cmd.forwardmove != 0 || cmd.sidemove != 0)
    {
        const int64_t factor = P_GetMoveFactor(mo, nullptr);
        const fixed_t forward = static_cast<fixed_t>((cmd.forwardmove * factor) >> 8);
        const fixed_t side = static_cast<fixed_t>((cmd.sidemove * factor) >> 8);
        if (OnGround(*mo))
        {
            if (forward != 0) P_ForwardThrust(player, mo->angle, forward);
            if (side != 0) P_SideThrust(player, mo->angle, side);
        }
        if (mo->state == &states[S_PLAY] && !P_SetMobjState(mo, S_PLAY_RUN1)) return;
    }
    if (player.cheats & CF_REVERTPLEASE)
    {
        player.cheats &= ~CF_REVERTPLEASE;
        player.camera = player.mo;
    }
}

void P_ForwardThrust(player_t& player, angle_t angle, fixed_t move)
{
    AActor* mo = Body(player);
    if (mo->waterlevel != 0 && mo->pitch != 0)
    {
        const int pitch = R_PitchToFine(static_cast<int32_t>(mo->pitch));
        fixed_t zpush = FixedMul(move, finesine[pitch]);
        if (mo->waterlevel == 1 && zpush < 0) zpush = 0;
        mo->momz -= zpush;
        move = FixedMul(move, finecosine[pitch]);
    }
    mo->momx += FixedMul(move, finecosine[R_AngleToFine(angle)]);
    mo->momy += FixedMul(move, finesine[R_AngleToFine(angle)]);
}

void P_SideThrust(player_t& player, angle_t angle, fixed_t move)
{
    AActor* mo = Body(player);
    angle -= ANG90;
    mo->momx += FixedMul(move, finecosine[R_AngleToFine(angle)]);
    mo->momy += FixedMul(move, finesine[R_AngleToFine(angle)]);
}

void P_CalcHeight(player_t& player)
{
    const AActor& mo = *Body(player);
    player.bob = BobOf(mo);
    if ((player.cheats & CF_NOMOMENTUM) || !OnGround(mo))
    {
        player.viewz = BelowCeiling(mo, mo.z + VIEWHEIGHT);
        return;
    }
    const uint32_t angle = (BOB_STEP * uint32_t(LevelState.time)) & FINEMASK;
    const fixed_t amplitude = mo.waterlevel < 2 ? player.bob >> 1 : player.bob >> 2;
    const fixed_t bob = FixedMul(amplitude, finesine[angle]);
    if (player.playerstate == PST_LIVE) RecoverViewHeight(player);
    player.viewz = BelowCeiling(mo, mo.z + player.viewheight + bob);
}

void P_DeathThink(player_t& player)
{
    P_MovePsprites(player);
    AActor* mo = Body(player);
    if (mo == nullptr) return;
    SinkDeadEyes(player);
    P_CalcHeight(player);
    if (TurnToAttacker(player, *mo)) SV_SendPlayerPosition(player);
    if (P_IsInGame(player) &&
        ((player.cmd.buttons & BT_USE) || LevelState.time >= player.respawn_time))
        player.playerstate = PST_REBORN;
}
