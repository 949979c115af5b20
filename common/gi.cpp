// Game information: the properties of the identified game data set, chosen from four built-in
// records by the game mode and copied into `gameinfo`.
#include "gi.h"

#include "version.h"

// Holds four constant records, one per kind of game data set, and hands out a copy of the chosen
// one through the global `gameinfo`. GI_Select maps a mode number to a record and overwrites the
// whole global, so edits made to `gameinfo` itself last only until the next call. The copy is
// shallow: border and quit messages stay shared by pointer. A new first quit message therefore
// shows up whichever record is selected, before or after GI_Select.
REGISTER_VERSION(gi_cpp);

namespace
{
// The first entry is filled from the string table when it is initialised.
QuitMessageList QuitMessages = {
    "",
    "Go on then. The monsters will keep.",
    "You will be back. Everyone comes back.",
    "Leaving now hands the round to the imps.",
    "The exit is that way. Mind the barrels.",
    "Fine. Someone else can have your frags.",
    "Sure? There is still ammunition lying around.",
    "Walk away now and the scoreboard forgets you.",
};

// Static storage gives this a constant address, which the constexpr records below need for their
// border pointer.
constexpr gameborder_t ViewBorder = {
    .offset = 8,
    .top = "BRDR_T",
    .bottom = "BRDR_B",
    .left = "BRDR_L",
    .right = "BRDR_R",
    .topleft = "BRDR_TL",
    .topright = "BRDR_TR",
    .bottomleft = "BRDR_BL",
    .bottomright = "BRDR_BR",
};

// Flags come to 0x80 | 0x04 = 0x84.
constexpr gameinfo_t SharewareInfo = {
    .flags = GI_PLAINDEATH | GI_SHAREWARE,
    .titlepage = "TITLEPIC",
    .creditpage1 = "CREDIT",
    .creditpage2 = "HELP2",
    .titlemusic = "D_TITLE",
    .titletime = 5.f,
    .advisorytime = 6.f,
    .pagetime = 5.f,
    .chatsound = "misc/chat",
    .finalemusic = "D_FINALE",
    .finaleflat = "FINFLAT1",
    .finalepage1 = "HELP2",
    .finalepage2 = "VICTORY",
    .finalepage3 = "ENDPIC",
    .borderflat = "BORDFLT1",
    .border = &ViewBorder,
    .quitmessages = &QuitMessages,
    .switchset = 1,
};

// Differs from the shareware record in three fields: no GI_SHAREWARE, CREDIT as the first finale
// page, and switch sets up to 2.
constexpr gameinfo_t RegisteredInfo = {
    .flags = GI_PLAINDEATH,
    .titlepage = "TITLEPIC",
    .creditpage1 = "CREDIT",
    .creditpage2 = "HELP2",
    .titlemusic = "D_TITLE",
    .titletime = 5.f,
    .advisorytime = 6.f,
    .pagetime = 5.f,
    .chatsound = "misc/chat",
    .finalemusic = "D_FINALE",
    .finaleflat = "FINFLAT1",
    .finalepage1 = "CREDIT",
    .finalepage2 = "VICTORY",
    .finalepage3 = "ENDPIC",
    .borderflat = "BORDFLT1",
    .border = &ViewBorder,
    .quitmessages = &QuitMessages,
    .switchset = 2,
};

// The registered record plus GI_LATERELEASE, with HELP1 as second credit page.
constexpr gameinfo_t RetailInfo = {
    .flags = GI_PLAINDEATH | GI_LATERELEASE,
    .titlepage = "TITLEPIC",
    .creditpage1 = "CREDIT",
    .creditpage2 = "HELP1",
    .titlemusic = "D_TITLE",
    .titletime = 5.f,
    .advisorytime = 6.f,
    .pagetime = 5.f,
    .chatsound = "misc/chat",
    .finalemusic = "D_FINALE",
    .finaleflat = "FINFLAT1",
    .finalepage1 = "CREDIT",
    .finalepage2 = "VICTORY",
    .finalepage3 = "ENDPIC",
    .borderflat = "BORDFLT1",
    .border = &ViewBorder,
    .quitmessages = &QuitMessages,
    .switchset = 2,
};

// The one record without GI_PLAINDEATH; its flags come to 0x01 | 0x20 | 0x40 = 0x61.
constexpr gameinfo_t CommercialInfo = {
    .flags = GI_MAPxx | GI_LATERELEASE | GI_COMMERCIAL,
    .titlepage = "TITLEPIC",
    .creditpage1 = "CREDIT",
    .creditpage2 = "CREDIT",
    .titlemusic = "D_TITLE2",
    .titletime = 11.f,
    .advisorytime = 0.f,
    .pagetime = 5.f,
    .chatsound = "misc/chat2",
    .finalemusic = "D_FINALE2",
    .finaleflat = "FINFLAT2",
    .finalepage1 = "CREDIT",
    .finalepage2 = "CREDIT",
    .finalepage3 = "CREDIT",
    .borderflat = "BORDFLT2",
    .border = &ViewBorder,
    .quitmessages = &QuitMessages,
    .switchset = 3,
};

// Returning a reference is sound because the records live as long as the program.
const gameinfo_t& RecordForMode(int mode)
{
    switch (mode)
    {
    case 1:
        return RegisteredInfo;
    // Mode numbers don't follow the order of the records: 2 is commercial and 3 retail.
    case 2:
        return CommercialInfo;
    case 3:
        return RetailInfo;
    default:
        return SharewareInfo;
    }
}
} // namespace

// Initialised from a constant, so it is filled before any start-up constructor runs.
gameinfo_t gameinfo = SharewareInfo;

void GI_Select(int mode)
{
    gameinfo = RecordForMode(mode);
}

void GI_SetFirstQuitMessage(const char* text)
{
    // Copies the characters, so the caller's buffer may change afterwards; text must not be null,
    // as std::string can't be assigned from a null pointer.
    QuitMessages[0] = text;
}
