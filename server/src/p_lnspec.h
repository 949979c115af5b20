// Line specials and their activation: crossing, using and shooting lines that carry a special.
// For now crossing is a placeholder that only reports its calls; key locks are checked.
#pragma once

class AActor;
struct player_t;

// Placeholder until line specials are built: runs nothing.
void P_CrossSpecialLine(int linenum, int side, AActor* thing);

// Called with every request while the placeholder stands, so callers' requests can be seen.
extern void (*P_CrossSpecialLineObserver)(int linenum, int side, AActor* thing);

// Whether the player holds the key a lock needs: 7 none, 8..13 the red, blue and yellow cards
// and skulls, 100 any key, 101 all six; with bit 0x80 a card or skull of the colour serves, and
// 101 asks for all three colours. Other locks need no key; a missing player opens nothing.
bool P_CheckKeys(const player_t* player, int lock);
