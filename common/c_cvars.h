// Console variables: every setting of the server, a named value held as text and as a number,
// with a default, flags and an optional change callback.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

enum : uint32_t
{
    CVF_ARCHIVE = 1,      // written to the configuration file
    CVF_USERINFO = 2,     // a change calls the user-information hook (none on the server)
    CVF_SERVERINFO = 4,   // a change is re-applied and sent to the clients
    CVF_WRITEPROTECT = 8, // refuses Set once C_LockWriteProtected ran
    CVF_LATCH = 16,       // Set waits in `latched` until the next map
    CVF_USERMADE = 32,    // created by the set command
    CVF_DEMO = 64,        // reserved
    CVF_CHANGED = 128,    // set by every change, cleared at the next map
    CVF_DEFAULT = 256,    // still holds its default
    CVF_HEAP = 512,       // allocated by set; deleted when replaced
};

class cvar_t
{
public:
    using Callback = void (*)(cvar_t& var);

    cvar_t(const char* name, const char* defaultText, uint32_t flags, Callback callback = nullptr);
    virtual ~cvar_t();
    cvar_t(const cvar_t&) = delete;
    cvar_t& operator=(const cvar_t&) = delete;

    // Ignored for a write-protected variable once the lock is on.
    void Set(const char* text);
    void ForceSet(const char* text);
    // Integral values are written as integers, others with enough digits to read back exactly.
    void SetValue(double number);

    const char* cstring() const { return string.c_str(); }

    uint32_t flags = 0;
    Callback callback = nullptr;
    cvar_t* next = nullptr;
    std::string name;
    std::string string;
    float value = 0;
    std::optional<std::string> latched; // a value waiting for the next map, which may be ""
    std::string defaultString;
};

// Case-insensitive; the first match in list order (newest first). prev receives the variable
// before it in the list, or nullptr when it is the head.
cvar_t* C_FindCvar(const char* name, cvar_t** prev = nullptr);
// The head of the variable list, newest first.
cvar_t* C_FirstCvar();

void C_SetLatchedCvars();
void C_EnableCvarCallbacks();
void C_LockWriteProtected();
// Archives every CVF_ARCHIVE variable; a value waiting in `latched` is written instead of the
// current text, so a stop before the next map does not lose it.
void C_ArchiveCvars(FILE* file);

// True while the configuration file runs: variables created by set then get CVF_ARCHIVE.
void C_SetConfigLoading(bool loading);
bool C_ConfigLoading();

// Called after a CVF_SERVERINFO variable changed and was re-applied; the server uses it to
// send its settings to the clients.
using ServerInfoNotifier = void (*)(cvar_t& var);
void C_SetServerInfoNotifier(ServerInfoNotifier notifier);

// Texts of these variables are secrets: listings and echoes show them masked.
bool C_IsSecretCvar(const cvar_t& var);
// The text to show for a variable: a secret's text masked, "" when it is empty.
std::string C_CvarDisplayText(const cvar_t& var);
