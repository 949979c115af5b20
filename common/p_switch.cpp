// Switches: wall textures that flip when used or shot, the pairs they flip between, and the
// buttons that flip them back.
#include "p_switch.h"

#include <algorithm>
#include <cstring>

#include "c_output.h"
#include "gi.h"
#include "p_setup.h"
#include "r_data.h"
#include "version.h"
#include "w_wad.h"

REGISTER_VERSION(p_switch_cpp);

IMPLEMENT_THINKER_CLASS(DActiveButton, DThinker)

std::vector<int32_t> switchlist{-1};
int32_t numswitches = 0;

namespace
{
constexpr size_t RECORD_SIZE = 20;
constexpr size_t ON_NAME_AT = 9;
constexpr size_t EPISODE_AT = 18;
constexpr size_t SIGNIFICANT = 8;

struct SwitchRecord
{
    char off[SIGNIFICANT + 1];
    char on[SIGNIFICANT + 1];
    int episode; // low byte: the lowest switch-set level in bits 0..3, the set group above
};

SwitchRecord ReadRecord(const uint8_t* at)
{
    SwitchRecord record{};
    memcpy(record.off, at, SIGNIFICANT);
    memcpy(record.on, at + ON_NAME_AT, SIGNIFICANT);
    record.episode = at[EPISODE_AT];
    return record;
}

// Both episode bytes 0 end the list; so does the end of the lump. Data files that bring no
// list (the classic games kept theirs in the program) load with no switches rather than fail.
std::vector<SwitchRecord> ReadSwitchesLump()
{
    const int lump = W_CheckNumForName("SWITCHES");
    if (lump < 0)
    {
        C_Print(PRINT_NORMAL, "No SWITCHES lump: switch textures will not flip\n");
        return {};
    }
    std::vector<uint8_t> bytes(size_t(W_LumpLength(lump)));
    W_ReadLump(lump, bytes.data());
    std::vector<SwitchRecord> records;
    for (size_t at = 0; at + RECORD_SIZE <= bytes.size(); at += RECORD_SIZE)
    {
        if (bytes[at + EPISODE_AT] == 0 && bytes[at + EPISODE_AT + 1] == 0) break;
        records.push_back(ReadRecord(&bytes[at]));
    }
    return records;
}

bool PairIsActive(const SwitchRecord& record, int level)
{
    return (level & 15) >= (record.episode & 15) && (level & ~15) == (record.episode & 0xF0) &&
           R_CheckTextureNumForName(record.off) >= 0;
}

int16_t& SideTexture(side_t& side, DActiveButton::EWhere where)
{
    switch (where)
    {
    case DActiveButton::BUTTON_TOP:
        return side.toptexture;
    case DActiveButton::BUTTON_MIDDLE:
        return side.midtexture;
    default:
        return side.bottomtexture;
    }
}

struct SwitchHit
{
    int32_t entry; // index into switchlist
    DActiveButton::EWhere where;
};

// The first entry of the list that a texture of the side shows: at each entry the top texture
// is tested first, then the bottom, then the middle; entry -1 when none does.
SwitchHit FindSwitch(const side_t& side)
{
    for (int32_t i = 0; i < 2 * numswitches; ++i)
    {
        const int32_t texture = switchlist[size_t(i)];
        if (side.toptexture == texture) return {i, DActiveButton::BUTTON_TOP};
        if (side.bottomtexture == texture) return {i, DActiveButton::BUTTON_BOTTOM};
        if (side.midtexture == texture) return {i, DActiveButton::BUTTON_MIDDLE};
    }
    return {-1, DActiveButton::BUTTON_TOP};
}

// The buttons not yet destroyed, oldest first, as the thinker list has them: a joining client
// asks for every line's button, and a map has far fewer buttons than thinkers.
std::vector<const DActiveButton*> ActiveButtons;

const DActiveButton* ButtonOf(const line_t* line)
{
    for (const DActiveButton* button : ActiveButtons)
        if (button->m_Line == line) return button;
    return nullptr;
}

void Forget(const DActiveButton* button)
{
    ActiveButtons.erase(std::remove(ActiveButtons.begin(), ActiveButtons.end(), button),
                        ActiveButtons.end());
}

side_t* FrontSide(const line_t* line)
{
    const int16_t front = line->sidenum[0];
    return front >= 0 && front < numsides ? &sides[front] : nullptr;
}
} // namespace

void P_InitSwitchList()
{
    const std::vector<SwitchRecord> records = ReadSwitchesLump();
    switchlist.clear();
    for (const SwitchRecord& record : records)
    {
        if (!PairIsActive(record, gameinfo.switchset)) continue;
        switchlist.push_back(R_TextureNumForName(record.off));
        switchlist.push_back(R_TextureNumForName(record.on));
    }
    numswitches = int32_t(switchlist.size() / 2);
    switchlist.push_back(-1);
}

// The server plays no sound: the switch and button sounds are the clients' own.
void P_ChangeSwitchTexture(line_t* line, int useAgain)
{
    if (useAgain == 0) line->special = 0;
    side_t* side = FrontSide(line);
    if (side == nullptr) return;
    const SwitchHit hit = FindSwitch(*side);
    if (hit.entry < 0) return;
    const int16_t before = int16_t(switchlist[size_t(hit.entry)]);
    SideTexture(*side, hit.where) = int16_t(switchlist[size_t(hit.entry ^ 1)]);
    line->switched ^= 1;
    if (useAgain != 0 && ButtonOf(line) == nullptr)
        new DActiveButton(line, hit.where, before, BUTTONTIME, line->v1->x + (line->dx >> 1),
                          line->v1->y + (line->dy >> 1));
}

bool P_GetButtonInfo(const line_t* line, int& where, int& timer)
{
    const DActiveButton* button = ButtonOf(line);
    where = button != nullptr ? button->m_Where : 0;
    timer = button != nullptr ? button->m_Timer : 0;
    return button != nullptr;
}

DActiveButton::DActiveButton(line_t* line, EWhere where, int16_t texture, int32_t time, fixed_t x,
                             fixed_t y)
    : m_Line(line), m_Where(where), m_Texture(texture), m_Timer(time), m_X(x), m_Y(y)
{
    ActiveButtons.push_back(this);
}

DActiveButton::~DActiveButton()
{
    Forget(this);
}

void DActiveButton::Destroy()
{
    Forget(this);
    DThinker::Destroy();
}

// A switch flipped again while its button ran already shows the texture put back: it stays
// as it is, and so does the line's switched flag.
void DActiveButton::RunThink()
{
    if (m_Timer-- >= 2) return;
    if (side_t* side = FrontSide(m_Line))
    {
        int16_t& texture = SideTexture(*side, m_Where);
        if (texture != m_Texture)
        {
            texture = m_Texture;
            m_Line->switched ^= 1;
        }
    }
    Destroy();
}
