// Texture animation: the flat and wall-texture cycles of the "ANIMATED" lump, stepped once a
// tic through the translation tables.
#include "p_anim.h"

#include <cstring>

#include "c_output.h"
#include "i_error.h"
#include "r_data.h"
#include "version.h"
#include "w_wad.h"

// Loading resolves the names in each lump record to picture numbers and keeps a cycle as a first
// number and a count. The per-tic step then walks the same list and rewrites the translation
// entries of those pictures, in the texture or the flat table. The stored numbers index these
// tables directly, so the cycles have to match the data they were loaded from.
REGISTER_VERSION(p_anim_cpp);

std::vector<anim_t> anims;

namespace
{
// kind, last frame's name, first frame's name, tics per frame (32 bits, low byte used).
constexpr size_t RECORD_SIZE = 23;
// The last frame's name comes before the first's. Each name field takes 9 bytes, so the offsets
// run 0, 1, 10, 19, and 4 bytes of speed end the record at 23.
constexpr size_t LAST_AT = 1;
constexpr size_t FIRST_AT = 10;
constexpr size_t SPEED_AT = 19;
constexpr size_t SIGNIFICANT = 8;
constexpr uint8_t END_OF_LIST = 0xFF;
constexpr uint8_t KIND_FLAT = 0;

struct FrameNames
{
    char first[SIGNIFICANT + 1];
    char last[SIGNIFICANT + 1];
};

FrameNames ReadNames(const uint8_t* record)
{
    // Zero-filled, and one byte longer than what is copied, so a name using all eight characters
    // is still terminated.
    FrameNames names{};
    memcpy(names.last, record + LAST_AT, SIGNIFICANT);
    memcpy(names.first, record + FIRST_AT, SIGNIFICANT);
    return names;
}

// The frame numbers of a record, false when its first frame is unknown.
bool FindFrames(bool texture, const FrameNames& names, int32_t& first, int32_t& last)
{
    if (texture)
    {
        // Only the first name decides whether a cycle is skipped; the last is looked up without
        // such a test.
        if (R_CheckTextureNumForName(names.first) == -1) return false;
        first = R_TextureNumForName(names.first);
        last = R_TextureNumForName(names.last);
        return true;
    }
    if (W_CheckNumForName(names.first, NS_FLATS) == -1) return false;
    first = R_FlatNumForName(names.first);
    last = R_FlatNumForName(names.last);
    return true;
}

void AddCycle(const uint8_t* record)
{
    const bool texture = record[0] != KIND_FLAT;
    const FrameNames names = ReadNames(record);
    int32_t first = 0, last = 0;
    if (!FindFrames(texture, names, first, last)) return;
    // Both ends count: frames 40 to 43 make 4. A last frame numbered below the first gives less
    // than 2 and is fatal too.
    const int32_t numframes = last - first + 1;
    if (numframes < 2)
        I_RaiseFatal("P_InitPicAnims: bad cycle from %s to %s", names.first, names.last);
    const uint8_t speed = record[SPEED_AT];
    // With speed 8 the countdown starts at 7, so the first change comes on the seventh update and
    // the following ones eight apart.
    anims.push_back({first, numframes, texture, uint8_t(speed - 1), 0, speed});
}

std::vector<int32_t>& TranslationOf(const anim_t& anim)
{
    return anim.istexture ? texturetranslation : flattranslation;
}
} // namespace

// Records are read only where the lump holds them whole.
void P_InitPicAnims()
{
    anims = {};
    const int lump = W_CheckNumForName("ANIMATED");
    if (lump < 0) return;
    std::vector<uint8_t> bytes(size_t(W_LumpLength(lump)));
    W_ReadLump(lump, bytes.data());
    size_t at = 0;
    for (; at < bytes.size() && bytes[at] != END_OF_LIST; at += RECORD_SIZE)
    {
        // A record cut off by the end of the lump is dropped, and the message below is then
        // printed.
        if (at + RECORD_SIZE > bytes.size()) break;
        AddCycle(&bytes[at]);
    }
    // When whole records fill the lump exactly, the position equals its size, so the size must be
    // tested before the byte is read.
    if (at >= bytes.size() || bytes[at] != END_OF_LIST)
        C_Print(PRINT_NORMAL, "ANIMATED ends without its end marker\n");
}

void P_UpdateSpecials()
{
    for (anim_t& anim : anims)
    {
        if (--anim.countdown == 0)
        {
            anim.curframe = uint8_t((anim.curframe + 1) % anim.numframes);
            anim.countdown = anim.speed;
        }
        std::vector<int32_t>& translation = TranslationOf(anim);
        // The remainder is taken of the picture number itself, not of its offset in the cycle.
        // With basepic 40, 4 frames and curframe 1, picture 40 shows 40 + 41 % 4 = 41 and picture
        // 43 shows 40 + 44 % 4 = 40. The result stays inside the cycle, and its pictures show
        // different frames.
        for (int32_t pic = anim.basepic; pic < anim.basepic + anim.numframes; ++pic)
            translation[size_t(pic)] = anim.basepic + (anim.curframe + pic) % anim.numframes;
    }
}
