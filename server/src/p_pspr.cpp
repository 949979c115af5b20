// The player's weapon and muzzle-flash sprites: raising, lowering and firing the weapon in
// hand, running out of ammunition and switching to another.
#include "p_pspr.h"

#include <cstdint>

#include "d_modwerks.h"
#include "d_player.h"
#include "dobject.h"
#include "g_level.h"
#include "info.h"
#include "m_random.h"
#include "p_attack.h"
#include "p_enemy.h"
#include "p_interaction.h"
#include "p_mobj.h"
#include "p_movement.h"
#include "s_sound.h"
#include "sv_cvars.h"
#include "sv_sound.h"
#include "sv_world.h"
#include "tables.h"
#include "version.h"

REGISTER_VERSION(p_pspr_cpp);

fixed_t bulletslope;

namespace
{
// The chaingun's first firing state: each firing frame shows the flash of the same offset.
constexpr int32_t S_CHAIN1 = 52;
// Autoaim looks this far to either side when nothing is straight ahead.
constexpr angle_t AIM_SPREAD = 1u << 26;
// Punches, cuts and spread bullets deviate by the difference of two draws in units of 1 << 18
// of angle; the super shotgun's pellets twice as far, and in slope by units of 1 << 5.
constexpr int SPREAD_SHIFT = 18;
constexpr int PELLET_SPREAD_SHIFT = 19;
constexpr int SLOPE_SPREAD_SHIFT = 5;
constexpr int SHOTGUN_PELLETS = 7;
constexpr int SUPER_SHOTGUN_PELLETS = 20;
constexpr int SUPER_SHOTGUN_SHELLS = 2;
// A target whose direction lies within this of the saw's user pulls him round a step at a time;
// one farther off snaps him to within the smaller angle of it.
constexpr angle_t SAW_TURN_STEP = ANG90 / 20;
constexpr angle_t SAW_SNAP_OFFSET = ANG90 / 21;
// The BFG ball is aimed at any target in reach: no difference from the view is too large.
constexpr int32_t BFG_AIM_DISTANCE = 81920000;
constexpr int BFG_SPRAY_TRACES = 40;
constexpr angle_t BFG_SPRAY_STEP = ANG90 / 40;
constexpr int BFG_SPRAY_DRAWS = 15;
// The muzzle bob's angle advances this far per tic.
constexpr uint32_t BOB_SPEED = 128;

// Nothing beyond the four ammunition types is ever used up or counted.
bool UsesAmmo(int32_t ammo)
{
    return ammo >= 0 && ammo < NUMAMMO;
}

const weaponinfo_t& ReadyWeapon(const player_t& player)
{
    return weaponinfo[player.readyweapon];
}

// The ammunition one firing of the weapon in hand needs.
int ShotCost(const player_t& player)
{
    if (player.readyweapon == wp_bfg) return miscinfo.bfgcells;
    return player.readyweapon == wp_supershotgun ? SUPER_SHOTGUN_SHELLS : 1;
}

void UseAmmo(player_t& player, int count)
{
    const int32_t ammo = ReadyWeapon(player).ammo;
    if (infiniteammo.value == 0 && UsesAmmo(ammo)) player.ammo[ammo] -= count;
}

// The order in which a player out of ammunition falls back on his other weapons; the fist
// comes last.
struct Fallback
{
    int32_t weapon;
    int32_t ammo; // am_noammo: needs none
    int32_t above;
    bool mustOwn;
};
constexpr Fallback FALLBACKS[] = {
    {wp_plasma, am_cell, 0, true},   {wp_supershotgun, am_shell, 2, true},
    {wp_chaingun, am_clip, 0, true}, {wp_shotgun, am_shell, 0, true},
    {wp_pistol, am_clip, 0, false},  {wp_chainsaw, am_noammo, 0, true},
    {wp_missile, am_misl, 0, true},  {wp_bfg, am_cell, 40, true},
};

int32_t FallbackWeapon(const player_t& player)
{
    for (const Fallback& f : FALLBACKS)
    {
        if (f.mustOwn && !player.weaponowned[f.weapon]) continue;
        if (f.ammo == am_noammo || player.ammo[f.ammo] > f.above) return f.weapon;
    }
    return wp_fist;
}

// A random angle offset of the actor's own draws, the left one drawn first.
int RandomSpread(AActor* mo, int shift)
{
    const int first = P_Random(mo->rndindex);
    const int second = P_Random(mo->rndindex);
    return (first - second) * (1 << shift);
}

// -- Actions

void A_Light(player_t& player, int level)
{
    player.extralight = level;
}

void A_WeaponReady(player_t& player, pspdef_t& psp)
{
    AActor* mo = player.mo.get();
    if (mo->state == &states[S_PLAY_ATK1] || mo->state == &states[S_PLAY_ATK2])
    {
        if (!P_SetMobjState(mo, S_PLAY)) return;
    }
    if (player.readyweapon == wp_chainsaw && psp.state == &states[S_SAW])
        SV_Sound(mo, CHAN_WEAPON, "weapons/sawidle", ATTN_NORM);
    if (player.pendingweapon != wp_nochange || player.health <= 0)
    {
        P_SetPsprite(player, ps_weapon, ReadyWeapon(player).downstate);
        return;
    }
    if (player.cmd.buttons & BT_ATTACK)
    {
        // A button held since before the weapon was ready fires the rocket launcher and the
        // BFG only when pressed anew.
        const bool oncePerPress = player.readyweapon == wp_missile || player.readyweapon == wp_bfg;
        if (!player.attackdown || !oncePerPress)
        {
            player.attackdown = 1;
            P_FireWeapon(player);
            return;
        }
    }
    else
    {
        player.attackdown = 0;
    }
    const uint32_t angle = (BOB_SPEED * static_cast<uint32_t>(LevelState.time)) & FINEMASK;
    psp.sx = FRACUNIT + FixedMul(player.bob, finecosine[angle]);
    psp.sy = WEAPONTOP + FixedMul(player.bob, finesine[angle & (FINEANGLES / 2 - 1)]);
}

void A_ReFire(player_t& player)
{
    if ((player.cmd.buttons & BT_ATTACK) && player.pendingweapon == wp_nochange &&
        player.health != 0)
    {
        ++player.refire;
        P_FireWeapon(player);
        return;
    }
    player.refire = 0;
    P_CheckAmmo(player);
}

void A_Lower(player_t& player, pspdef_t& psp)
{
    psp.sy += LOWERSPEED;
    if (psp.sy < WEAPONBOTTOM) return;
    if (player.playerstate == PST_DEAD)
    {
        psp.sy = WEAPONBOTTOM;
        return;
    }
    if (player.health <= 0)
    {
        P_SetPsprite(player, ps_weapon, S_NULL);
        return;
    }
    if (player.pendingweapon != wp_nochange) player.readyweapon = player.pendingweapon;
    P_BringUpWeapon(player);
}

void A_Raise(player_t& player, pspdef_t& psp)
{
    psp.sy -= RAISESPEED;
    if (psp.sy > WEAPONTOP) return;
    psp.sy = WEAPONTOP;
    P_SetPsprite(player, ps_weapon, ReadyWeapon(player).readystate);
}

void A_GunFlash(player_t& player)
{
    if (!P_SetMobjState(player.mo.get(), S_PLAY_ATK2)) return;
    P_SetPsprite(player, ps_flash, ReadyWeapon(player).flashstate);
}

// What every gun does after its sound and before its bullets fly: the firing frame, the
// ammunition and the flash. False when the body is gone.
bool FireGun(player_t& player, int cost, int32_t flashOffset = 0)
{
    if (!P_SetMobjState(player.mo.get(), S_PLAY_ATK2)) return false;
    UseAmmo(player, cost);
    P_SetPsprite(player, ps_flash, ReadyWeapon(player).flashstate + flashOffset);
    return player.mo.get() != nullptr;
}

void SendGunSound(player_t& player, const char* sound)
{
    SV_SoundAvoidPlayer(player, player.mo.get(), CHAN_WEAPON, sound, ATTN_NORM);
}

void A_FirePistol(player_t& player)
{
    SendGunSound(player, "weapons/pistol");
    if (!FireGun(player, 1)) return;
    AActor* mo = player.mo.get();
    P_BulletSlope(mo);
    P_GunShot(mo, player.refire == 0);
}

void A_FireShotgun(player_t& player)
{
    SendGunSound(player, "weapons/shotgf");
    if (!FireGun(player, 1)) return;
    AActor* mo = player.mo.get();
    P_BulletSlope(mo);
    for (int i = 0; i < SHOTGUN_PELLETS; ++i)
        P_GunShot(mo, false);
}

void FireSuperShotgunPellet(AActor* mo)
{
    const int damage = 5 * (P_Random(mo->rndindex) % 3 + 1);
    const angle_t angle = mo->angle + static_cast<angle_t>(RandomSpread(mo, PELLET_SPREAD_SHIFT));
    const fixed_t slope = bulletslope + RandomSpread(mo, SLOPE_SPREAD_SHIFT);
    P_LineAttack(mo, angle, MISSILERANGE, slope, damage);
}

void A_FireShotgun2(player_t& player)
{
    SendGunSound(player, "weapons/sshotf");
    if (!FireGun(player, SUPER_SHOTGUN_SHELLS)) return;
    AActor* mo = player.mo.get();
    P_BulletSlope(mo);
    for (int i = 0; i < SUPER_SHOTGUN_PELLETS; ++i)
        FireSuperShotgunPellet(mo);
}

void A_FireCGun(player_t& player, pspdef_t& psp)
{
    SendGunSound(player, "weapons/chngun");
    const int32_t ammo = ReadyWeapon(player).ammo;
    if (UsesAmmo(ammo) && player.ammo[ammo] == 0) return;
    const int32_t frame = static_cast<int32_t>(psp.state - states) - S_CHAIN1;
    if (!FireGun(player, 1, frame)) return;
    AActor* mo = player.mo.get();
    P_BulletSlope(mo);
    P_GunShot(mo, player.refire == 0);
}

// A melee hit turns the attacker to face what it hit, if that is still there.
AActor* MeleeTarget()
{
    return linetarget != nullptr && !(linetarget->ObjectFlags & OF_Destroyed) ? linetarget
                                                                              : nullptr;
}

void A_Punch(player_t& player)
{
    AActor* mo = player.mo.get();
    int damage = (P_Random(mo->rndindex) % 10 + 1) << 1;
    if (player.powers[pw_strength]) damage *= 10;
    const angle_t angle = mo->angle + static_cast<angle_t>(RandomSpread(mo, SPREAD_SHIFT));
    const fixed_t slope = P_AimLineAttack(mo, angle, MELEERANGE);
    P_LineAttack(mo, angle, MELEERANGE, slope, damage);
    if (const AActor* target = MeleeTarget())
        mo->angle = R_PointToAngle(mo->x, mo->y, target->x, target->y);
}

// The saw drags its user round toward the target, a step at a time when it is nearly ahead.
void TurnToSawTarget(AActor* mo, const AActor* target)
{
    const angle_t direction = R_PointToAngle(mo->x, mo->y, target->x, target->y);
    const angle_t delta = direction - mo->angle;
    if (delta > ANG180)
    {
        if (delta >= angle_t(0) - SAW_TURN_STEP)
            mo->angle -= SAW_TURN_STEP;
        else
            mo->angle = direction + SAW_SNAP_OFFSET;
    }
    else if (delta > SAW_TURN_STEP)
    {
        mo->angle = direction - SAW_SNAP_OFFSET;
    }
    else
    {
        mo->angle += SAW_TURN_STEP;
    }
}

void A_Saw(player_t& player)
{
    AActor* mo = player.mo.get();
    const int damage = 2 * (P_Random(mo->rndindex) % 10 + 1);
    const angle_t angle = mo->angle + static_cast<angle_t>(RandomSpread(mo, SPREAD_SHIFT));
    // One fraction unit longer than a punch, so its puff keeps the spark.
    const fixed_t slope = P_AimLineAttack(mo, angle, MELEERANGE + 1);
    P_LineAttack(mo, angle, MELEERANGE + 1, slope, damage);
    if (linetarget == nullptr)
    {
        SendGunSound(player, "weapons/sawfull");
        return;
    }
    SendGunSound(player, "weapons/sawhit");
    if (const AActor* target = MeleeTarget()) TurnToSawTarget(mo, target);
    mo->flags |= MF_JUSTATTACKED;
}

void A_FireMissile(player_t& player)
{
    UseAmmo(player, 1);
    P_SpawnPlayerMissile(player.mo.get(), MT_ROCKET);
}

void A_FirePlasma(player_t& player)
{
    UseAmmo(player, 1);
    AActor* mo = player.mo.get();
    P_SetPsprite(player, ps_flash, ReadyWeapon(player).flashstate + (P_Random(mo->rndindex) & 1));
    if ((mo = player.mo.get()) != nullptr) P_SpawnPlayerMissile(mo, MT_PLASMA);
}

// The ball goes level, or straight at a target in reach, whatever the player's settings.
void A_FireBFG(player_t& player)
{
    UseAmmo(player, miscinfo.bfgcells);
    AActor* mo = player.mo.get();
    const angle_t pitch = mo->pitch;
    const int32_t aimdist = player.userinfo.aimdist;
    mo->pitch = 0;
    player.userinfo.aimdist = BFG_AIM_DISTANCE;
    P_SpawnPlayerMissile(mo, MT_BFG);
    mo->pitch = pitch;
    player.userinfo.aimdist = aimdist;
}

void A_CloseShotgun2(player_t& player)
{
    SendGunSound(player, "weapons/sshotc");
    A_ReFire(player);
}

// Runs the weapon action of a state; actions of actors do nothing here.
void RunWeaponAction(actionnum_t action, player_t& player, pspdef_t& psp)
{
    switch (action)
    {
    case ACT_Light0:
        return A_Light(player, 0);
    case ACT_Light1:
        return A_Light(player, 1);
    case ACT_Light2:
        return A_Light(player, 2);
    case ACT_WeaponReady:
        return A_WeaponReady(player, psp);
    case ACT_Lower:
        return A_Lower(player, psp);
    case ACT_Raise:
        return A_Raise(player, psp);
    case ACT_Punch:
        return A_Punch(player);
    case ACT_ReFire:
        return A_ReFire(player);
    case ACT_FirePistol:
        return A_FirePistol(player);
    case ACT_FireShotgun:
        return A_FireShotgun(player);
    case ACT_FireShotgun2:
        return A_FireShotgun2(player);
    case ACT_CheckReload:
        P_CheckAmmo(player);
        return;
    case ACT_OpenShotgun2:
        return SendGunSound(player, "weapons/sshoto");
    case ACT_LoadShotgun2:
        return SendGunSound(player, "weapons/sshotl");
    case ACT_CloseShotgun2:
        return A_CloseShotgun2(player);
    case ACT_FireCGun:
        return A_FireCGun(player, psp);
    case ACT_GunFlash:
        return A_GunFlash(player);
    case ACT_FireMissile:
        return A_FireMissile(player);
    case ACT_Saw:
        return A_Saw(player);
    case ACT_FirePlasma:
        return A_FirePlasma(player);
    case ACT_BFGsound:
        return SendGunSound(player, "weapons/bfgf");
    case ACT_FireBFG:
        return A_FireBFG(player);
    default:
        return;
    }
}

// A new state's offsets, in whole units, when it gives any.
void TakeOffsets(pspdef_t& psp, const state_t& st)
{
    if (st.misc1 == 0) return;
    psp.sx = static_cast<fixed_t>(static_cast<uint32_t>(st.misc1) << FRACBITS);
    psp.sy = static_cast<fixed_t>(static_cast<uint32_t>(st.misc2) << FRACBITS);
}

[[maybe_unused]] const bool BFGSprayRegistered = []
{
    mobjactions[ACT_BFGSpray] = A_BFGSpray;
    return true;
}();
} // namespace

void P_SetPsprite(player_t& player, int position, int32_t statenum)
{
    pspdef_t& psp = player.psprites[position];
    StateChainGuard chain;
    do
    {
        if (statenum <= S_NULL || statenum >= NUMSTATES)
        {
            psp.state = nullptr;
            return;
        }
        chain.Enter();
        const state_t& st = states[statenum];
        psp.state = &states[statenum];
        psp.tics = st.tics;
        TakeOffsets(psp, st);
        // A weapon action needs the body; without one the sprite only changes frames.
        if (player.mo.get() != nullptr)
        {
            RunWeaponAction(st.action, player, psp);
            if (psp.state == nullptr) return;
        }
        statenum = psp.state->nextstate;
    } while (psp.tics == 0);
}

void P_BringUpWeapon(player_t& player)
{
    if (player.pendingweapon == wp_nochange) player.pendingweapon = player.readyweapon;
    if (player.pendingweapon == wp_chainsaw)
        S_Sound(player.mo.get(), CHAN_WEAPON, "weapons/sawup", 1, ATTN_NORM);
    const int32_t upstate = weaponinfo[player.pendingweapon].upstate;
    player.pendingweapon = wp_nochange;
    player.psprites[ps_weapon].sy = WEAPONBOTTOM;
    P_SetPsprite(player, ps_weapon, upstate);
}

void P_DropWeapon(player_t& player)
{
    P_SetPsprite(player, ps_weapon, ReadyWeapon(player).downstate);
}

void P_SetupPsprites(player_t& player)
{
    for (pspdef_t& psp : player.psprites)
        psp.state = nullptr;
    player.pendingweapon = player.readyweapon;
    P_BringUpWeapon(player);
}

void P_MovePsprites(player_t& player)
{
    for (int position = 0; position < NUMPSPRITES; ++position)
    {
        pspdef_t& psp = player.psprites[position];
        if (psp.state == nullptr || psp.tics == -1) continue;
        if (--psp.tics == 0) P_SetPsprite(player, position, psp.state->nextstate);
    }
    player.psprites[ps_flash].sx = player.psprites[ps_weapon].sx;
    player.psprites[ps_flash].sy = player.psprites[ps_weapon].sy;
}

bool P_CheckAmmo(player_t& player)
{
    const int32_t ammo = ReadyWeapon(player).ammo;
    if (!UsesAmmo(ammo) || player.ammo[ammo] >= ShotCost(player)) return true;
    player.pendingweapon = FallbackWeapon(player);
    P_SetPsprite(player, ps_weapon, ReadyWeapon(player).downstate);
    return false;
}

void P_FireWeapon(player_t& player)
{
    if (!P_CheckAmmo(player)) return;
    AActor* mo = player.mo.get();
    if (mo == nullptr || !P_SetMobjState(mo, S_PLAY_ATK1)) return;
    P_SetPsprite(player, ps_weapon, ReadyWeapon(player).atkstate);
    if ((mo = player.mo.get()) != nullptr) P_NoiseAlert(mo, mo);
}

void P_BulletSlope(AActor* mo)
{
    const fixed_t pitchslope = R_PitchTangent(static_cast<int32_t>(mo->pitch));
    fixed_t slope = P_AimLineAttack(mo, mo->angle, BULLET_AIM_RANGE);
    if (linetarget == nullptr)
        slope = P_AimLineAttack(mo, mo->angle + AIM_SPREAD, BULLET_AIM_RANGE);
    if (linetarget == nullptr)
        slope = P_AimLineAttack(mo, mo->angle - AIM_SPREAD, BULLET_AIM_RANGE);
    if (linetarget == nullptr)
    {
        bulletslope = pitchslope;
        return;
    }
    bulletslope = slope;
    // A player with free look keeps his own aim unless the target lies within his autoaim
    // distance of the view.
    if (mo->player == nullptr || freelook.value == 0) return;
    const int64_t off = int64_t{slope} - pitchslope;
    if (mo->player->userinfo.aimdist < (off < 0 ? -off : off)) bulletslope = pitchslope;
}

void P_GunShot(AActor* mo, bool accurate)
{
    const int damage = 5 * (P_Random(mo->rndindex) % 3 + 1);
    angle_t angle = mo->angle;
    if (!accurate) angle += static_cast<angle_t>(RandomSpread(mo, SPREAD_SHIFT));
    P_LineAttack(mo, angle, MISSILERANGE, bulletslope, damage);
}

void A_BFGSpray(AActor* ball)
{
    for (int i = 0; i < BFG_SPRAY_TRACES; ++i)
    {
        // Each damage may end the shooter, so it is looked up for every trace.
        AActor* shooter = ball->target.get();
        if (shooter == nullptr) return;
        const angle_t angle = ball->angle - ANG45 + BFG_SPRAY_STEP * static_cast<angle_t>(i);
        P_AimLineAttack(shooter, angle, BULLET_AIM_RANGE);
        AActor* target = linetarget;
        if (target == nullptr) continue;
        SV_SpawnMobj(
            new AActor(target->x, target->y, target->z + (target->height >> 2), MT_EXTRABFG));
        int damage = 0;
        for (int draw = 0; draw < BFG_SPRAY_DRAWS; ++draw)
            damage += (P_Random(ball->rndindex) & 7) + 1;
        P_DamageMobj(target, shooter, shooter, damage, MOD_BFG_SPLASH, 0);
    }
}
