// The command dispatcher: turns command text into work. Splits text into lines and words,
// handles the +/- action switches, runs command objects and aliases, falls back to console
// variables; also runs the '+' commands of the process arguments.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dobject.h"

class AActor;

class DConsoleCommand : public DObject
{
    DECLARE_CLASS(DConsoleCommand, DObject)
public:
    explicit DConsoleCommand(const char* name);
    ~DConsoleCommand() override;

    virtual void Run() = 0;
    virtual bool IsAlias() const { return false; }

    std::string m_Name;
    AActor* m_Instigator = nullptr;
    // The words of the current run, the command name first; each run has its own and an
    // inner run of the same command restores them when it returns.
    int argc = 0;
    char** argv = nullptr;
    // The raw rest of the line after the command name.
    const char* args = "";
};

class DConsoleAlias : public DConsoleCommand
{
    DECLARE_CLASS(DConsoleAlias, DConsoleCommand)
public:
    DConsoleAlias(const char* name, const char* command);
    void Run() override;
    bool IsAlias() const override { return true; }

    bool m_Running = false;
    std::string m_Command;
};

// Defines a command class Cmd_<name> and its one instance; the body follows in braces.
#define BEGIN_COMMAND(name)                                                                        \
    namespace                                                                                      \
    {                                                                                              \
    class Cmd_##name : public DConsoleCommand                                                      \
    {                                                                                              \
    public:                                                                                        \
        Cmd_##name() : DConsoleCommand(#name) {}                                                   \
        void Run() override;                                                                       \
    };                                                                                             \
    Cmd_##name Cmd_##name##_instance;                                                              \
    }                                                                                              \
    void Cmd_##name::Run()

// Exact, case-sensitive lookup in the command map; nullptr when absent.
DConsoleCommand* C_FindCommand(const char* name);

// The reference-counted set of every command, alias, variable and action name.
void C_AddKnownName(const char* name);
void C_ReleaseKnownName(const char* name);
int C_KnownNameCount(const char* name);

void C_RunText(const char* text, bool cvarsOnly);
void C_RunLine(const char* line);
void C_RunCommandLine(bool setOnly);
// Joins words for running again: each followed by a blank, quoted where it holds a blank, a
// ';' or a quote (with \" and \\ inside the quotes).
std::string C_BuildCommandLine(int count, const char* const* words);
int C_ListCommands(bool aliases);
void C_ArchiveAliases(FILE* file);
// A text as one quoted word that reads back exactly: \" and \\ inside, a leading $ doubled.
std::string C_QuoteForArchive(const std::string& text);

// The 18 action switches (+use, -attack, ...).
constexpr int NUM_ACTIONS = 18;
extern uint8_t ActionStates[NUM_ACTIONS];
uint32_t C_ActionHash(const char* name);
// The action number of a name, found by name; -1 for none.
int C_FindAction(const char* name);
// Clears actions 2 to 17 (done at every level load).
void C_ClearActions();

// Set by every if command.
bool C_LastIfResult();
