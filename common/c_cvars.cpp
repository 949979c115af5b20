// Console variables: the global list, setting with write protection, latching and change
// hooks, and the set, get, toggle and cvarlist commands.
#include "c_cvars.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "c_dispatch.h"
#include "c_output.h"
#include "version.h"

// Keeps the variables in one singly linked list, newest at the head, which registration, lookup,
// archiving and listing walk. A change goes through Set, which applies the write lock, to
// ForceSet, which either parks the text in latched or stores it with its number and runs the
// hooks. C_SetLatchedCvars later feeds parked texts back through Set. Callbacks stay silent until
// C_EnableCvarCallbacks, and the write lock has no effect until C_LockWriteProtected, so both are
// startup steps whose order matters.
REGISTER_VERSION(c_cvars_cpp);

namespace
{
// Plain pointers and flags: constant-initialised, so variables of any module may register
// during static initialisation, and nothing here is destroyed before they are.
cvar_t* CvarList = nullptr;
// While this is false, ForceSet stores values but runs no callback; C_EnableCvarCallbacks makes up
// for it by calling each one once.
bool CallbacksEnabled = false;
bool WriteProtectLocked = false;
bool ConfigLoading = false;
ServerInfoNotifier Notifier = nullptr;

// Adding at the head makes a redeclared variable hide the older one of the same name until that
// one is retired.
void LinkCvar(cvar_t* var)
{
    var->next = CvarList;
    CvarList = var;
}

// By identity rather than by name, so an object that was already replaced is left alone.
void UnlinkCvar(cvar_t* var)
{
    // Walks the links rather than the variables, so the head needs no case of its own. An object
    // that is not in the list, such as a nameless or retired one, matches nothing.
    for (cvar_t** link = &CvarList; *link != nullptr; link = &(*link)->next)
    {
        if (*link == var)
        {
            *link = var->next;
            var->next = nullptr;
            return;
        }
    }
}

// A variable made by the set command lives on the heap and is freed here; one without CVF_HEAP
// just leaves the list, because its storage belongs to its module.
void RetireCvar(cvar_t* old)
{
    UnlinkCvar(old);
    if (old->flags & CVF_HEAP) delete old;
}

// Re-applies the variable with its hook flags cleared, so its callback runs once more, then
// lets the server tell the clients.
void ServerInfoChanged(cvar_t& var)
{
    // With CVF_SERVERINFO still set, the nested ForceSet would come back here without end. The
    // flags return before the notifier runs, so it sees them complete.
    const uint32_t saved = var.flags & (CVF_SERVERINFO | CVF_LATCH);
    var.flags &= ~saved;
    const std::string text = var.string;
    var.Set(text.c_str());
    var.flags |= saved;
    if (Notifier != nullptr) Notifier(var);
}

// One column shows one letter, so write protection hides latching, and latching hides the
// user-made mark.
char FlagLetter(uint32_t flags)
{
    if (flags & CVF_WRITEPROTECT) return '-';
    if (flags & CVF_LATCH) return 'L';
    if (flags & CVF_USERMADE) return '*';
    return ' ';
}

void PrintCvarValue(const cvar_t& var)
{
    C_Print(PRINT_NORMAL, "\"%s\" is \"%s\"\n", var.name.c_str(), C_CvarDisplayText(var).c_str());
}

// Integral values as integers; others with the fewest digits that read back exactly.
std::string FormatNumber(double number)
{
    char text[64];
    // Negative zero also compares equal to 0 and so never prints as "-0".
    if (number == 0) return "0";
    // Without this branch 100000 would come out as "1e+05", which already reads back exactly at
    // one digit.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e17)
    {
        snprintf(text, sizeof text, "%.0f", number);
        return text;
    }
    // Seventeen significant digits identify any double, so the loop ends with an exact text: 0.1
    // stops at precision 1, and 0.25 fails as "0.2" and stops at 2. NaN equals nothing and keeps
    // the last text.
    for (int precision = 1; precision <= 17; ++precision)
    {
        snprintf(text, sizeof text, "%.*g", precision, number);
        if (strtod(text, nullptr) == number) break;
    }
    return text;
}
} // namespace

cvar_t::cvar_t(const char* name, const char* defaultText, uint32_t flags, Callback callback)
    : callback(callback), defaultString(defaultText != nullptr ? defaultText : "")
{
    // The lookup has to come before LinkCvar, or it would find this object itself.
    cvar_t* const old = C_FindCvar(name);
    if (name != nullptr && name[0] != '\0')
    {
        this->name = name;
        LinkCvar(this);
    }
    if (old != nullptr)
    {
        // The older text wins over the default, so a value given by the set command before this
        // declaration survives. It is copied before RetireCvar may free its owner.
        ForceSet(old->string.c_str());
        RetireCvar(old);
    }
    else if (defaultText != nullptr)
    {
        ForceSet(defaultText);
    }
    // The flags are still 0 during the ForceSet above, so a latched variable gets its first text
    // at once and no server-info hook runs. Assigning them last also drops the CVF_CHANGED which
    // that call raised.
    this->flags = flags | CVF_DEFAULT;
}

cvar_t::~cvar_t()
{
    UnlinkCvar(this);
}

void cvar_t::Set(const char* text)
{
    if ((flags & CVF_WRITEPROTECT) && WriteProtectLocked) return;
    ForceSet(text);
}

void cvar_t::ForceSet(const char* text)
{
    // A copy: the text may be this variable's own string, and callbacks may set it again.
    std::string newText = text != nullptr ? text : "";
    flags |= CVF_CHANGED;
    if (flags & CVF_LATCH)
    {
        // The current string and value stay in force until C_SetLatchedCvars; a second change
        // before then replaces the waiting text.
        latched = std::move(newText);
    }
    else
    {
        string = std::move(newText);
        // Text that does not begin with a number gives 0, and "12abc" gives 12.
        value = static_cast<float>(strtod(string.c_str(), nullptr));
        // CVF_USERINFO has no hook on a server.
        if (flags & CVF_SERVERINFO) ServerInfoChanged(*this);
        if (CallbacksEnabled && callback != nullptr) callback(*this);
    }
    flags &= ~CVF_DEFAULT;
}

void cvar_t::SetValue(double number)
{
    Set(FormatNumber(number).c_str());
}

// A miss sets prev to nullptr just as a match at the head does, so callers must tell the two apart
// by the returned pointer.
cvar_t* C_FindCvar(const char* name, cvar_t** prev)
{
    cvar_t* before = nullptr;
    if (name != nullptr)
    {
        for (cvar_t* var = CvarList; var != nullptr; before = var, var = var->next)
        {
            if (strcasecmp(var->name.c_str(), name) == 0)
            {
                if (prev != nullptr) *prev = before;
                return var;
            }
        }
    }
    if (prev != nullptr) *prev = nullptr;
    return nullptr;
}

cvar_t* C_FirstCvar()
{
    return CvarList;
}

void C_SetLatchedCvars()
{
    for (cvar_t* var = CvarList; var != nullptr; var = var->next)
    {
        // Variables with CVF_CHANGED but no latch still pass, because their mark has to be cleared
        // below.
        if (!(var->flags & (CVF_LATCH | CVF_CHANGED))) continue;
        const uint32_t saved = var->flags;
        // Set would park the text again if the latch flag were still on.
        var->flags &= ~CVF_LATCH;
        if (var->latched)
        {
            // The text is moved out and the slot emptied first, so a callback run by Set finds
            // nothing waiting.
            const std::string text = std::move(*var->latched);
            var->latched.reset();
            var->Set(text.c_str());
        }
        var->flags = saved & ~CVF_CHANGED;
    }
}

void C_EnableCvarCallbacks()
{
    // Switched on before the loop, so a callback that sets another variable triggers that one's
    // callback too.
    CallbacksEnabled = true;
    for (cvar_t* var = CvarList; var != nullptr; var = var->next)
        if (var->callback != nullptr) var->callback(*var);
}

void C_LockWriteProtected()
{
    WriteProtectLocked = true;
}

void C_ArchiveCvars(FILE* file)
{
    for (const cvar_t* var = CvarList; var != nullptr; var = var->next)
    {
        if (!(var->flags & CVF_ARCHIVE)) continue;
        const bool waiting = (var->flags & CVF_LATCH) && var->latched;
        const std::string& text = waiting ? *var->latched : var->string;
        // Each line is a set command that the script runner can execute again; the quoting keeps
        // spaces, semicolons and a leading $ intact.
        fprintf(file, "set %s %s\n", var->name.c_str(), C_QuoteForArchive(text).c_str());
    }
}

void C_SetConfigLoading(bool loading)
{
    ConfigLoading = loading;
}
bool C_ConfigLoading()
{
    return ConfigLoading;
}

void C_SetServerInfoNotifier(ServerInfoNotifier notifier)
{
    Notifier = notifier;
}

bool C_IsSecretCvar(const cvar_t& var)
{
    static const char* const SECRETS[] = {"rcon_password", "password", "spectate_password"};
    for (const char* secret : SECRETS)
        if (strcasecmp(var.name.c_str(), secret) == 0) return true;
    return false;
}

std::string C_CvarDisplayText(const cvar_t& var)
{
    // An empty secret is shown as empty, which tells the operator that none is set; the fixed mask
    // does not reveal the length.
    if (!C_IsSecretCvar(var) || var.string.empty()) return var.string;
    return "********";
}

BEGIN_COMMAND(set)
{
    // An empty name would make an unlisted variable that nothing could ever free.
    if (argc != 3 || argv[1][0] == '\0')
    {
        C_Print(PRINT_NORMAL, "usage: set <variable> <value>\n");
        return;
    }
    cvar_t* var = C_FindCvar(argv[1]);
    if (var == nullptr)
    {
        // A variable first met in the configuration file is archived again, while one typed at the
        // console is not.
        const uint32_t archive = ConfigLoading ? uint32_t{CVF_ARCHIVE} : 0u;
        var = new cvar_t(argv[1], nullptr, CVF_USERMADE | CVF_HEAP | archive);
    }
    if (var->flags & CVF_WRITEPROTECT)
        C_Print(PRINT_NORMAL, "%s is write protected.\n", var->name.c_str());
    else if ((var->flags & CVF_LATCH) && var->string != argv[2])
        C_Print(PRINT_NORMAL, "%s will be changed for next game.\n", var->name.c_str());
    // Runs even when the text equals the current one, so a different text waiting in latched is
    // replaced.
    var->Set(argv[2]);
}

BEGIN_COMMAND(get)
{
    if (argc < 2)
    {
        C_Print(PRINT_NORMAL, "get: need variable name\n");
        return;
    }
    const cvar_t* var = C_FindCvar(argv[1]);
    if (var != nullptr)
        PrintCvarValue(*var);
    else
        C_Print(PRINT_NORMAL, "\"%s\" is unset\n", argv[1]);
}

BEGIN_COMMAND(toggle)
{
    if (argc < 2) return;
    cvar_t* var = C_FindCvar(argv[1]);
    if (var == nullptr) return;
    // Works on the number, not the text: 5 becomes 0, and text without a number counts as 0 and
    // becomes 1.
    var->SetValue(var->value == 0 ? 1 : 0);
    PrintCvarValue(*var);
}

BEGIN_COMMAND(cvarlist)
{
    int count = 0;
    for (const cvar_t* var = C_FirstCvar(); var != nullptr; var = var->next, ++count)
    {
        const uint32_t f = var->flags;
        C_Print(PRINT_NORMAL, "%c%c%c%c %s \"%s\"\n", (f & CVF_ARCHIVE) ? 'A' : ' ',
                (f & CVF_USERINFO) ? 'U' : ' ', (f & CVF_SERVERINFO) ? 'S' : ' ', FlagLetter(f),
                var->name.c_str(), C_CvarDisplayText(*var).c_str());
    }
    C_Print(PRINT_NORMAL, "%d cvars\n", count);
}
