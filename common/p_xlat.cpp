// Translation of the classic and generalized line and sector specials stored in maps into the
// engine's argument-based line specials, activation flags and sector-special numbering.
#include "p_xlat.h"

#include <iterator>

#include "version.h"

// Turns the special and tag stored in a map into the engine's own fields by table lookup and bit
// extraction, keeping no state between calls. P_TranslateLineDef clears the output line, then
// picks one of three routes by number: a row of the classic table, the short static-init range, or
// the generalized ranges, where bit fields of the number choose the trigger, speed and remaining
// arguments. The routes write only what they need and rely on the clearing for the rest. Sector
// specials are handled on their own, by moving bit fields and renumbering the low five bits.
REGISTER_VERSION(p_xlat_cpp);

namespace
{
// Activation letters of the classic table: walk, switch, gun, monsters, no players, repeat.
constexpr uint16_t W = ML_ACT_CROSS;
constexpr uint16_t S = ML_ACT_USE;
constexpr uint16_t G = ML_ACT_IMPACT;
constexpr uint16_t M = ML_ACT_MONSTER;
constexpr uint16_t N = ML_ACT_NOPLAYER;
constexpr uint16_t R = ML_REPEAT;

// An argument of this value is replaced by the line's tag.
constexpr uint8_t T = 123;

struct ClassicLine
{
    int number;
    uint16_t activation;
    uint8_t special;
    // A byte each, so values run from 0 to 255, and 123 is reserved: TranslateClassic would
    // replace it with the tag even where the plain number was meant.
    uint8_t args[5];
};

// Row n translates classic special n; arguments left out are 0.
constexpr ClassicLine classic_lines[] = {
    {0, 0, 0, {}},
    {1, S | M | R, 12, {0, 16, 150}},
    {2, W, 11, {T, 16}},
    {3, W, 10, {T, 16}},
    {4, W | M, 12, {T, 16, 150}},
    {5, W, 238, {T, 8}},
    {6, W, 196, {T, 16, 16, 10}},
    {7, S, 217, {T, 2, 8}},
    {8, W, 217, {T, 2, 8}},
    {9, S, 250, {T, 4, 4}},
    {10, W | M, 206, {T, 32, 105}},
    {11, S, 243, {0}},
    {12, W, 234, {T}},
    {13, W, 112, {T, 255}},
    {14, S, 230, {T, 4, 4}},
    {15, S, 230, {T, 4, 3}},
    {16, W, 249, {T, 16, 240}},
    {17, W, 232, {T, 5, 35}},
    {18, S, 25, {T, 8}},
    {19, W, 242, {T, 8, 128}},
    {20, S, 228, {T, 4}},
    {21, S, 206, {T, 32, 105}},
    {22, W, 228, {T, 4}},
    {23, S, 21, {T, 8}},
    {24, G, 238, {T, 8}},
    {25, W, 196, {T, 8, 8, 10}},
    {26, S | R, 13, {T, 16, 150, 137}},
    {27, S | R, 13, {T, 16, 150, 138}},
    {28, S | R, 13, {T, 16, 150, 136}},
    {29, S, 12, {T, 16, 150}},
    {30, W, 240, {T, 8}},
    {31, S, 11, {0, 16}},
    {32, S | M, 13, {0, 16, 0, 137}},
    {33, S | M, 13, {0, 16, 0, 136}},
    {34, S | M, 13, {0, 16, 0, 138}},
    {35, W, 112, {T, 35}},
    {36, W, 242, {T, 32, 136}},
    {37, W, 241, {T, 8}},
    {38, W, 21, {T, 8}},
    {39, W | M, 70, {T}},
    {40, W, 201, {T, 8, 0, 1, 8}},
    {41, S, 254, {T, 8}},
    {42, S | R, 10, {T, 16}},
    {43, S | R, 254, {T, 8}},
    {44, W, 43, {T, 8}},
    {45, S | R, 242, {T, 8, 128}},
    {46, G | M | R, 11, {T, 16}},
    {47, G, 228, {T, 4}},
    {48, 0, 100, {64}},
    {49, S, 196, {T, 8, 8, 10}},
    {50, S, 10, {T, 16}},
    {51, S, 244, {0}},
    {52, W, 243, {0}},
    {53, W, 207, {T, 8, 105}},
    {54, W, 61, {T}},
    {55, S, 28, {T, 8, 10}},
    {56, W, 28, {T, 8, 10}},
    {57, W, 44, {T}},
    {58, W, 23, {T, 8, 24}},
    {59, W, 239, {T, 8, 24}},
    {60, S | R, 21, {T, 8}},
    {61, S | R, 11, {T, 16}},
    {62, S | R, 206, {T, 32, 105}},
    {63, S | R, 12, {T, 16, 150}},
    {64, S | R, 238, {T, 8}},
    {65, S | R, 28, {T, 8, 10}},
    {66, S | R, 230, {T, 4, 3}},
    {67, S | R, 230, {T, 4, 4}},
    {68, S | R, 228, {T, 4}},
    {69, S | R, 25, {T, 8}},
    {70, S | R, 242, {T, 32, 136}},
    {71, S, 242, {T, 32, 136}},
    {72, W | R, 43, {T, 8}},
    {73, W | R, 196, {T, 8, 8, 10}},
    {74, W | R, 44, {T}},
    {75, W | R, 10, {T, 16}},
    {76, W | R, 249, {T, 16, 240}},
    {77, W | R, 196, {T, 16, 16, 10}},
    {78, S | R, 236, {T}},
    {79, W | R, 112, {T, 35}},
    {80, W | R, 234, {T}},
    {81, W | R, 112, {T, 255}},
    {82, W | R, 21, {T, 8}},
    {83, W | R, 242, {T, 8, 128}},
    {84, W | R, 241, {T, 8}},
    {85, 0, 101, {64}},
    {86, W | R, 11, {T, 16}},
    {87, W | R, 207, {T, 8, 105}},
    {88, W | M | R, 206, {T, 32, 105}},
    {89, W | R, 61, {T}},
    {90, W | R, 12, {T, 16, 150}},
    {91, W | R, 238, {T, 8}},
    {92, W | R, 23, {T, 8, 24}},
    {93, W | R, 239, {T, 8, 24}},
    {94, W | R, 28, {T, 8, 10}},
    {95, W | R, 228, {T, 4}},
    {96, W | R, 240, {T, 8}},
    {97, W | M | R, 70, {T}},
    {98, W | R, 242, {T, 32, 136}},
    {99, S | R, 13, {T, 64, 0, 137}},
    {100, W, 217, {T, 32, 16}},
    {101, S, 238, {T, 8}},
    {102, S, 242, {T, 8, 128}},
    {103, S, 11, {T, 16}},
    {104, W, 233, {T}},
    {105, W | R, 12, {T, 64, 150}},
    {106, W | R, 11, {T, 64}},
    {107, W | R, 10, {T, 64}},
    {108, W, 12, {T, 64, 150}},
    {109, W, 11, {T, 64}},
    {110, W, 10, {T, 64}},
    {111, S, 12, {T, 64, 150}},
    {112, S, 11, {T, 64}},
    {113, S, 10, {T, 64}},
    {114, S | R, 12, {T, 64, 150}},
    {115, S | R, 11, {T, 64}},
    {116, S | R, 10, {T, 64}},
    {117, S | R, 12, {0, 64, 150}},
    {118, S, 11, {0, 64}},
    {119, W, 25, {T, 8}},
    {120, W | R, 206, {T, 64, 105}},
    {121, W, 206, {T, 64, 105}},
    {122, S, 206, {T, 64, 105}},
    {123, S | R, 206, {T, 64, 105}},
    {124, W, 244, {0}},
    {125, W | M | N, 70, {T}},
    {126, W | M | N | R, 70, {T}},
    {127, S, 217, {T, 32, 16}},
    {128, W | R, 25, {T, 8}},
    {129, W | R, 25, {T, 32}},
    {130, W, 25, {T, 32}},
    {131, S, 25, {T, 32}},
    {132, S | R, 25, {T, 32}},
    {133, S, 13, {T, 64, 0, 137}},
    {134, S | R, 13, {T, 64, 0, 136}},
    {135, S, 13, {T, 64, 0, 136}},
    {136, S | R, 13, {T, 64, 0, 138}},
    {137, S, 13, {T, 64, 0, 138}},
    {138, S | R, 112, {T, 255}},
    {139, S | R, 112, {T, 35}},
    {140, S, 35, {T, 8, 64}},
    {141, W, 197, {T, 8, 8, 10}},
    {142, W, 35, {T, 8, 64}},
    {143, W, 230, {T, 4, 3}},
    {144, W, 230, {T, 4, 4}},
    {145, W, 254, {T, 8}},
    {146, W, 250, {T, 4, 4}},
    {147, W | R, 35, {T, 8, 64}},
    {148, W | R, 230, {T, 4, 3}},
    {149, W | R, 230, {T, 4, 4}},
    {150, W | R, 197, {T, 8, 8, 10}},
    {151, W | R, 251, {T, 8, 8}},
    {152, W | R, 254, {T, 8}},
    {153, W, 235, {T}},
    {154, W | R, 235, {T}},
    {155, W | R, 250, {T, 4, 4}},
    {156, W | R, 232, {T, 5, 35}},
    {157, W | R, 233, {T}},
    {158, S, 240, {T, 8}},
    {159, S, 241, {T, 8}},
    {160, S, 239, {T, 8, 24}},
    {161, S, 23, {T, 8, 24}},
    {162, S, 207, {T, 8, 105}},
    {163, S, 61, {T}},
    {164, S, 196, {T, 16, 16, 10}},
    {165, S, 197, {T, 8, 8, 10}},
    {166, S, 251, {T, 8, 8}},
    {167, S, 43, {T, 8}},
    {168, S, 44, {T}},
    {169, S, 234, {T}},
    {170, S, 112, {T, 35}},
    {171, S, 112, {T, 255}},
    {172, S, 232, {T, 5, 35}},
    {173, S, 233, {T}},
    {174, S | M, 70, {T}},
    {175, S, 249, {T, 8, 240}},
    {176, S | R, 240, {T, 8}},
    {177, S | R, 241, {T, 8}},
    {178, S | R, 35, {T, 8, 64}},
    {179, S | R, 239, {T, 8, 24}},
    {180, S | R, 23, {T, 8, 24}},
    {181, S | R, 207, {T, 8, 105}},
    {182, S | R, 61, {T}},
    {183, S | R, 196, {T, 16, 16, 10}},
    {184, S | R, 196, {T, 8, 8, 10}},
    {185, S | R, 197, {T, 8, 8, 10}},
    {186, S | R, 251, {T, 8, 8}},
    {187, S | R, 43, {T, 8}},
    {188, S | R, 44, {T}},
    {189, S, 235, {T}},
    {190, S | R, 235, {T}},
    {191, S | R, 250, {T, 4, 4}},
    {192, S | R, 234, {T}},
    {193, S | R, 232, {T, 5, 35}},
    {194, S | R, 233, {T}},
    {195, S | M | R, 70, {T}},
    {196, S | R, 249, {T, 16, 240}},
    {197, G, 243, {0}},
    {198, G, 244, {0}},
    {199, W, 253, {T, 8}},
    {200, W, 192, {T, 8}},
    {201, W | R, 253, {T, 8}},
    {202, W | R, 192, {T, 8}},
    {203, S, 253, {T, 8}},
    {204, S, 192, {T, 8}},
    {205, S | R, 253, {T, 8}},
    {206, S | R, 192, {T, 8}},
    {207, W | M, 71, {T}},
    {208, W | M | R, 71, {T}},
    {209, S | M, 71, {T}},
    {210, S | M | R, 71, {T}},
    {211, S | R, 231, {T}},
    {212, W | R, 231, {T}},
    {213, 0, 210, {T}},
    {214, 0, 224, {T, 6}},
    {215, 0, 223, {T, 6}},
    {216, 0, 223, {T, 6, 1}},
    {217, 0, 223, {T, 6, 2}},
    {218, 0, 222, {T, 2}},
    {219, W, 22, {T, 8}},
    {220, W | R, 22, {T, 8}},
    {221, S, 22, {T, 8}},
    {222, S | R, 22, {T, 8}},
    {223, 0, 219, {T}},
    {224, 0, 218, {T, 0, 0, 1}},
    {225, 0, 220, {T, 0, 0, 1}},
    {226, 0, 227, {T, 0, 0, 1}},
    {227, W, 245, {T, 32}},
    {228, W | R, 245, {T, 32}},
    {229, S, 245, {T, 32}},
    {230, S | R, 245, {T, 32}},
    {231, W, 247, {T, 32}},
    {232, W | R, 247, {T, 32}},
    {233, S, 247, {T, 32}},
    {234, S | R, 247, {T, 32}},
    {235, W, 246, {T, 32}},
    {236, W | R, 246, {T, 32}},
    {237, S, 246, {T, 32}},
    {238, S | R, 246, {T, 32}},
    {239, W, 236, {T}},
    {240, W | R, 236, {T}},
    {241, S, 236, {T}},
    {242, 0, 209, {T}},
    {243, W | M, 215, {T, T}},
    {244, W | M | R, 215, {T, T}},
    {245, 0, 224, {T, 5}},
    {246, 0, 223, {T, 5}},
    {247, 0, 223, {T, 5, 1}},
    {248, 0, 223, {T, 5, 2}},
    {249, 0, 222, {T, 1}},
    {250, 0, 224, {T, 4}},
    {251, 0, 223, {T, 4}},
    {252, 0, 223, {T, 4, 1}},
    {253, 0, 223, {T, 4, 2}},
    {254, 0, 222, {T}},
    {255, 0, 225, {0}},
    {256, W | R, 217, {T, 2, 8}},
    {257, W | R, 217, {T, 32, 16}},
    {258, S | R, 217, {T, 2, 8}},
    {259, S | R, 217, {T, 32, 16}},
    {260, 0, 208, {T, 128}},
    {261, 0, 211, {T}},
    {262, W | M, 215, {T, T, 1}},
    {263, W | M | R, 215, {T, T, 1}},
    {264, W | M | N, 215, {T, T, 1}},
    {265, W | M | N | R, 215, {T, T, 1}},
    {266, W | M | N, 215, {T, T}},
    {267, W | M | N | R, 215, {T, T}},
    {268, W | M | N, 71, {T}},
    {269, W | M | N | R, 71, {T}},
    {270, 0, 0, {}},
    {271, 0, 190, {T, 255}},
    {272, 0, 190, {T, 255, 1}},
};

// True when each row sits at the index equal to its number. P_TranslateLineDef indexes the table
// with the map's special directly, so a dropped row would give all later specials their
// neighbour's meaning.
constexpr bool NumberedInOrder()
{
    for (int i = 0; i < static_cast<int>(std::size(classic_lines)); ++i)
        if (classic_lines[i].number != i) return false;
    return true;
}
static_assert(std::size(classic_lines) == 273 && NumberedInOrder(),
              "one classic row per number, in order");

// Specials between the classic table and the generalized types that the engine still knows.
constexpr int FIRST_STATIC_INIT = 333;
constexpr int LAST_STATIC_INIT = 335;
constexpr uint8_t STATIC_INIT = 190;

// Copies a row into the line, putting the map's tag in place of every T. Row 2 with tag 7 gives
// special 11 and arguments 7, 16, 0, 0, 0; row 243 holds T twice, so the tag lands in both of the
// first two arguments.
void TranslateClassic(xlat_line_t& line, const ClassicLine& row, int16_t tag)
{
    line.flags |= row.activation;
    line.special = row.special;
    for (int i = 0; i < 5; ++i)
        line.args[i] = row.args[i] == T ? tag : row.args[i];
}

// Numbers 333, 334 and 335 become 0, 1 and 2 in the second argument. No activation bits are added,
// so the flags stay as the map gave them, after masking.
void TranslateStaticInit(xlat_line_t& line, int special, int16_t tag)
{
    line.special = STATIC_INIT;
    line.args[0] = tag;
    line.args[1] = static_cast<int16_t>(special - FIRST_STATIC_INIT);
}

// Generalized types: the low three bits choose how the line is triggered.
uint16_t TriggerActivation(int s)
{
    // Codes 6 and 7 activate exactly as 2 and 3 do; what sets them apart is the tag, which
    // TriggerUsesTag withholds. Odd codes are the repeatable form of the even code below them.
    static constexpr uint16_t by_trigger[8] = {W, W | R, S, S | R, G, G | R, S, S | R};
    return by_trigger[s & 7];
}

// Door-use triggers act on the sector behind the line rather than on tagged sectors.
bool TriggerUsesTag(int s)
{
    // Codes 0 to 5 pass the tag on; 6 and 7 make TranslateGeneralized store 0 as the first
    // argument.
    return (s & 7) < 6;
}

int SpeedIndex(int s)
{
    return (s & 0x18) >> 3;
}

// The speed must already be in args[1], as it is copied to args[2]; TranslateGeneralized therefore
// calls the fill functions last.
void FillCrusher(int16_t (&args)[5], int s)
{
    args[2] = args[1];
    args[3] = (s >> 6) & 1;
    args[4] = 10;
}

void FillStairs(int16_t (&args)[5], int s)
{
    static constexpr int16_t step[4] = {4, 8, 16, 24};
    args[2] = step[(s & 0xC0) >> 6];
    args[3] = (s >> 8) & 3;
}

void FillLift(int16_t (&args)[5], int s)
{
    static constexpr int16_t delay[4] = {8, 24, 40, 80};
    args[2] = delay[(s & 0xC0) >> 6];
    args[3] = ((s >> 8) & 3) + 1;
}

// Bits 6 to 8 hold the key code. Codes 1 to 6 are kept, while 0 and 7 are moved to 100 and 101;
// 128 is then added when bit 9 is set. Special 0x3BC0 has code 7 and bit 9 set, so it yields 101 +
// 128 = 229.
int16_t LockNumber(int s)
{
    int lock = (s >> 6) & 7;
    if (lock == 0) lock = 100; // any key
    if (lock == 7) lock = 101; // all keys
    if (s & 0x200) lock += 128;
    return static_cast<int16_t>(lock);
}

void FillLockedDoor(int16_t (&args)[5], int s)
{
    args[2] = (s >> 5) & 1;
    // Bit 5 drives two arguments: when it is set, args[2] is 1 and args[3] is 0; when it is clear,
    // args[2] is 0 and args[3] is 34.
    args[3] = (s & 0x20) ? 0 : 34;
    args[4] = LockNumber(s);
}

void FillDoor(int16_t (&args)[5], int s)
{
    static constexpr int16_t delay[4] = {8, 32, 72, 240};
    args[2] = (s >> 5) & 3;
    args[3] = delay[(s & 0x300) >> 8];
}

void FillFloorOrCeiling(int16_t (&args)[5], int s)
{
    // Codes 0 to 7 become 1 to 8. The values 7 and 8 give 24 and 32 in args[2], with args[3] left
    // 0; 1 to 6 go to args[3], with args[2] left 0. The line was cleared beforehand, so exactly
    // one of the two is non-zero.
    const int height = ((s >> 7) & 7) + 1;
    // The two largest height codes are fixed distances; the others name a target height.
    if (height >= 7)
        args[2] = static_cast<int16_t>(height * 8 - 32);
    else
        args[3] = static_cast<int16_t>(height);
    // Packs four fields into one value of 0 to 31: bits 10 and 11 go to bits 0 and 1, bit 5 to bit
    // 2, bit 6 to bit 3 and bit 12 to bit 4. With bits 10 and 5 set, the result is 1 + 4 = 5.
    args[4] = static_cast<int16_t>(((s >> 10) & 3) | ((s >> 5) & 1) * 4 | ((s >> 6) & 1) * 8 |
                                   ((s >> 12) & 1) * 16);
}

// One range of generalized numbers, from first up to the start of the row above it in the table.
// What all kinds have in common is data here; what differs is left to fill. A monster_bit of 0
// never matches.
struct GeneralizedKind
{
    int first;
    uint8_t special;
    int monster_bit;
    int16_t speeds[4];
    void (*fill)(int16_t (&args)[5], int s);
};

// Highest range first, so the first kind whose start is not above the special is its kind.
constexpr GeneralizedKind generalized_kinds[] = {
    {0x6000, 200, 0, {8, 16, 32, 64}, FillFloorOrCeiling},
    {0x4000, 201, 0, {8, 16, 32, 64}, FillFloorOrCeiling},
    {0x3C00, 202, 0x80, {16, 32, 64, 128}, FillDoor},
    {0x3800, 202, 0, {16, 32, 64, 128}, FillLockedDoor},
    {0x3400, 203, 0x20, {16, 32, 64, 128}, FillLift},
    {0x3000, 204, 0x20, {2, 4, 16, 32}, FillStairs},
    {0x2F80, 205, 0x20, {8, 16, 32, 64}, FillCrusher},
};
// Numbers below every range, negative ones included, are left without a special.
void TranslateGeneralized(xlat_line_t& line, int s, int16_t tag)
{
    // A worked case: 0x3C0B with tag 7 is below 0x6000 and 0x4000 and matches 0x3C00. Trigger 3
    // gives S | R, speed index 1 gives 32, and FillDoor adds 0 and 8, so the line ends as special
    // 202 with arguments 7, 32, 0, 8, 0.
    for (const GeneralizedKind& kind : generalized_kinds)
    {
        if (s < kind.first) continue;
        line.flags |= TriggerActivation(s);
        if (s & kind.monster_bit) line.flags |= ML_ACT_MONSTER;
        line.special = kind.special;
        line.args[0] = TriggerUsesTag(s) ? tag : 0;
        line.args[1] = kind.speeds[SpeedIndex(s)];
        kind.fill(line.args, s);
        return;
    }
}
} // namespace

// Numbers 273 to 332 and 336 to 0x2F7F reach TranslateGeneralized and match no range there, so
// they keep special 0. As the stored special is a signed 16-bit value, 0x7FFF ends the highest
// range and larger bit patterns arrive negative.
void P_TranslateLineDef(xlat_line_t& line, const xlat_linedef_t& record)
{
    // Clearing comes first because the later steps write only the arguments they need and may
    // leave the special alone; old values in the line would otherwise show through.
    line = {};
    line.flags = record.flags & ML_MAPFLAGS;
    line.lineid = record.tag;

    const int s = record.special;
    if (s >= 0 && s < static_cast<int>(std::size(classic_lines)))
        TranslateClassic(line, classic_lines[s], record.tag);
    else if (s >= FIRST_STATIC_INIT && s <= LAST_STATIC_INIT)
        TranslateStaticInit(line, s, record.tag);
    else
        TranslateGeneralized(line, s, record.tag);
}

// Classic 132 is 128 + 4: the high bit 128 moves up to 1024 and the type 4 becomes 68, giving
// 1092. Classic 21 becomes 1, and 0 becomes 64.
int16_t P_TranslateSectorSpecial(int16_t classic)
{
    constexpr int CLASSIC_SECRET = 9;
    constexpr int SECRET = 1024;
    if (classic == CLASSIC_SECRET) return SECRET;

    // The bit fields above the basic type move up three places to make room for the engine's
    // basic types; the classic basic types are renumbered from 64, those above 20 from 1.
    const int high = (classic & 0x0FE0) << 3;
    const int low = classic & 0x1F;
    return static_cast<int16_t>(low > 20 ? high | (low - 20) : high | (low + 64));
}
