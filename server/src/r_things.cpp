// The sprite and skin registries: the frames and rotations the data files hold for every
// sprite name of the state table, and the skins players may choose by name.
#include "r_things.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <strings.h>

#include "c_dispatch.h"
#include "c_output.h"
#include "i_error.h"
#include "p_mobj.h"
#include "p_setup.h"
#include "r_data.h"
#include "version.h"
#include "w_wad.h"
#include "z_zone.h"

REGISTER_VERSION(r_things_cpp);

int32_t numsprites;
std::vector<spritedef_t> sprites;
int32_t numskins;
std::vector<playerskin_t> skins;

namespace
{
constexpr size_t SPRITE_NAME_LENGTH = 4;
constexpr const char* SKIN_LUMP_PREFIX = "S_SKIN";
// The player sprite "PLAY" of the state table.
constexpr int32_t BASE_SKIN_SPRITE = 28;
// Skins beyond the base one get namespaces no lump ever has.
constexpr uint32_t SKIN_NAMESPACE_BASE = 0x80000000;

using LumpName = std::array<char, 9>;

// The names R_InitSprites was given; the skins' sprites follow them.
std::vector<std::string> SpriteNames;

// The frames of the sprite being built and the highest frame given so far.
std::array<spriteframe_t, MAX_SPRITE_FRAMES> WorkFrames;
int MaxFrame;

LumpName NameOfLump(int lump)
{
    LumpName name;
    W_GetLumpName(name.data(), lump);
    return name;
}

int CountSkinLumps()
{
    int count = 0;
    for (int lump = 0; lump < W_NumLumps(); ++lump)
        if (strncmp(NameOfLump(lump).data(), SKIN_LUMP_PREFIX, strlen(SKIN_LUMP_PREFIX)) == 0)
            ++count;
    return count;
}

void SetUnmeasured(spriteframe_t& frame, int rotation, int32_t lump, bool flipped)
{
    frame.lump[rotation] = lump;
    frame.flip[rotation] = flipped;
    frame.width[rotation] = FRAME_NOT_MEASURED;
    frame.topoffset[rotation] = FRAME_NOT_MEASURED;
    frame.offset[rotation] = FRAME_NOT_MEASURED;
}

// A rotation once set is never replaced, so of two lumps for it the first installed wins.
void InstallSpriteLump(int32_t lump, unsigned frame, unsigned rotation, bool flipped)
{
    if (frame >= MAX_SPRITE_FRAMES || rotation > SPRITE_ROTATIONS)
        I_RaiseFatal("R_InstallSpriteLump: Bad frame characters in lump %i", lump);
    MaxFrame = std::max(MaxFrame, int(frame));
    spriteframe_t& target = WorkFrames[frame];
    if (rotation == 0)
    {
        for (int r = SPRITE_ROTATIONS - 1; r >= 0; --r)
            if (target.lump[r] == -1)
            {
                target.rotate = ROTATE_NONE;
                SetUnmeasured(target, r, lump, flipped);
            }
        return;
    }
    if (target.lump[rotation - 1] != -1) return;
    target.rotate = ROTATE_EIGHT;
    SetUnmeasured(target, int(rotation - 1), lump, flipped);
}

void InstallFromLump(int32_t lump, const LumpName& name)
{
    InstallSpriteLump(lump, unsigned(name[4] - 'A'), unsigned(name[5] - '0'), false);
    if (name[6] != '\0')
        InstallSpriteLump(lump, unsigned(name[6] - 'A'), unsigned(name[7] - '0'), true);
}

void RequireAllRotations(const char* name, int frame)
{
    if (WorkFrames[size_t(frame)].rotate != ROTATE_EIGHT) return;
    for (int r = 0; r < SPRITE_ROTATIONS; ++r)
        if (WorkFrames[size_t(frame)].lump[r] == -1)
            I_RaiseFatal("R_InstallSprite: Sprite %s frame %c is missing rotations", name,
                         char('A' + frame));
}

void InstallSprite(const char* name, spritedef_t& sprite)
{
    sprite.numframes = MaxFrame + 1;
    for (int frame = 0; frame < sprite.numframes; ++frame)
        RequireAllRotations(name, frame);
    sprite.spriteframes.assign(WorkFrames.begin(), WorkFrames.begin() + sprite.numframes);
}

// Walking from the last lump to the first lets the lump loaded last win.
void BuildSprite(const char* name, const std::vector<LumpName>& lumpNames, spritedef_t& sprite)
{
    memset(WorkFrames.data(), 0xFF, sizeof WorkFrames);
    MaxFrame = -1;
    for (size_t i = lumpNames.size(); i-- > 0;)
        if (strncmp(lumpNames[i].data(), name, SPRITE_NAME_LENGTH) == 0)
            InstallFromLump(firstspritelump + int32_t(i), lumpNames[i]);
    InstallSprite(name, sprite);
}

void InitSpriteDefs(const char* const* names)
{
    int32_t count = 0;
    while (names[count] != nullptr)
        ++count;
    SpriteNames.assign(names, names + count);
    numsprites = count + numskins - 1;
    sprites.assign(size_t(numsprites), spritedef_t{});

    std::vector<LumpName> lumpNames;
    for (int32_t lump = firstspritelump; lump <= lastspritelump; ++lump)
        lumpNames.push_back(NameOfLump(lump));
    for (int32_t i = 0; i < count; ++i)
        BuildSprite(names[i], lumpNames, sprites[size_t(i)]);
}

// Skin definitions are looked up in namespaces no lump has, so every skin beyond the base
// one stays an empty record: only the base skin has a name, a face and a sprite.
void SetBaseSkin()
{
    playerskin_t& base = skins[0];
    strcpy(base.name, "Base");
    strcpy(base.face, "STF");
    base.sprite = BASE_SKIN_SPRITE;
    base.namespc = 0;
}

// Patch header: width, height, left offset and top offset, 16 bits each.
constexpr int PATCH_HEADER_SIZE = 8;

int16_t HeaderField(const uint8_t* header, int field)
{
    return int16_t(header[2 * field] | header[2 * field + 1] << 8);
}

void CacheLump(int lump)
{
    if (lump >= 0 && lump < W_NumLumps()) W_CacheLumpNum(lump, PU_CACHE);
}

void CacheFlat(int32_t flat)
{
    if (flat >= 0 && flat < numflats) CacheLump(firstflat + flat);
}

void CacheTexture(int32_t texture)
{
    if (texture < 0 || texture >= numtextures) return;
    for (const texpatch_t& patch : textures[size_t(texture)].patches)
        CacheLump(patch.patch);
}

void CacheLevelGraphics()
{
    for (int32_t i = 0; i < numsectors; ++i)
    {
        CacheFlat(sectors[i].floorpic);
        CacheFlat(sectors[i].ceilingpic);
    }
    for (int32_t i = 0; i < numsides; ++i)
    {
        CacheTexture(sides[i].toptexture);
        CacheTexture(sides[i].midtexture);
        CacheTexture(sides[i].bottomtexture);
    }
    CacheTexture(skytexture);
}

std::vector<bool> SpritesInUse()
{
    std::vector<bool> used(size_t(numsprites), false);
    for (DThinker* thinker = DThinker::FirstThinker; thinker != nullptr; thinker = thinker->Next)
    {
        if (!thinker->IsKindOf(&AActor::StaticType)) continue;
        const int32_t sprite = static_cast<AActor*>(thinker)->sprite;
        if (sprite >= 0 && sprite < numsprites) used[size_t(sprite)] = true;
    }
    return used;
}

// A lump too short for its header leaves the rotation unmeasured.
void MeasureRotation(spriteframe_t& frame, int rotation)
{
    const int lump = frame.lump[rotation];
    if (lump < 0 || lump >= W_NumLumps()) return;
    const auto* header = static_cast<const uint8_t*>(W_CacheLumpNum(lump, PU_CACHE));
    if (frame.width[rotation] != FRAME_NOT_MEASURED || W_LumpLength(lump) < PATCH_HEADER_SIZE)
        return;
    frame.width[rotation] = fixed_t(HeaderField(header, 0)) * FRACUNIT;
    frame.offset[rotation] = fixed_t(HeaderField(header, 2)) * FRACUNIT;
    frame.topoffset[rotation] = fixed_t(HeaderField(header, 3)) * FRACUNIT;
}

const char* SpriteName(int32_t sprite)
{
    const auto named = int32_t(SpriteNames.size());
    if (sprite < named) return SpriteNames[size_t(sprite)].c_str();
    return skins[size_t(sprite - named + 1)].name;
}

void CacheSprite(int32_t sprite)
{
    C_DebugPrint("cache sprite %s\n", SpriteName(sprite));
    for (spriteframe_t& frame : sprites[size_t(sprite)].spriteframes)
        for (int rotation = 0; rotation < SPRITE_ROTATIONS; ++rotation)
            MeasureRotation(frame, rotation);
}
} // namespace

void R_InitSprites(const char* const* names)
{
    numskins = CountSkinLumps() + 1;
    skins.assign(size_t(numskins), playerskin_t{});
    for (int32_t i = 1; i < numskins; ++i)
        skins[size_t(i)].namespc = int32_t(SKIN_NAMESPACE_BASE + uint32_t(i));
    InitSpriteDefs(names);
    SetBaseSkin();
}

int32_t R_FindSkin(const char* name)
{
    for (int32_t i = 0; i < numskins; ++i)
        if (strncasecmp(skins[size_t(i)].name, name, sizeof skins[0].name - 1) == 0) return i;
    return 0;
}

const char* R_SkinName(int32_t skin)
{
    if (skin < 0 || skin >= numskins || static_cast<size_t>(skin) >= skins.size()) return "";
    return skins[static_cast<size_t>(skin)].name;
}

BEGIN_COMMAND(skins)
{
    for (int32_t i = 0; i < numskins; ++i)
        C_Print(PRINT_NORMAL, "% 3d %s\n", int(i), skins[size_t(i)].name);
}

void R_PrecacheLevel()
{
    CacheLevelGraphics();
    const std::vector<bool> used = SpritesInUse();
    for (int32_t sprite = 0; sprite < numsprites; ++sprite)
        if (used[size_t(sprite)]) CacheSprite(sprite);
}
