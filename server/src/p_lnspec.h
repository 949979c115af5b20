// Line specials and their activation: crossing, using and shooting lines that carry a special,
// with the rules of who may activate which line how, and the key locks.
#pragma once

struct line_t;
class AActor;
struct player_t;

// An actor's centre went over the line from side (1: from the back). Monsters need the monster
// bit, projectiles never trigger, and teleports and exits only work from the front. Clients are
// told of a crossing that may activate the line, whether or not the special did anything.
void P_CrossSpecialLine(int linenum, int side, AActor* thing);
// True when the use was taken by the line: a use-activated special consumes the use even when
// it fails. Monsters need the monster bit and no secret flag.
bool P_UseSpecialLine(AActor* thing, line_t* line, int side);
// A hitscan attack hit the line; missiles never activate it.
void P_ShootSpecialLine(AActor* thing, line_t* line);

// Called with every activation request, so callers' requests can be seen.
extern void (*P_CrossSpecialLineObserver)(int linenum, int side, AActor* thing);
extern void (*P_UseSpecialLineObserver)(AActor* thing, line_t* line, int side);
extern void (*P_ShootSpecialLineObserver)(AActor* thing, line_t* line);

// Whether the player holds the key a lock needs: 7 none, 8..13 the red, blue and yellow cards
// and skulls, 100 any key, 101 all six; with bit 0x80 a card or skull of the colour serves, and
// 101 asks for all three colours. Other locks need no key; a missing player opens nothing.
bool P_CheckKeys(const player_t* player, int lock);
