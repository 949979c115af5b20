// Fuzz target of console and script text: the script tokenizer, then the text run with the
// full command set on a running level with two players, one of them logged in to the remote
// console, which gets a copy of everything printed. Commands that end the process or touch
// files or the network do nothing. Two tics follow, so scheduled map changes happen.
//
// Input: a byte choosing how the text runs (0: as typed or sent by a remote administrator, 1:
// as the configuration file, 2: as a map script, which allows variables only), then the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "c_cvars.h"
#include "c_dispatch.h"
#include "c_output.h"
#include "cmdlib.h"
#include "d_player.h"
#include "fuzz_server.h"
#include "i_error.h"
#include "sv_main.h"
#include "sv_rconecho.h"
#include "sv_rproto.h"

namespace
{
constexpr size_t PLAYERS = 2;
constexpr int TICS = 2;
const NetAddress ADDRESSES[PLAYERS] = {{{127, 0, 0, 10}, 0x3930}, {{127, 0, 0, 11}, 0x3931}};

enum Mode : uint8_t
{
    TYPED,
    CONFIGURATION,
    MAP_SCRIPT,
};

void StartGame()
{
    FZ_StartGame("MAP01", true, false, ADDRESSES, PLAYERS);
    if (player_t* admin = FZ_FindClient(ADDRESSES[0])) admin->client.rcon_authorised = true;
}

bool BothPlaying()
{
    for (const NetAddress& address : ADDRESSES)
        if (FZ_FindClient(address) == nullptr) return false;
    return true;
}

// Clears the loading flag however the text's run ends.
struct LoadingScope
{
    explicit LoadingScope(bool loading) { C_SetConfigLoading(loading); }
    ~LoadingScope() { C_SetConfigLoading(false); }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;
};

void RunText(Mode mode, const std::string& text)
{
    const LoadingScope scope(mode == CONFIGURATION);
    C_RunText(text.c_str(), mode == MAP_SCRIPT);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FZ_SetUpServer();
    if (!FZ_LoadSampleData()) return 1;
    FZ_DisableOutsideCommands();
    C_SetRemoteConsoleCopy(SV_CopyToRemoteConsoles);
    StartGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* pos = text.c_str();
    while ((pos = ParseToken(pos)) != nullptr)
    {
    }
    try
    {
        RunText(static_cast<Mode>(data[0] % 3), text);
        for (int tic = 0; tic < TICS; ++tic)
            FZ_RunTic();
    }
    catch (const CRecoverableError&)
    {
        // The server abandons the level and starts the next one; so does this target.
        StartGame();
    }
    FZ_ForgetConsoleState();
    if (!BothPlaying()) StartGame();
    return 0;
}
