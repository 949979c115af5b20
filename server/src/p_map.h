// Collision: whether an actor fits at a position, moves that obey the map's steps, drop-offs
// and walls, sliding along walls, teleport moves, floor friction and crushing sectors.
#pragma once

#include <vector>

#include "c_cvars.h"
#include "m_fixed.h"
#include "r_defs.h"
#include "tables.h"

class AActor;

constexpr fixed_t MAXRADIUS = 32 * FRACUNIT;
// The highest step an actor climbs, and the deepest drop a walker will stand over.
constexpr fixed_t MAXSTEPHEIGHT = 24 * FRACUNIT;

// Off: every floor has the ordinary friction.
extern cvar_t var_friction;

// The actor and position of the last check, and what it found.
extern AActor* tmthing;
extern fixed_t tmx, tmy, tmz;
extern fixed_t tmbbox[BOXCOUNT];
// Highest floor, lowest ceiling and lowest floor touched; the sector of the centre.
extern fixed_t tmfloorz, tmceilingz, tmdropoffz;
extern sector_t* tmsector;
// The line that gave tmceilingz, or null.
extern line_t* ceilingline;
// Set by P_TryMove: the actor would fit vertically, so a floater may rise or sink to it.
extern bool floatok;
// Lines with a special touched by the last check. A check run while it is walked changes it:
// walk it by index against its live size.
extern std::vector<line_t*> spechit;
// The momentum left for a slide along the struck wall.
extern fixed_t tmxmove, tmymove;

bool P_CheckPosition(AActor* thing, fixed_t x, fixed_t y);
// Moves when the actor fits, climbs at most a step and (unless it may) stands over no drop;
// reports the special lines whose side its centre changed.
bool P_TryMove(AActor* thing, fixed_t x, fixed_t y);
// Refits floor and ceiling after a sector moved; false when the actor no longer fits.
bool P_ThingHeightClip(AActor* thing);
// Moves the actor there whatever stands in the way; with telefrag rights, what stands there
// dies, without them the move is refused.
bool P_TeleportMove(AActor* thing, fixed_t x, fixed_t y, fixed_t z, bool telefrag);
// A player's move that hit something: along the wall, else stair-stepped on one axis.
void P_SlideMove(AActor* mo);
// After a floor or ceiling of the sector moved; true when something shootable did not fit.
bool P_ChangeSector(sector_t* sector, bool crunch);
// The friction of the floor under the actor; movefactor (may be null) gets its factor.
int P_GetFriction(const AActor* mo, int* movefactor);
// The movement factor of that floor, sped up on mud; friction (may be null) gets the friction.
int P_GetMoveFactor(const AActor* mo, int* friction);
