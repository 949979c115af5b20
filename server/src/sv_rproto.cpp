// Client message intake: the messages a connected client sends, parsed from its datagrams, and
// the user information a client announces when it connects and whenever it changes.
#include "sv_rproto.h"

#include <algorithm>
#include <cstring>

#include "d_player.h"
#include "i_net.h"
#include "r_things.h"
#include "sv_main.h"
#include "sv_messages.h"
#include "version.h"

REGISTER_VERSION(sv_rproto_cpp);

namespace
{
constexpr int32_t MAX_AIMDIST = 5000;
constexpr int32_t MAX_GENDER = 2;

void CopyNetname(userinfo_t& info, const char* name)
{
    const size_t length = std::min(strlen(name), sizeof info.netname - 1);
    memcpy(info.netname, name, length);
    info.netname[length] = '\0';
}

const char* SkinName(int32_t skin)
{
    if (skin < 0 || static_cast<size_t>(skin) >= skins.size()) return "";
    return skins[static_cast<size_t>(skin)].name;
}
} // namespace

// Placeholder until the client messages are parsed: a client's datagrams change nothing yet.
void SV_ParseCommands(player_t& /*player*/) {}

bool SV_ReadUserInfo(player_t& player)
{
    userinfo_t info = player.userinfo;
    CopyNetname(info, MSG_ReadString());
    info.team = MSG_ReadByte();
    info.gender = std::min(MSG_ReadLong(), MAX_GENDER);
    info.color = MSG_ReadLong();
    info.skin = R_FindSkin(MSG_ReadString());
    info.aimdist = std::clamp(MSG_ReadLong(), 0, MAX_AIMDIST);
    if (MsgBadRead) return false;
    player.userinfo = info;
    for (player_t& other : players)
        SVC_WritePlayerInfo(other.client.reliable, player.number, info.netname, info.team,
                            info.gender, info.color, SkinName(info.skin),
                            SV_SecondsSinceJoin(player));
    return true;
}
