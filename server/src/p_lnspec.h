// Line specials and their activation: crossing, using and shooting lines that carry a special.
// For now every activation is a placeholder that only reports its calls; key locks are checked.
#pragma once

struct line_t;
class AActor;
struct player_t;

// Placeholders until line specials are built: they run nothing.
void P_CrossSpecialLine(int linenum, int side, AActor* thing);
// True when the use was taken by the line; never, while the placeholder stands.
bool P_UseSpecialLine(AActor* thing, line_t* line, int side);
void P_ShootSpecialLine(AActor* thing, line_t* line);

// Called with every request while the placeholders stand, so callers' requests can be seen.
extern void (*P_CrossSpecialLineObserver)(int linenum, int side, AActor* thing);
extern void (*P_UseSpecialLineObserver)(AActor* thing, line_t* line, int side);
extern void (*P_ShootSpecialLineObserver)(AActor* thing, line_t* line);

// Whether the player holds the key a lock needs: 7 none, 8..13 the red, blue and yellow cards
// and skulls, 100 any key, 101 all six; with bit 0x80 a card or skull of the colour serves, and
// 101 asks for all three colours. Other locks need no key; a missing player opens nothing.
bool P_CheckKeys(const player_t* player, int lock);
