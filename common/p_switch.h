// Switches: wall textures that flip when used or shot, the pairs they flip between, and the
// buttons that flip them back.
#pragma once

#include <cstdint>
#include <vector>

#include "dthinker.h"
#include "m_fixed.h"

struct line_t;

// Tics until a button pops back.
constexpr int32_t BUTTONTIME = 35;

// Texture numbers two per active pair, the "off" texture then the "on" one, ending with -1; the
// partner of entry i is entry i ^ 1.
extern std::vector<int32_t> switchlist;
extern int32_t numswitches;

// Rebuilds the list from the "SWITCHES" lump for the game's switch-set level; raises the lump
// lookup's error when the data has none.
void P_InitSwitchList();

// Flips the first switch texture found on the line's front side to its partner, after a use or
// shot whose special succeeded. Without useAgain the line loses its special; with it a button
// flips the texture back after BUTTONTIME tics.
void P_ChangeSwitchTexture(line_t* line, int useAgain);

// The line's button counting down: where its texture is (0 top, 1 middle, 2 bottom) and the
// tics left; false, with both set to 0, when the line has none.
bool P_GetButtonInfo(const line_t* line, int& where, int& timer);

// A repeatable switch's way back: puts the texture it replaced back after its time.
class DActiveButton : public DThinker
{
    DECLARE_CLASS(DActiveButton, DThinker)
public:
    enum EWhere : int32_t
    {
        BUTTON_TOP,
        BUTTON_MIDDLE,
        BUTTON_BOTTOM,
    };

    DActiveButton(line_t* line, EWhere where, int16_t texture, int32_t time, fixed_t x, fixed_t y);
    ~DActiveButton() override;
    void Destroy() override;
    void RunThink() override;

    line_t* m_Line;
    EWhere m_Where;
    int16_t m_Texture; // to put back
    int32_t m_Timer;   // tics left
    fixed_t m_X, m_Y;  // the line's midpoint, where the button sounds
};
