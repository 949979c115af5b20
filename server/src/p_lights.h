// Lighting effects: the thinkers that flicker, flash, strobe, glow and fade a sector's light,
// the instant light changes of line specials, and the lights sector specials start.
#pragma once

#include <cstdint>

#include "dsectoreffect.h"

constexpr int GLOWSPEED = 8; // light units per tic
constexpr int32_t STROBEBRIGHT = 5;
constexpr int32_t FASTDARK = 15;
constexpr int32_t SLOWDARK = 35;

// Constructing one makes it the sector's light effect.
class DLighting : public DSectorEffect
{
    DECLARE_CLASS(DLighting, DSectorEffect)
public:
    explicit DLighting(sector_t* sector);
};

// Fire: steps down from the sector's level by 0..48 every 4 tics, never below the darkest
// neighbour + 16 (or the given lower level).
class DFireFlicker : public DLighting
{
    DECLARE_CLASS(DFireFlicker, DLighting)
public:
    explicit DFireFlicker(sector_t* sector);
    DFireFlicker(sector_t* sector, int upper, int lower);
    void RunThink() override;

    int32_t m_Count;
    int32_t m_MaxLight;
    int32_t m_MinLight;
};

// Random flicker between two levels, short dark and longer bright spells.
class DFlicker : public DLighting
{
    DECLARE_CLASS(DFlicker, DLighting)
public:
    // Lights the sector at upper at once; the levels are taken as given.
    DFlicker(sector_t* sector, int upper, int lower);
    void RunThink() override;

    int32_t m_Count;
    int32_t m_MaxLight;
    int32_t m_MinLight;
};

// Random flashes between the sector's level and the darkest neighbour's.
class DLightFlash : public DLighting
{
    DECLARE_CLASS(DLightFlash, DLighting)
public:
    explicit DLightFlash(sector_t* sector);
    DLightFlash(sector_t* sector, int min, int max);
    void RunThink() override;

    int32_t m_Count;
    int32_t m_MaxLight;
    int32_t m_MinLight;
    int32_t m_MaxTime;
    int32_t m_MinTime;
};

// Bright for a fixed time, dark for another.
class DStrobe : public DLighting
{
    DECLARE_CLASS(DStrobe, DLighting)
public:
    DStrobe(sector_t* sector, int upper, int lower, int32_t brighttime, int32_t darktime);
    // Between the sector's level and the darkest neighbour's, or 0 when that is as bright;
    // strobes out of sync start at a random point of their bright time.
    DStrobe(sector_t* sector, int32_t brighttime, int32_t darktime, bool inSync);
    void RunThink() override;

    int32_t m_Count;
    int32_t m_MinLight;
    int32_t m_MaxLight;
    int32_t m_DarkTime;
    int32_t m_BrightTime;
};

// Breathes between the sector's level and the darkest neighbour's, GLOWSPEED a tic.
class DGlow : public DLighting
{
    DECLARE_CLASS(DGlow, DLighting)
public:
    explicit DGlow(sector_t* sector);
    void RunThink() override;

    int32_t m_MinLight;
    int32_t m_MaxLight;
    int32_t m_Direction; // -1 down, 1 up
};

// A linear glow from start to end over tics and back again, or a one-shot fade that ends at
// end. A time below 1 tic counts as 1.
class DGlow2 : public DLighting
{
    DECLARE_CLASS(DGlow2, DLighting)
public:
    DGlow2(sector_t* sector, int start, int end, int32_t tics, bool oneshot);
    void RunThink() override;

    int32_t m_Start;
    int32_t m_End;
    int32_t m_MaxTics;
    int32_t m_Tics;
    bool m_OneShot;
};

// Light effects on the tagged sectors. Flickering starts on every one; the others skip a sector
// that already has a light effect, and fading also one already at the value.
void EV_StartLightFlickering(int tag, int upper, int lower);
void EV_StartLightStrobing(int tag, int upper, int lower, int32_t brighttime, int32_t darktime);
void EV_StartLightStrobing(int tag, int32_t brighttime, int32_t darktime);
void EV_StartLightGlowing(int tag, int upper, int lower, int32_t tics);
void EV_StartLightFading(int tag, int value, int32_t tics);

// Instant changes of the tagged sectors: each to the darkest of itself and its neighbours; all
// to bright (below 0: the brightest neighbour of the first tagged sector), at most 255; each
// changed by value within 0..255.
void EV_TurnTagLightsOff(int tag);
void EV_LightTurnOn(int tag, int bright);
void EV_LightChange(int tag, int value);

// The light effect a sector special starts at level start; its number is then cleared, keeping
// the flag bits, except for 68, whose damage still applies. False for a special of no light.
bool P_SpawnSectorLight(sector_t* sector);
