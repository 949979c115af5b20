// The texture, flat and colour-map registries: names from the data files turned into the
// numbers the map structures and the clients use, with the graphics data checked on the way.
#include "r_data.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <strings.h>
#include <unordered_map>

#include "c_output.h"
#include "i_error.h"
#include "p_setup.h"
#include "tables.h"
#include "version.h"
#include "w_wad.h"
#include "z_zone.h"

// Builds the registries that turn texture, flat, sprite and colour-map names into numbers, largely
// by arithmetic on lump positions between marker lumps. Textures take the longest path: the patch
// name list becomes lump numbers, the texture directories become records, and each texture is then
// laid out column by column to decide whether a column can come straight from one patch or needs a
// composite. Faulty textures are reported one by one and counted before the total ends start-up.
// The results sit in globals, so the init functions have to run before the name lookups.
REGISTER_VERSION(r_data_cpp);

int32_t numtextures;
std::vector<texture_t> textures;
std::vector<texturecolumns_t> texturecolumns;
std::vector<fixed_t> textureheight;
std::vector<int32_t> texturetranslation;
int32_t skytexture;

int32_t firstflat;
int32_t lastflat;
int32_t numflats;
std::vector<int32_t> flattranslation;

int32_t firstspritelump;
int32_t lastspritelump;
int32_t numspritelumps;

// Counts block 0, the default map, along with the maps between the markers, so it is at least 1
// after R_InitColormaps, and map n from 1 up lives in lump firstfakecmap + n - 1.
int32_t numfakecmaps;
std::vector<colormapblock_t> realcolormaps;
std::vector<fakecmap_t> fakecmaps;
int32_t firstfakecmap;

namespace
{
constexpr size_t NAME_LENGTH = 8;
constexpr size_t TEXTURE_HEADER_SIZE = 22;
constexpr size_t TEXTURE_PATCH_SIZE = 10;
constexpr size_t PATCH_HEADER_SIZE = 8;
constexpr uint8_t END_OF_COLUMN = 255;
// A post: top delta, length, a pad byte, the data, another pad byte.
constexpr size_t POST_OVERHEAD = 4;

// The name of the colour map now in block 0, upper case.
char DefaultColormap[NAME_LENGTH + 1];

// Copies at most 8 characters, upper-cased, into a terminated 9-byte name.
void CopyUpperName(char (&to)[NAME_LENGTH + 1], const char* from)
{
    // Zeroing all 9 bytes first leaves the name terminated even when all 8 characters are used.
    memset(to, 0, sizeof to);
    for (size_t i = 0; i < NAME_LENGTH && from[i] != '\0'; ++i)
        to[i] = static_cast<char>(toupper(static_cast<unsigned char>(from[i])));
}

// A cached lump's bytes; every read checks that it lies inside the lump.
class LumpBytes
{
public:
    LumpBytes(int lump, int tag)
        : m_Bytes(static_cast<const uint8_t*>(W_CacheLumpNum(lump, tag))),
          m_Size(size_t(W_LumpLength(lump)))
    {
    }

    // Written as a subtraction so that a huge offset plus length cannot wrap round and pass. Byte,
    // Short, Long and At do no check of their own, so a caller has to ask here about the range
    // first.
    bool Holds(uint64_t offset, uint64_t length) const
    {
        return offset <= m_Size && length <= m_Size - offset;
    }
    uint8_t Byte(size_t at) const { return m_Bytes[at]; }
    int16_t Short(size_t at) const
    {
        return static_cast<int16_t>(uint16_t(m_Bytes[at] | m_Bytes[at + 1] << 8));
    }
    int32_t Long(size_t at) const
    {
        return static_cast<int32_t>(uint32_t(m_Bytes[at]) | uint32_t(m_Bytes[at + 1]) << 8 |
                                    uint32_t(m_Bytes[at + 2]) << 16 |
                                    uint32_t(m_Bytes[at + 3]) << 24);
    }
    const uint8_t* At(size_t at) const { return m_Bytes + at; }

private:
    const uint8_t* m_Bytes;
    size_t m_Size;
};

// A lump kept in the cache while it is parsed, purgeable again afterwards.
class HeldLump : public LumpBytes
{
public:
    explicit HeldLump(int lump) : LumpBytes(lump, PU_STATIC) {}
    ~HeldLump() { Z_ChangeTag(const_cast<uint8_t*>(At(0)), PU_CACHE); }
    HeldLump(const HeldLump&) = delete;
    HeldLump& operator=(const HeldLump&) = delete;
};

// ---- Textures ----

// A patch may live among the sprites; -1 when neither namespace has it.
int32_t FindPatchLump(const char* name)
{
    const int lump = W_CheckNumForName(name, NS_GLOBAL);
    return lump != -1 ? lump : W_CheckNumForName(name, NS_SPRITES);
}

std::vector<int32_t> ReadPatchLumps()
{
    const HeldLump names(W_GetNumForName("PNAMES"));
    // A lump too short for its own count is treated as count -1, so it meets the same error as a
    // negative count. The product is taken in 64 bits and cannot overflow.
    const int32_t count = names.Holds(0, 4) ? names.Long(0) : -1;
    if (count < 0 || !names.Holds(4, uint64_t(count) * NAME_LENGTH))
        I_RaiseFatal("R_InitTextures: bad patch name list in PNAMES");
    std::vector<int32_t> lumps(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        char name[NAME_LENGTH + 1] = {};
        memcpy(name, names.At(4 + size_t(i) * NAME_LENGTH), NAME_LENGTH);
        lumps[size_t(i)] = FindPatchLump(name);
    }
    return lumps;
}

[[noreturn]] void BadTextureDirectory()
{
    I_RaiseFatal("R_InitTextures: bad texture directory");
}

int32_t DirectoryCount(const LumpBytes& directory)
{
    const int32_t count = directory.Holds(0, 4) ? directory.Long(0) : -1;
    if (count < 0 || !directory.Holds(4, uint64_t(count) * 4)) BadTextureDirectory();
    return count;
}

// The placement's patch lump, -1 for an index outside PNAMES.
int32_t PlacedPatch(int16_t index, const std::vector<int32_t>& patchLumps)
{
    return index >= 0 && size_t(index) < patchLumps.size() ? patchLumps[size_t(index)] : -1;
}

// A texture record; returns the errors it counts (missing patches, a size that is not
// positive). A record that does not fit its lump ends start-up.
int ReadTexture(const LumpBytes& lump, int32_t offset, const std::vector<int32_t>& patchLumps,
                texture_t& texture)
{
    if (offset < 0 || !lump.Holds(uint64_t(offset), TEXTURE_HEADER_SIZE)) BadTextureDirectory();
    const size_t at = size_t(offset);
    texture.patchcount = lump.Short(at + 20);
    if (texture.patchcount < 0 ||
        !lump.Holds(at + TEXTURE_HEADER_SIZE, uint64_t(texture.patchcount) * TEXTURE_PATCH_SIZE))
        BadTextureDirectory();

    char name[NAME_LENGTH + 1] = {};
    memcpy(name, lump.At(at), NAME_LENGTH);
    CopyUpperName(texture.name, name);
    texture.width = lump.Short(at + 12);
    texture.height = lump.Short(at + 14);

    int errors = 0;
    if (texture.width <= 0 || texture.height <= 0)
    {
        C_Print(PRINT_NORMAL, "R_InitTextures: Texture %s has the size %dx%d\n", texture.name,
                texture.width, texture.height);
        ++errors;
    }
    for (int16_t i = 0; i < texture.patchcount; ++i)
    {
        const size_t entry = at + TEXTURE_HEADER_SIZE + size_t(i) * TEXTURE_PATCH_SIZE;
        const texpatch_t placed = {lump.Short(entry), lump.Short(entry + 2),
                                   PlacedPatch(lump.Short(entry + 4), patchLumps)};
        texture.patches.push_back(placed);
        // Counted and carried on, so one run reports every texture with a missing patch. The -1
        // never reaches CheckedPatch, since R_InitTextures raises the total before building
        // lookups.
        if (placed.patch == -1)
        {
            C_Print(PRINT_NORMAL, "R_InitTextures: Missing patch in texture %s\n", texture.name);
            ++errors;
        }
    }
    return errors;
}

int ReadTextureLump(int lumpNum, const std::vector<int32_t>& patchLumps)
{
    const HeldLump lump(lumpNum);
    const int32_t count = DirectoryCount(lump);
    int errors = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        texture_t texture{};
        errors += ReadTexture(lump, lump.Long(4 + size_t(i) * 4), patchLumps, texture);
        textures.push_back(std::move(texture));
    }
    return errors;
}

// Every index -1, then the chain from texture 0's index through all textures in order.
void LinkTextureNames()
{
    for (texture_t& texture : textures)
        texture.index = -1;
    // Running downwards makes the chain ascend: with three textures it reads 0, 1, 2, then -1.
    // R_CheckTextureNumForName thus finds the lowest number when a name occurs twice.
    for (int32_t i = numtextures - 1; i >= 0; --i)
    {
        textures[size_t(i)].next = textures[0].index;
        textures[0].index = i;
    }
}

// One less than the largest power of two not above the width: 64 gives 63 and 100 also gives 63.
int32_t WidthMask(int32_t width)
{
    int32_t power = 1;
    while (power * 2 <= width)
        power *= 2;
    return power - 1;
}

// Rounds up where WidthMask rounds down: 100 gives 127, and 128 also gives 127.
int32_t HeightMask(int32_t height)
{
    int32_t power = 1;
    while (power < height)
        power *= 2;
    return power - 1;
}

// The header and column offsets of a patch whose every column holds well-formed posts.
struct PatchColumns
{
    int32_t width;
    std::vector<int32_t> columnofs;
};

// Follows the posts from one column's offset to the end byte. A post at 100 with length 20 puts
// the next one at 100 + 4 + 20 = 124. Each step moves at least 4 bytes on, so bad data ends the
// walk at the lump's end instead of looping for ever.
bool ColumnIsWellFormed(const LumpBytes& patch, int32_t offset)
{
    if (offset < 0) return false;
    uint64_t at = uint64_t(offset);
    for (;;)
    {
        if (!patch.Holds(at, 1)) return false;
        if (patch.Byte(size_t(at)) == END_OF_COLUMN) return true;
        if (!patch.Holds(at, 2)) return false;
        // A post running past the end leaves the next read outside the lump.
        at += POST_OVERHEAD + patch.Byte(size_t(at) + 1);
    }
}

std::optional<PatchColumns> ReadPatchColumns(int32_t lump)
{
    const LumpBytes patch(lump, PU_CACHE);
    if (!patch.Holds(0, PATCH_HEADER_SIZE)) return std::nullopt;
    PatchColumns columns = {patch.Short(0), {}};
    if (columns.width <= 0 || !patch.Holds(PATCH_HEADER_SIZE, uint64_t(columns.width) * 4))
        return std::nullopt;
    for (int32_t x = 0; x < columns.width; ++x)
    {
        const int32_t offset = patch.Long(PATCH_HEADER_SIZE + size_t(x) * 4);
        if (!ColumnIsWellFormed(patch, offset)) return std::nullopt;
        columns.columnofs.push_back(offset);
    }
    return columns;
}

// Many textures share a patch: each is read and checked once per rebuild.
using PatchMemo = std::unordered_map<int32_t, std::optional<PatchColumns>>;

// A broken patch is remembered too, as an empty optional, so it is not read again for each
// texture. The returned reference stays valid while later patches are added, as unordered_map does
// not move its elements.
const std::optional<PatchColumns>& CheckedPatch(PatchMemo& memo, int32_t lump)
{
    auto found = memo.find(lump);
    if (found == memo.end()) found = memo.emplace(lump, ReadPatchColumns(lump)).first;
    return found->second;
}

// Lays one placement over the columns it covers; false when its patch is broken.
bool CoverColumns(const texture_t& texture, const texpatch_t& placed, PatchMemo& memo,
                  std::vector<int>& patchesPerColumn, texturecolumns_t& columns)
{
    const std::optional<PatchColumns>& patch = CheckedPatch(memo, placed.patch);
    if (!patch) return false;
    // Clips the patch to the texture. A patch 64 wide at origin -10 on a texture 64 wide covers
    // columns 0 to 53, read from patch columns 10 to 63; one wholly outside covers none and is no
    // error.
    const int64_t first = std::max<int64_t>(0, placed.originx);
    const int64_t end = std::min<int64_t>(texture.width, int64_t(placed.originx) + patch->width);
    for (int64_t x = first; x < end; ++x)
    {
        ++patchesPerColumn[size_t(x)];
        columns.collump[size_t(x)] = placed.patch;
        // The patch's offset points at the column's first post; adding 3 passes the top delta,
        // length and pad byte to reach its pixel data.
        columns.colofs[size_t(x)] = patch->columnofs[size_t(x - placed.originx)] + 3;
    }
    return true;
}

int GenerateLookup(const texture_t& texture, PatchMemo& memo, texturecolumns_t& columns)
{
    const size_t width = size_t(texture.width);
    columns.widthmask = WidthMask(texture.width);
    columns.heightmask = HeightMask(texture.height);
    columns.collump.assign(width, -1);
    columns.colofs.assign(width, 0);
    columns.compositesize = 0;
    std::vector<int> patchesPerColumn(width, 0);

    int errors = 0;
    for (auto placed = texture.patches.rbegin(); placed != texture.patches.rend(); ++placed)
    {
        if (CoverColumns(texture, *placed, memo, patchesPerColumn, columns)) continue;
        char patchName[NAME_LENGTH + 1];
        W_GetLumpName(patchName, placed->patch);
        C_Print(PRINT_NORMAL, "R_GenerateLookup: Bad patch %s in texture %.8s\n", patchName,
                texture.name);
        ++errors;
    }
    // A column under one patch keeps the direct reference set by CoverColumns. One under several
    // gets -1 as its lump and a slot in the composite: at height 128 the third such column starts
    // at 256. One under none is an error.
    for (size_t x = 0; x < width; ++x)
    {
        if (patchesPerColumn[x] == 0)
        {
            C_Print(PRINT_NORMAL,
                    "R_GenerateLookup: Column %d is without a patch in texture %.8s\n", int(x),
                    texture.name);
            ++errors;
        }
        else if (patchesPerColumn[x] > 1)
        {
            columns.collump[x] = -1;
            columns.colofs[x] = columns.compositesize;
            columns.compositesize += texture.height;
        }
    }
    return errors;
}

void GenerateLookups()
{
    PatchMemo memo;
    texturecolumns.assign(textures.size(), texturecolumns_t{});
    int errors = 0;
    for (size_t i = 0; i < textures.size(); ++i)
        errors += GenerateLookup(textures[i], memo, texturecolumns[i]);
    if (errors != 0) I_RaiseFatal("%d errors encountered during texture generation.", errors);
}

// Maps each number to itself, with an extra last entry of 0: a count of 3 gives 0, 1, 2, 0.
std::vector<int32_t> Identity(int32_t count)
{
    std::vector<int32_t> translation(size_t(count) + 1, 0);
    for (int32_t i = 0; i < count; ++i)
        translation[size_t(i)] = i;
    return translation;
}

// ---- Colour maps ----

void RequireFullColormap(int lump, const char* name, bool fatal)
{
    if (W_LumpLength(lump) >= COLORMAP_SIZE) return;
    if (fatal) I_RaiseFatal("R_InitColormaps: %s is shorter than %d bytes", name, COLORMAP_SIZE);
    I_RaiseRecoverable("R_SetDefaultColormap: %s is shorter than %d bytes", name, COLORMAP_SIZE);
}

void CopyColormap(int lump, colormapblock_t& block)
{
    memcpy(block.maps, W_CacheLumpNum(lump, PU_CACHE), COLORMAP_SIZE);
}

void CopyFakeColormaps()
{
    for (int32_t i = 1; i < numfakecmaps; ++i)
    {
        const int lump = firstfakecmap + i - 1;
        // A short lump is passed over, leaving its block as R_InitColormaps created it; the maps
        // after it keep their numbers.
        if (W_LumpLength(lump) >= COLORMAP_SIZE) CopyColormap(lump, realcolormaps[size_t(i)]);
    }
}
} // namespace

void R_Init()
{
    R_InitData();
    R_InitTables();
}

void R_InitData()
{
    R_InitColormaps();
    R_InitTextures();
    R_InitFlats();
    R_InitSpriteLumps();
}

void R_InitTextures()
{
    const std::vector<int32_t> patchLumps = ReadPatchLumps();
    textures.clear();
    texturecolumns.clear();
    int errors = ReadTextureLump(W_GetNumForName("TEXTURE1"), patchLumps);
    const int second = W_CheckNumForName("TEXTURE2");
    if (second != -1) errors += ReadTextureLump(second, patchLumps);
    numtextures = int32_t(textures.size());
    // Stops before the derived tables are built, because those rely on positive sizes and on patch
    // lumps that exist.
    if (errors != 0) I_RaiseFatal("%d errors in R_InitTextures.", errors);

    textureheight.clear();
    for (const texture_t& texture : textures)
        textureheight.push_back(fixed_t(texture.height) << FRACBITS);
    LinkTextureNames();
    GenerateLookups();
    texturetranslation = Identity(numtextures);
}

int32_t R_CheckTextureNumForName(const char* name)
{
    // Any name starting with a dash means no texture and gives 0, which callers must tell apart
    // from -1 for a name that is not found.
    if (name[0] == '-') return 0;
    char wanted[NAME_LENGTH + 1];
    CopyUpperName(wanted, name);
    if (numtextures == 0) return -1;
    for (int32_t i = textures[0].index; i != -1; i = textures[size_t(i)].next)
        if (strncmp(textures[size_t(i)].name, wanted, NAME_LENGTH) == 0) return i;
    return -1;
}

int32_t R_TextureNumForName(const char* name)
{
    const int32_t texture = R_CheckTextureNumForName(name);
    if (texture != -1) return texture;
    char shown[NAME_LENGTH + 1] = {};
    strncpy(shown, name, NAME_LENGTH);
    C_Print(PRINT_NORMAL, "Texture %s not found\n", shown);
    return 0;
}

void R_InitFlats()
{
    firstflat = W_GetNumForName("F_START") + 1;
    const int end = W_GetNumForName("F_END");
    lastflat = end - 1;
    if (firstflat >= lastflat) I_RaiseRecoverable("no flats");
    numflats = end - firstflat;
    flattranslation = Identity(numflats);
}

// Flat numbers are relative to firstflat, so R_InitFlats has to run first. An unknown name falls
// back to the -NOFLAT- flat, and only when that is missing too is an error raised.
int32_t R_FlatNumForName(const char* name)
{
    const int lump = W_CheckNumForName(name, NS_FLATS);
    if (lump != -1) return lump - firstflat;
    const int noFlat = W_CheckNumForName("-NOFLAT-", NS_FLATS);
    if (noFlat != -1) return noFlat - firstflat;
    char shown[NAME_LENGTH + 1] = {};
    strncpy(shown, name, NAME_LENGTH);
    I_RaiseRecoverable("R_FlatNumForName: %s not found", shown);
}

void R_InitSpriteLumps()
{
    firstspritelump = W_GetNumForName("S_START") + 1;
    lastspritelump = W_GetNumForName("S_END") - 1;
    if (lastspritelump < firstspritelump) I_RaiseRecoverable("no sprite lumps");
    numspritelumps = lastspritelump - firstspritelump + 1;
}

void R_InitColormaps()
{
    const int end = W_CheckNumForName("C_END", NS_GLOBAL);
    const int start = W_CheckNumForName("C_START", NS_GLOBAL);
    firstfakecmap = start;
    if (start == -1 || end == -1)
        numfakecmaps = 1;
    else if (end < start)
        I_RaiseRecoverable("no fake cmaps");
    else
        numfakecmaps = end - start;

    // Checked before anything is replaced, so a short default map leaves nothing half-built.
    RequireFullColormap(W_GetNumForName("COLORMAP"), "COLORMAP", true);
    realcolormaps.assign(size_t(numfakecmaps), colormapblock_t{});
    fakecmaps.assign(size_t(numfakecmaps), fakecmap_t{});
    // Forgetting the name forces the load below; R_SetDefaultColormap returns early when the name
    // matches, which would leave the fresh block 0 unfilled on a repeated init.
    DefaultColormap[0] = '\0';
    R_SetDefaultColormap("COLORMAP");
    if (numfakecmaps >= 2)
    {
        // With C_START at lump 100 and C_END at 103, numfakecmaps is 3: block 0 plus lumps 101 and
        // 102. Moving firstfakecmap past the marker makes lump 101 colour map 1.
        firstfakecmap = start + 1;
        CopyFakeColormaps();
    }
}

void R_SetDefaultColormap(const char* name)
{
    if (strncasecmp(DefaultColormap, name, NAME_LENGTH) == 0) return;
    const int lump = W_GetNumForName(name);
    // The length is checked before the copy and the name recorded after it, so a map that is too
    // short leaves the previous one and its name in place.
    RequireFullColormap(lump, name, false);
    CopyColormap(lump, realcolormaps[0]);
    CopyUpperName(DefaultColormap, name);
    fakecmaps[0].blend = 0;
}

uint32_t R_ColormapNumForName(const char* name)
{
    if (strncasecmp(name, "COLORMAP", NAME_LENGTH) == 0) return 0;
    const int lump = W_CheckNumForName(name, NS_COLORMAPS);
    if (lump != -1) return uint32_t(lump - firstfakecmap + 1);
    // Tried after the lump search, so a WATERMAP lump in the data takes precedence over the
    // built-in value. Any other unknown name falls back to 0, the default map.
    if (strncasecmp(name, "WATERMAP", NAME_LENGTH) == 0) return WATERMAP_VALUE;
    return 0;
}

// Turns a sector's floor or ceiling flat to run along a line and shifts it so the pattern starts
// at that line. Returns false, changing nothing, when the line number is out of range or the
// chosen side has no sector.
bool R_AlignFlat(int linenum, int side, int ceiling)
{
    if (linenum < 0 || linenum >= numlines) return false;
    const line_t& line = lines[linenum];
    sector_t* sector = side != 0 ? line.backsector : line.frontsector;
    if (sector == nullptr) return false;
    const fixed_t x = line.v1->x;
    const fixed_t y = line.v1->y;
    angle_t angle = R_PointToAngle(x, y, line.v2->x, line.v2->y);
    const uint32_t fine = (angle - ANG90) >> ANGLETOFINESHIFT;
    // The negated projection of the line's start on the direction at right angles to the line. For
    // a line going east from (0, 64) the angle is 0, the sine is about -1 and dist comes to about
    // 64; for the back side it is then negated to -64.
    fixed_t dist = -FixedMul(finecosine[fine], x) - FixedMul(finesine[fine], y);
    if (side != 0)
    {
        angle -= ANG180;
        dist = -dist;
    }
    const angle_t turned = 0 - angle;
    // Keeps the low 24 bits, which in 16.16 fixed point is the distance modulo 256 units: 300
    // becomes 44 and -64 becomes 192.
    const fixed_t offset = dist & 0xFFFFFF;
    if (ceiling != 0)
    {
        sector->base_ceiling_angle = turned;
        sector->base_ceiling_yoffs = offset;
    }
    else
    {
        sector->base_floor_angle = turned;
        sector->base_floor_yoffs = offset;
    }
    return true;
}
