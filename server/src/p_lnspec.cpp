// Line specials and their activation: crossing, using and shooting lines that carry a special.
// For now every activation is a placeholder that only reports its calls.
#include "p_lnspec.h"

#include "version.h"

REGISTER_VERSION(p_lnspec_cpp);

void (*P_CrossSpecialLineObserver)(int, int, AActor*) = nullptr;
void (*P_UseSpecialLineObserver)(AActor*, line_t*, int) = nullptr;
void (*P_ShootSpecialLineObserver)(AActor*, line_t*) = nullptr;

// Placeholders: the specials come with their own issue.
void P_CrossSpecialLine(int linenum, int side, AActor* thing)
{
    if (P_CrossSpecialLineObserver != nullptr) P_CrossSpecialLineObserver(linenum, side, thing);
}

bool P_UseSpecialLine(AActor* thing, line_t* line, int side)
{
    if (P_UseSpecialLineObserver != nullptr) P_UseSpecialLineObserver(thing, line, side);
    return false;
}

void P_ShootSpecialLine(AActor* thing, line_t* line)
{
    if (P_ShootSpecialLineObserver != nullptr) P_ShootSpecialLineObserver(thing, line);
}
