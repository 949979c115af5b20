// Line specials and their activation: crossing, using and shooting lines that carry a special.
// For now crossing is a placeholder that only reports its calls.
#pragma once

class AActor;

// Placeholder until line specials are built: runs nothing.
void P_CrossSpecialLine(int linenum, int side, AActor* thing);

// Called with every request while the placeholder stands, so callers' requests can be seen.
extern void (*P_CrossSpecialLineObserver)(int linenum, int side, AActor* thing);
