// The in-memory map: vertices, sectors, sides, lines, segs, subsectors and BSP nodes as every
// part of the simulation walks them, and the map-thing record things are spawned from.
#pragma once

#include <cstdint>

#include "m_bbox.h"
#include "m_fixed.h"
#include "szp.h"
#include "tables.h"

class AActor;
class DSectorEffect;
struct msecnode_t;

// Line flags: the nine bits read from the map, then the activation bits made by translation.
enum : uint16_t
{
    ML_BLOCKING = 0x0001,
    ML_BLOCKMONSTERS = 0x0002,
    ML_TWOSIDED = 0x0004,
    ML_DONTPEGTOP = 0x0008,
    ML_DONTPEGBOTTOM = 0x0010,
    ML_SECRET = 0x0020,
    ML_SOUNDBLOCK = 0x0040,
    ML_DONTDRAW = 0x0080,
    ML_MAPPED = 0x0100,
    ML_MAPFLAGS = 0x01FF,
    ML_ACT_CROSS = 0x0400,
    ML_ACT_MONSTER = 0x0800,
    ML_ACT_NOPLAYER = 0x1000,
    ML_ACT_USE = 0x2000,
    ML_ACT_IMPACT = 0x4000,
    ML_REPEAT = 0x8000,
};

// Thing flag bits of mapthing2_t.
enum : int16_t
{
    MTF_EASY = 0x0001,
    MTF_NORMAL = 0x0002,
    MTF_HARD = 0x0004,
    MTF_AMBUSH = 0x0008,
    MTF_CLASSES = 0x00E0, // the three class bits, always set by the classic loader
    MTF_SINGLE = 0x0100,
    MTF_COOPERATIVE = 0x0200,
    MTF_DEATHMATCH = 0x0400,
};

enum slopetype_t : int32_t
{
    ST_HORIZONTAL,
    ST_VERTICAL,
    ST_POSITIVE,
    ST_NEGATIVE,
};

struct vertex_t
{
    fixed_t x, y;
};

struct sector_t
{
    fixed_t floorheight, ceilingheight;
    int16_t floorpic, ceilingpic;
    int16_t lightlevel;
    int16_t special; // already translated
    int16_t tag;
    int32_t nexttag, firsttag; // sector-tag hash chains, -1 none

    int32_t soundtraversed;
    szp<AActor> soundtarget;
    fixed_t soundorg[2]; // centre of the bounding box
    int32_t validcount;
    AActor* thinglist; // actors whose centre lies in the sector

    uint32_t sky;
    fixed_t friction;
    int32_t movefactor;
    DSectorEffect* floordata;
    DSectorEffect* ceilingdata;
    DSectorEffect* lightingdata;
    int32_t stairlock;
    int32_t prevsec, nextsec; // stair building, -1 none
    uint8_t moved;            // a mover drove it; replication reads it

    // Kept and replicated for the clients' renderers; the simulation never reads them.
    fixed_t floor_xoffs, floor_yoffs, ceiling_xoffs, ceiling_yoffs;
    fixed_t floor_xscale, floor_yscale, ceiling_xscale, ceiling_yscale;
    angle_t floor_angle, ceiling_angle;
    angle_t base_ceiling_angle, base_floor_angle;
    fixed_t base_ceiling_yoffs, base_floor_yoffs;
    const uint8_t* floorcolormap;
    const uint8_t* ceilingcolormap;
    uint32_t bottommap, midmap, topmap; // transfer-heights colour maps

    sector_t* heightsec; // whose heights this sector shows, null none
    bool alwaysfake;
    uint8_t waterzone; // 0 none, 1 water marked by a map thing, 2 water forced
    // The sectors whose light the floor and the ceiling show, null for their own.
    sector_t* floorlightsec;
    sector_t* ceilinglightsec;
    msecnode_t* touching_thinglist;
    // The sector's own damage: points per hit and means of death.
    int16_t damage, mod;

    int32_t linecount;
    struct line_t** lines;
    float gravity;
};

// Bits of a translated sector special above its number: the damage class, a secret not yet
// found, a floor with its own friction, and pushers acting in the sector.
enum : int16_t
{
    SECTOR_NUMBER_MASK = 0x00FF,
    DAMAGE_MASK = 0x0300,
    SECRET_MASK = 0x0400,
    FRICTION_MASK = 0x0800,
    PUSH_MASK = 0x1000,
};

// A sector's friction and movement factor while nothing changes them.
constexpr fixed_t ORIG_FRICTION = 0xE800;
constexpr int32_t ORIG_FRICTION_FACTOR = 2048;

struct side_t
{
    fixed_t textureoffset, rowoffset;
    int16_t toptexture, bottomtexture, midtexture;
    sector_t* sector;
    int32_t linenum; // -1 until linked; maps may hold more than 32767 lines
    // The owning line's special and first argument; they steer how texture names are read.
    int16_t special, tag;
};

struct line_t
{
    vertex_t* v1;
    vertex_t* v2;
    fixed_t dx, dy;
    uint16_t flags;
    uint8_t special;
    int16_t args[5];
    uint8_t lucency;
    int16_t sidenum[2]; // -1 none
    fixed_t bbox[BOXCOUNT];
    slopetype_t slopetype;
    sector_t* frontsector;
    sector_t* backsector;
    int32_t validcount;
    int16_t lineid;
    int32_t firstid, nextid; // line-identifier hash chains, -1 none
    // Set while the front side shows the partner of the switch texture the map gave it, so a
    // client joining later can be told to flip it too.
    uint8_t switched;
};

struct seg_t
{
    vertex_t* v1;
    vertex_t* v2;
    fixed_t offset;
    angle_t angle;
    side_t* sidedef;
    line_t* linedef;
    sector_t* frontsector;
    sector_t* backsector; // null on one-sided segs
};

struct subsector_t
{
    sector_t* sector;
    uint16_t numlines;
    uint16_t firstline;
};

// Bit of a node child that marks a subsector number.
constexpr uint16_t NF_SUBSECTOR = 0x8000;

struct node_t
{
    fixed_t x, y, dx, dy;      // partition line
    fixed_t bbox[2][BOXCOUNT]; // one box per child
    uint16_t children[2];      // child 0 is the front
};

// A map thing as spawned, and remembered as an actor's spawn point.
struct mapthing2_t
{
    int16_t thingid;
    int16_t x, y, z; // map units
    int16_t angle;   // degrees
    int16_t type;    // editor number
    int16_t flags;
    uint8_t special;
    uint8_t args[5];
};

// One link between an actor and a sector it overlaps, on two lists: the actor's and the
// sector's touching_thinglist.
struct msecnode_t
{
    sector_t* m_sector;
    AActor* m_thing;
    msecnode_t* m_tprev;
    msecnode_t* m_tnext;
    msecnode_t* m_sprev;
    msecnode_t* m_snext;
    bool visited;
};

// 128-unit blocks.
constexpr int MAPBLOCKSHIFT = FRACBITS + 7;
constexpr int MAPBLOCKUNITS = 128;
