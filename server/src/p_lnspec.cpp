// Line specials and their activation: crossing, using and shooting lines that carry a special.
// For now crossing is a placeholder that only reports its calls.
#include "p_lnspec.h"

#include "version.h"

REGISTER_VERSION(p_lnspec_cpp);

void (*P_CrossSpecialLineObserver)(int, int, AActor*) = nullptr;

// Placeholder: the specials come with their own issue.
void P_CrossSpecialLine(int linenum, int side, AActor* thing)
{
    if (P_CrossSpecialLineObserver != nullptr) P_CrossSpecialLineObserver(linenum, side, thing);
}
