// Lighting effects: the thinkers that flicker, flash, strobe, glow and fade a sector's light,
// the instant light changes of line specials, and the lights sector specials start.
#include "p_lights.h"

#include <algorithm>
#include <utility>

#include "m_random.h"
#include "p_neighbours.h"
#include "p_setup.h"
#include "version.h"

// Changes sector light levels, either at once or tic by tic through thinkers. An effect's
// constructor marks its sector through DLighting and fixes the levels to move between, taken from
// arguments or from the sector and its neighbours; RunThink then counts tics and writes the level
// with SetLight. P_SpawnSectorLight starts effects from a sector's special, the EV_ functions from
// a tag. The shared state is the sector's lightlevel and lightingdata: ForEachTaggedFree passes
// over a marked sector, while the instant changes write the level regardless, so a running effect
// may soon overwrite them.
REGISTER_VERSION(p_lights_cpp);

IMPLEMENT_THINKER_CLASS(DLighting, DSectorEffect)
IMPLEMENT_THINKER_CLASS(DFireFlicker, DLighting)
IMPLEMENT_THINKER_CLASS(DFlicker, DLighting)
IMPLEMENT_THINKER_CLASS(DLightFlash, DLighting)
IMPLEMENT_THINKER_CLASS(DStrobe, DLighting)
IMPLEMENT_THINKER_CLASS(DGlow, DLighting)
IMPLEMENT_THINKER_CLASS(DGlow2, DLighting)

namespace
{
constexpr int MAX_LIGHT = 255;
constexpr int FIRE_STEP_TICS = 4;
constexpr int FIRE_FLOOR = 16;
// Both flash times are masks for P_Random, not limits: 64 is a single bit, so a roll gives 0 or
// 64, while 7 gives 0 to 7.
constexpr int32_t FLASH_MAX_TIME = 64;
constexpr int32_t FLASH_MIN_TIME = 7;

int Clamped(int level)
{
    return std::clamp(level, 0, MAX_LIGHT);
}

void SetLight(sector_t* sector, int32_t level)
{
    // Narrows without clamping, so keeping the level in range is up to the caller.
    sector->lightlevel = int16_t(level);
}

int DarkestAround(const sector_t* sector)
{
    return P_FindMinSurroundingLight(sector, sector->lightlevel);
}

// Counts down; true on the tic the count reaches 0.
bool CountedDown(int32_t& count)
{
    // Only an exact 0 fires, so a count has to start at 1 or more; the random counts that end up
    // here add 1 for that reason.
    return --count == 0;
}

template <class Act> void ForEachTagged(int tag, Act act)
{
    P_ForEachTaggedSector(tag, [&](int secnum) { act(&sectors[secnum]); });
}

// For the creators that leave a sector with a light effect alone.
template <class Act> void ForEachTaggedFree(int tag, Act act)
{
    ForEachTagged(tag,
                  [&](sector_t* sector)
                  {
                      // The DLighting constructor fills lightingdata, so triggering the same tag
                      // again does not stack a second effect on the sector.
                      if (sector->lightingdata == nullptr) act(sector);
                  });
}

// The brightest light across the sector's two-sided lines, 0 when it has no neighbour.
int BrightestAround(const sector_t* sector)
{
    int brightest = 0;
    for (int32_t i = 0; i < sector->linecount; ++i)
        if (const sector_t* other = P_NeighbourSector(sector->lines[i], sector))
            brightest = std::max<int>(brightest, other->lightlevel);
    return brightest;
}
} // namespace

DLighting::DLighting(sector_t* sector) : DSectorEffect(sector)
{
    sector->lightingdata = this;
}

DFireFlicker::DFireFlicker(sector_t* sector)
    : DLighting(sector), m_Count(FIRE_STEP_TICS), m_MaxLight(sector->lightlevel),
      m_MinLight(DarkestAround(sector) + FIRE_FLOOR)
{
}

DFireFlicker::DFireFlicker(sector_t* sector, int upper, int lower)
    : DLighting(sector), m_Count(FIRE_STEP_TICS), m_MaxLight(Clamped(upper)),
      m_MinLight(Clamped(lower))
{
}

void DFireFlicker::RunThink()
{
    if (!CountedDown(m_Count)) return;
    const int amount = (P_Random() & 3) * 16;
    // The test uses the current level but the new one is taken from the maximum. With a range of
    // 112 to 160, a roll of 48 at 160 gives 112; once there, rolls of 16, 32 and 48 keep it at 112
    // and only a roll of 0 brings back 160.
    SetLight(m_Sector,
             m_Sector->lightlevel - amount < m_MinLight ? m_MinLight : m_MaxLight - amount);
    m_Count = FIRE_STEP_TICS;
}

DFlicker::DFlicker(sector_t* sector, int upper, int lower)
    : DLighting(sector), m_MaxLight(upper), m_MinLight(lower)
{
    SetLight(sector, upper);
    // A single bit is kept, so the count is 1 or 65.
    m_Count = (P_Random() & 64) + 1;
}

void DFlicker::RunThink()
{
    // Unlike CountedDown, this waits out the whole count and changes the light on the tic after
    // it: a count of 1 means a change on the second tic.
    if (m_Count > 0)
    {
        --m_Count;
        return;
    }
    if (m_Sector->lightlevel == m_MaxLight)
    {
        SetLight(m_Sector, m_MinLight);
        m_Count = (P_Random() & 7) + 1;
    }
    else
    {
        SetLight(m_Sector, m_MaxLight);
        m_Count = (P_Random() & 31) + 1;
    }
}

DLightFlash::DLightFlash(sector_t* sector)
    : DLighting(sector), m_MaxLight(sector->lightlevel), m_MinLight(DarkestAround(sector)),
      m_MaxTime(FLASH_MAX_TIME), m_MinTime(FLASH_MIN_TIME)
{
    m_Count = (P_Random() & m_MaxTime) + 1;
}

DLightFlash::DLightFlash(sector_t* sector, int min, int max)
    : DLighting(sector), m_MaxLight(Clamped(max)), m_MinLight(Clamped(min)),
      m_MaxTime(FLASH_MAX_TIME), m_MinTime(FLASH_MIN_TIME)
{
    m_Count = (P_Random() & m_MaxTime) + 1;
}

void DLightFlash::RunThink()
{
    if (!CountedDown(m_Count)) return;
    // A level other than the maximum counts as dark, so if something else changed the light, the
    // next step returns it to full brightness. Bright spells last 1 or 65 tics, dark ones 1 to 8.
    if (m_Sector->lightlevel == m_MaxLight)
    {
        SetLight(m_Sector, m_MinLight);
        m_Count = (P_Random() & m_MinTime) + 1;
    }
    else
    {
        SetLight(m_Sector, m_MaxLight);
        m_Count = (P_Random() & m_MaxTime) + 1;
    }
}

DStrobe::DStrobe(sector_t* sector, int upper, int lower, int32_t brighttime, int32_t darktime)
    : DLighting(sector), m_Count(1), m_MinLight(Clamped(lower)), m_MaxLight(Clamped(upper)),
      m_DarkTime(darktime), m_BrightTime(brighttime)
{
}

DStrobe::DStrobe(sector_t* sector, int32_t brighttime, int32_t darktime, bool inSync)
    : DLighting(sector), m_MinLight(DarkestAround(sector)), m_MaxLight(sector->lightlevel),
      m_DarkTime(darktime), m_BrightTime(brighttime)
{
    // With no darker neighbour both levels would be equal and the strobe invisible, so it drops to
    // black instead.
    if (m_MinLight == m_MaxLight) m_MinLight = 0;
    // Strobes in sync all begin with a count of 1, so those started together switch together; the
    // others are spread over 1 to 8 tics.
    m_Count = inSync ? 1 : (P_Random() & 7) + 1;
}

void DStrobe::RunThink()
{
    if (!CountedDown(m_Count)) return;
    // A level other than the minimum counts as bright, so a strobe whose sector starts at some
    // other level goes dark first.
    if (m_Sector->lightlevel == m_MinLight)
    {
        SetLight(m_Sector, m_MaxLight);
        m_Count = m_BrightTime;
    }
    else
    {
        SetLight(m_Sector, m_MinLight);
        m_Count = m_DarkTime;
    }
}

DGlow::DGlow(sector_t* sector)
    : DLighting(sector), m_MinLight(DarkestAround(sector)), m_MaxLight(sector->lightlevel),
      m_Direction(-1)
{
}

// At a turning point the light stays for the tic.
void DGlow::RunThink()
{
    const int light = m_Sector->lightlevel;
    if (m_Direction < 0)
    {
        // The turn comes before a step that would reach or pass the limit, so the light falls
        // short of the minimum itself, and likewise of the maximum on the way up.
        if (light - GLOWSPEED <= m_MinLight)
            m_Direction = 1;
        else
            SetLight(m_Sector, light - GLOWSPEED);
    }
    else if (light + GLOWSPEED >= m_MaxLight)
        m_Direction = -1;
    else
        SetLight(m_Sector, light + GLOWSPEED);
}

// The time divides the step: a time of 0 would divide by zero.
DGlow2::DGlow2(sector_t* sector, int start, int end, int32_t tics, bool oneshot)
    : DLighting(sector), m_Start(start), m_End(end), m_MaxTics(std::max<int32_t>(tics, 1)),
      m_Tics(-1), m_OneShot(oneshot)
{
}

void DGlow2::RunThink()
{
    // From 200 to 100 in 4 tics the levels run 200, 175, 150, 125, 100. A repeating glow then
    // swaps its ends and resumes at tic 1, giving 125, so the turning level is not shown twice.
    if (m_Tics >= m_MaxTics)
    {
        if (m_OneShot)
        {
            SetLight(m_Sector, m_End);
            Destroy();
            // The thinker is finished once destroyed, so nothing below may run for it.
            return;
        }
        std::swap(m_Start, m_End);
        m_Tics = m_Tics - m_MaxTics + 1;
    }
    else
        ++m_Tics;
    // Multiplying before dividing keeps the ramp: in whole numbers m_Tics / m_MaxTics alone would
    // be 0 until the last tic.
    SetLight(m_Sector, m_Start + (m_End - m_Start) * m_Tics / m_MaxTics);
}

void EV_StartLightFlickering(int tag, int upper, int lower)
{
    ForEachTagged(tag, [&](sector_t* sector) { new DFlicker(sector, upper, lower); });
}

void EV_StartLightStrobing(int tag, int upper, int lower, int32_t brighttime, int32_t darktime)
{
    ForEachTaggedFree(tag, [&](sector_t* sector)
                      { new DStrobe(sector, upper, lower, brighttime, darktime); });
}

void EV_StartLightStrobing(int tag, int32_t brighttime, int32_t darktime)
{
    ForEachTaggedFree(tag,
                      [&](sector_t* sector) { new DStrobe(sector, brighttime, darktime, false); });
}

void EV_StartLightGlowing(int tag, int upper, int lower, int32_t tics)
{
    upper = Clamped(upper);
    lower = Clamped(lower);
    // Sorting the two levels makes the glow start from the brighter one whichever way round they
    // were given.
    ForEachTaggedFree(
        tag, [&](sector_t* sector)
        { new DGlow2(sector, std::max(upper, lower), std::min(upper, lower), tics, false); });
}

void EV_StartLightFading(int tag, int value, int32_t tics)
{
    value = Clamped(value);
    ForEachTaggedFree(tag,
                      [&](sector_t* sector)
                      {
                          // A sector already at the wanted level gets no thinker and so stays free
                          // for other effects.
                          if (sector->lightlevel != value)
                              new DGlow2(sector, sector->lightlevel, value, tics, true);
                      });
}

void EV_TurnTagLightsOff(int tag)
{
    // Sectors are darkened in turn, so one that borders another with the same tag may see that
    // one's new level.
    ForEachTagged(tag, [](sector_t* sector) { SetLight(sector, DarkestAround(sector)); });
}

void EV_LightTurnOn(int tag, int bright)
{
    ForEachTagged(tag,
                  [&](sector_t* sector)
                  {
                      // The first tagged sector's brightest neighbour serves them all.
                      if (bright < 0) bright = BrightestAround(sector);
                      // No lower bound is needed: BrightestAround starts from 0, so bright cannot
                      // be negative by now.
                      SetLight(sector, std::min(bright, MAX_LIGHT));
                  });
}

void EV_LightChange(int tag, int value)
{
    // Clamping loses what goes past the ends, so opposite changes need not cancel out: 240 plus 32
    // stops at 255, and taking 32 off again leaves 223.
    ForEachTagged(tag,
                  [&](sector_t* sector) { SetLight(sector, Clamped(sector->lightlevel + value)); });
}

bool P_SpawnSectorLight(sector_t* sector)
{
    const int number = sector->special & 0xFF;
    switch (number)
    {
    case 65:
        new DLightFlash(sector);
        break;
    case 66:
    case 68:
        new DStrobe(sector, STROBEBRIGHT, FASTDARK, false);
        break;
    case 67:
        new DStrobe(sector, STROBEBRIGHT, SLOWDARK, false);
        break;
    case 72:
        new DGlow(sector);
        break;
    // 76 and 77 have the same timing as 67 and 66, but start in sync.
    case 76:
        new DStrobe(sector, STROBEBRIGHT, SLOWDARK, true);
        break;
    case 77:
        new DStrobe(sector, STROBEBRIGHT, FASTDARK, true);
        break;
    case 81:
        new DFireFlicker(sector);
        break;
    default:
        // Leaves before the special is cleared, so a number that is no light, such as the 75 that
        // P_DamageMobj's code looks for, stays on the sector.
        return false;
    }
    // 68 hurts too: its number stays for the damage.
    if (number != 68) sector->special = int16_t(sector->special & ~0xFF);
    return true;
}
