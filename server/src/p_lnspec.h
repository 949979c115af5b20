// Line specials and their activation: crossing, using and shooting lines that carry a special.
// For now every activation is a placeholder that only reports its calls.
#pragma once

struct line_t;
class AActor;

// Placeholders until line specials are built: they run nothing.
void P_CrossSpecialLine(int linenum, int side, AActor* thing);
// True when the use was taken by the line; never, while the placeholder stands.
bool P_UseSpecialLine(AActor* thing, line_t* line, int side);
void P_ShootSpecialLine(AActor* thing, line_t* line);

// Called with every request while the placeholders stand, so callers' requests can be seen.
extern void (*P_CrossSpecialLineObserver)(int linenum, int side, AActor* thing);
extern void (*P_UseSpecialLineObserver)(AActor* thing, line_t* line, int side);
extern void (*P_ShootSpecialLineObserver)(AActor* thing, line_t* line);
