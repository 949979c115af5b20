// Switches: wall textures that flip when used or shot, and the buttons that flip them back.
#include "p_switch.h"

#include "version.h"

REGISTER_VERSION(p_switch_cpp);

// Placeholder until switches are built: no line has a button yet.
bool P_GetButtonInfo(const line_t* /*line*/, int& /*where*/, int& /*timer*/)
{
    return false;
}
