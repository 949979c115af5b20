// Pushers: wind over a sector, currents in its water, and point sources that push players away
// or pull them in, started at level start by line specials.
#pragma once

#include <cstdint>

#include "dthinker.h"
#include "m_fixed.h"
#include "szp.h"

class AActor;
struct line_t;

// The actor types of point sources: one pushes players away, the other pulls them in.
constexpr int32_t MT_PUSH = 146, MT_PULL = 147;

class DPusher : public DThinker
{
    DECLARE_CLASS(DPusher, DThinker)
public:
    // p_pull is never made: a point source pushes or pulls by its own type.
    enum EPusher : int32_t
    {
        p_push,
        p_pull,
        p_wind,
        p_current,
    };

    // With a line, the force is the line's length (whole units) in its direction; without,
    // magnitude units toward the byte angle (256 to a circle). A point source falls off to
    // nothing at magnitude << 17 from where the source stood at creation.
    DPusher(EPusher type, const line_t* line, int magnitude, int angle, AActor* source,
            int32_t affectee);
    void RunThink() override;

    EPusher m_Type;
    szp<AActor> m_Source; // point sources only
    int32_t m_Xmag, m_Ymag;
    int32_t m_Magnitude;
    int64_t m_Radius; // fixed point; 64 bits, since a magnitude may reach past 2^14 units
    fixed_t m_X, m_Y;
    int32_t m_Affectee; // sector number

private:
    void PushAroundSource();
    void PushAcrossSector() const;
};

// The level-start pass over the lines: wind, current and point-source specials make their
// pushers; the lines keep their specials. Needs the tag chains and the spawned things.
void P_SpawnPushers();
