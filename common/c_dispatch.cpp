// The command dispatcher: the command map, the action switches, the command tokenizer, aliases,
// scripts and the scripting commands exec, if, alias, cmdlist, key and echo.
#include "c_dispatch.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <strings.h>

#include "c_cvars.h"
#include "c_output.h"
#include "m_argv.h"
#include "m_files.h"
#include "version.h"

// Turns text into calls: C_RunText cuts it at semicolons, and C_RunLine splits each line into
// words and tries them as an action switch, then a command, then a variable. Aliases, scripts and
// conditions feed their own text back into C_RunText, so runs nest inside each other. What they
// share, such as the cvars-only mode, the stack of running scripts and the words held by a command
// object, is saved and restored by small scope objects. Commands are found through a map that
// holds plain pointers, and an alias removed during its own run is deleted only after that run.
REGISTER_VERSION(c_dispatch_cpp);

IMPLEMENT_CLASS(DConsoleCommand, DObject)
IMPLEMENT_CLASS(DConsoleAlias, DConsoleCommand)

uint8_t ActionStates[NUM_ACTIONS];

namespace
{
// Longer words are cut to this many bytes; the surplus is still read past, so it does not become a
// word of its own.
constexpr size_t MAX_TOKEN = 8191;
// Bounds chains of scripts with different names, which the check for a repeated name does not
// stop.
constexpr size_t MAX_EXEC_DEPTH = 32;
// Index of mlook in ActionStates; it must agree with the action number in the table below.
constexpr int ACTION_MLOOK = 0;

constexpr char LowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The second letter is added to three times the first, and each later one to twice the sum so far.
// For "use": 117 * 3 + 115 = 466, then 466 * 2 + 101 = 1033. Letters are folded to lower case
// first, and long names wrap around as unsigned arithmetic.
constexpr uint32_t ActionHashOf(const char* name)
{
    if (name[0] == '\0') return 0;
    uint32_t hash = static_cast<unsigned char>(LowerCase(name[0]));
    if (name[1] == '\0') return hash;
    hash = hash * 3 + static_cast<unsigned char>(LowerCase(name[1]));
    for (const char* c = name + 2; *c != '\0'; ++c)
        hash = hash * 2 + static_cast<unsigned char>(LowerCase(*c));
    return hash;
}

struct ActionBit
{
    // Hash of the name, which is the sort key of the table.
    uint32_t key;
    // Index into ActionStates, independent of the position in the table.
    int action;
    const char* name;
};

// Sorted by key, so a lookup can halve the range at each step.
constexpr ActionBit Actions[NUM_ACTIONS] = {
    {1033, 2, "use"},        {1869, 10, "back"},      {2020, 13, "left"},
    {2070, 16, "jump"},      {4205, 1, "klook"},      {4253, 0, "mlook"},
    {4312, 12, "right"},     {4362, 4, "speed"},      {8133, 3, "attack"},
    {8622, 9, "lookup"},     {8702, 15, "moveup"},    {8981, 7, "strafe"},
    {16836, 11, "forward"},  {34696, 8, "lookdown"},  {35012, 6, "moveleft"},
    {35016, 14, "movedown"}, {70248, 5, "moveright"}, {143693, 17, "showscores"},
};

// Runs at compile time. The strict comparison also rules out two names with the same key, which
// the binary search in C_FindAction could not tell apart.
constexpr bool ActionTableIsSound()
{
    for (int i = 0; i < NUM_ACTIONS; ++i)
    {
        if (Actions[i].key != ActionHashOf(Actions[i].name)) return false;
        if (i > 0 && Actions[i - 1].key >= Actions[i].key) return false;
    }
    return true;
}
static_assert(ActionTableIsSound(), "action keys must be the names' hashes, ascending");

cvar_t lookspring("lookspring", "1", CVF_ARCHIVE);

using CommandMap = std::map<std::string, DConsoleCommand*>;
using NameSet = std::map<std::string, int>;

// Built on first use and never destroyed: commands register during static initialisation and
// unregister during static destruction.
CommandMap& Commands()
{
    static CommandMap* const commands = new CommandMap;
    return *commands;
}

// Counts the holders of each name, since a replaced alias that is still running and its successor
// can hold the same one.
NameSet& KnownNames()
{
    static NameSet* const names = new NameSet;
    return *names;
}

bool ActionNamesAdded = false;
// Written through CvarsOnlyScope, so it falls back to its earlier state when a run ends.
bool CvarsOnly = false;
bool LastIf = false;
std::vector<std::string> ExecStack;
// One entry for each open #if, the innermost last; script lines run while that last entry is true.
std::vector<bool> Conditions;
// Aliases deleted while they run; each is deleted when its run returns.
std::vector<DConsoleCommand*> RetiredAliases;

void AddActionNames()
{
    for (const ActionBit& bit : Actions)
    {
        C_AddKnownName((std::string("+") + bit.name).c_str());
        C_AddKnownName((std::string("-") + bit.name).c_str());
    }
}

// ---- command tokenizer ----

// Bytes are compared as signed values, so bytes of 128 and above separate words too.
bool IsWordByte(char c)
{
    return static_cast<signed char>(c) > ' ';
}

// \" and \\ inside quotes stand for the second character.
bool IsEscapedPair(const char* pos)
{
    return pos[0] == '\\' && (pos[1] == '"' || pos[1] == '\\');
}

void AppendCapped(std::string& word, char c)
{
    if (word.size() < MAX_TOKEN) word += c;
}

// Expects pos just after the opening quote and returns the position after the closing one. Without
// a closing quote the word runs to the end of the text.
const char* ReadQuotedWord(const char* pos, std::string& word)
{
    for (; *pos != '\0'; ++pos)
    {
        if (*pos == '"') return pos + 1;
        // Steps over the backslash so that the next byte is taken literally; a backslash before
        // any other character is kept.
        if (IsEscapedPair(pos)) ++pos;
        AppendCapped(word, *pos);
    }
    return pos;
}

const char* ReadPlainWord(const char* pos, std::string& word)
{
    // The terminating zero is no word byte, so it ends the loop too. A quote in the middle of a
    // bare word is an ordinary byte here.
    for (; IsWordByte(*pos); ++pos)
        AppendCapped(word, *pos);
    return pos;
}

// "$name" becomes the variable's text; "$$text" is the literal "$text". Passwords are never
// substituted, so no echo or log line can show them.
void SubstituteVariable(std::string& word)
{
    if (word.empty() || word[0] != '$') return;
    if (word.size() > 1 && word[1] == '$')
    {
        word.erase(0, 1);
        return;
    }
    // A lone "$" looks up an empty name and stays as it is, as does the name of an unknown
    // variable.
    const cvar_t* var = C_FindCvar(word.c_str() + 1);
    // The inserted text is not read again: spaces in it do not split the word, and a $ in it is
    // not expanded.
    if (var != nullptr && !C_IsSecretCvar(*var)) word.assign(var->string, 0, MAX_TOKEN);
}

const char* SkipSeparators(const char* pos)
{
    while (*pos != '\0' && !IsWordByte(*pos))
        ++pos;
    return pos;
}

// Reads the word at or after pos into word; the position after it, or nullptr when none is left.
const char* ReadWord(const char* pos, std::string& word)
{
    pos = SkipSeparators(pos);
    if (*pos == '\0') return nullptr;
    word.clear();
    pos = *pos == '"' ? ReadQuotedWord(pos + 1, word) : ReadPlainWord(pos, word);
    // Applies to quoted words as well, which is why C_QuoteForArchive doubles a leading $.
    SubstituteVariable(word);
    return pos;
}

struct SplitLine
{
    std::vector<std::string> words;
    std::string whole; // the raw line from its first word on
    std::string rest;  // the raw line after its first word
};

SplitLine SplitWords(const char* line)
{
    SplitLine split;
    std::string word;
    const char* pos = ReadWord(line, word);
    if (pos == nullptr) return split;
    // Both raw texts keep their quotes and $ names. For the line say "a b" c the words are say, a
    // b and c, while rest is "a b" c with its quotes.
    split.whole = SkipSeparators(line);
    split.rest = SkipSeparators(pos);
    split.words.push_back(word);
    while ((pos = ReadWord(pos, word)) != nullptr)
        split.words.push_back(word);
    return split;
}

// The end of the line starting at pos: its first ';' outside double quotes, or the end.
const char* LineEnd(const char* pos)
{
    bool quoted = false;
    for (; *pos != '\0'; ++pos)
    {
        // An escaped quote must not toggle the state. In echo "a;b";quit the first semicolon is
        // inside quotes, so the line ends at the second.
        if (quoted && IsEscapedPair(pos))
            ++pos;
        else if (*pos == '"')
            quoted = !quoted;
        else if (*pos == ';' && !quoted)
            break;
    }
    return pos;
}

// ---- running commands ----

// A request for cvars-only mode covers the nested runs; the mode found is restored after.
class CvarsOnlyScope
{
public:
    // The request is combined by "or", so a nested run that asks for normal mode cannot leave the
    // restricted mode of the run around it.
    explicit CvarsOnlyScope(bool request) : m_Saved(CvarsOnly) { CvarsOnly = CvarsOnly || request; }
    ~CvarsOnlyScope() { CvarsOnly = m_Saved; }
    CvarsOnlyScope(const CvarsOnlyScope&) = delete;
    CvarsOnlyScope& operator=(const CvarsOnlyScope&) = delete;

private:
    bool m_Saved;
};

void DeleteIfRetired(DConsoleCommand* command)
{
    const auto found = std::find(RetiredAliases.begin(), RetiredAliases.end(), command);
    // The cast is valid because just aliases enter the list, so the search has to come first. An
    // alias still marked as running has to stay for its outer run.
    if (found == RetiredAliases.end() || static_cast<DConsoleAlias*>(command)->m_Running) return;
    RetiredAliases.erase(found);
    delete command;
}

// Gives a command the words of one run and gives back the outer run's words after it.
class ArgumentScope
{
public:
    // A command is one shared object, so a nested run of it would otherwise lose the outer run's
    // arguments. The words and rest must outlive this scope and stay unchanged in size, because
    // the command gets pointers into them.
    ArgumentScope(DConsoleCommand& command, std::vector<std::string>& words,
                  const std::string& rest)
        : m_Command(command), m_Argc(command.argc), m_Argv(command.argv), m_Args(command.args)
    {
        for (std::string& word : words)
            m_Pointers.push_back(word.data());
        // Ends the array with a null pointer, as argv of main does. The array's address is taken
        // after this, since adding an element may move it.
        m_Pointers.push_back(nullptr);
        command.argc = static_cast<int>(words.size());
        command.argv = m_Pointers.data();
        command.args = rest.c_str();
    }
    ~ArgumentScope()
    {
        m_Command.argc = m_Argc;
        m_Command.argv = m_Argv;
        m_Command.args = m_Args;
        // Has to be the last step, because it may delete the command whose fields were just
        // restored.
        DeleteIfRetired(&m_Command);
    }
    ArgumentScope(const ArgumentScope&) = delete;
    ArgumentScope& operator=(const ArgumentScope&) = delete;

private:
    DConsoleCommand& m_Command;
    int m_Argc;
    char** m_Argv;
    const char* m_Args;
    std::vector<char*> m_Pointers;
};

void RunCommand(DConsoleCommand& command, std::vector<std::string>& words, const std::string& rest)
{
    ArgumentScope scope(command, words, rest);
    command.Run();
}

// "+name" and "-name" switch an action; false when the word names none.
bool RunActionSwitch(const std::string& word)
{
    if (word[0] != '+' && word[0] != '-') return false;
    const int action = C_FindAction(word.c_str() + 1);
    // An unknown name is not an error here; the caller goes on to look for a command or variable
    // with the sign in its name.
    if (action < 0) return false;
    const bool pressed = word[0] == '+';
    ActionStates[action] = pressed;
    // Runs on release of mlook, and not at all when lookspring is 0.
    if (!pressed && action == ACTION_MLOOK && lookspring.value != 0) C_RunText("centerview", false);
    return true;
}

// A line whose first word is no command: shows or sets the variable of that name.
void RunVariableLine(SplitLine& line)
{
    const cvar_t* var = C_FindCvar(line.words[0].c_str());
    if (var == nullptr)
    {
        C_Print(PRINT_NORMAL, "Unknown command \"%s\"\n", line.words[0].c_str());
        return;
    }
    if (line.words.size() == 1)
    {
        C_Print(PRINT_NORMAL, "\"%s\" is \"%s\"\n", var->name.c_str(),
                C_CvarDisplayText(*var).c_str());
        return;
    }
    DConsoleCommand* set = C_FindCommand("set");
    if (set == nullptr)
    {
        C_Print(PRINT_NORMAL, "set command not found\n");
        return;
    }
    // Turns "name value" into "set name value", and the raw line from the name on becomes the args
    // of set. With two values there are too many words, and set prints its usage.
    line.words.insert(line.words.begin(), "set");
    RunCommand(*set, line.words, line.whole);
}

bool MayRunInCvarsOnlyMode(const std::string& name)
{
    // These two may run because the text they start goes through C_RunText, where the restriction
    // still holds.
    return name == "if" || name == "exec";
}

// ---- aliases ----

// Leaves the command map at once; an alias that is running is deleted when its run returns.
void RemoveAlias(DConsoleCommand* alias)
{
    const auto entry = Commands().find(alias->m_Name);
    // Compared by identity, so an entry that already belongs to a newer command stays.
    if (entry != Commands().end() && entry->second == alias) Commands().erase(entry);
    if (static_cast<DConsoleAlias*>(alias)->m_Running)
        RetiredAliases.push_back(alias);
    else
        delete alias;
}

// Holds a reference into the alias and writes to it on leaving, so the alias must not be deleted
// before Run has returned.
class RunningFlag
{
public:
    explicit RunningFlag(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~RunningFlag() { m_Flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& m_Flag;
};

// ---- scripts ----

// Keeps a script's name on the exec stack while it runs.
class ExecFrame
{
public:
    explicit ExecFrame(const char* name) { ExecStack.emplace_back(name); }
    ~ExecFrame() { ExecStack.pop_back(); }
    ExecFrame(const ExecFrame&) = delete;
    ExecFrame& operator=(const ExecFrame&) = delete;
};

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool IsExecuting(const char* name)
{
    // Compares the names as written, so the same file under another path counts as a different
    // script; the depth limit ends such a loop.
    return std::find(ExecStack.begin(), ExecStack.end(), name) != ExecStack.end();
}

void RunConditionLine(const std::string& line)
{
    if (StartsWith(line, "#if"))
    {
        // Skipping the # leaves an ordinary if command, whose result is then read from LastIf.
        // That command starts by clearing it, so an unknown variable or operator counts as false.
        C_RunText(line.c_str() + 1, false);
        Conditions.push_back(LastIf);
    }
    else if (StartsWith(line, "#else"))
    {
        if (Conditions.empty())
            C_Print(PRINT_NORMAL, "Ignoring stray #else\n");
        else
            Conditions.back() = !Conditions.back();
    }
    else if (Conditions.empty())
    {
        C_Print(PRINT_NORMAL, "Ignoring stray #endif\n");
    }
    else
    {
        Conditions.pop_back();
    }
}

bool IsConditionLine(const std::string& line)
{
    return StartsWith(line, "#if") || StartsWith(line, "#else") || StartsWith(line, "#endif");
}

void RunScriptLine(const std::string& line)
{
    if (line.empty() || StartsWith(line, "//")) return;
    // Condition lines are handled inside a skipped block too, so that each #if there still pairs
    // with its #endif.
    if (IsConditionLine(line))
        RunConditionLine(line);
    else if (Conditions.empty() || Conditions.back())
        C_RunText(line.c_str(), false);
}

void ExecScript(const char* name)
{
    if (IsExecuting(name) || ExecStack.size() >= MAX_EXEC_DEPTH)
    {
        C_Print(PRINT_NORMAL, "Ignoring recursive exec \"%s\"\n", name);
        return;
    }
    FileProblem problem;
    const std::optional<std::string> text = M_ReadRegularFile(name, MAX_SCRIPT_FILE_BYTES, problem);
    if (!text)
    {
        if (problem.kind == FileProblem::CANNOT_OPEN)
            C_Print(PRINT_NORMAL, "Could not open \"%s\"\n", name);
        else
            C_Print(PRINT_NORMAL, "Could not read \"%s\": %s\n", name,
                    problem.Text(MAX_SCRIPT_FILE_BYTES).c_str());
        return;
    }
    // Pushed after the file was read, so a script that failed to load never appears on the stack.
    ExecFrame frame(name);
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line))
    {
        // Files with CRLF line ends would otherwise carry a carriage return into conditions and
        // commands.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        RunScriptLine(line);
    }
}

// ---- joining words ----

// Words that the tokenizer would split, drop or read differently if written bare.
bool NeedsQuotes(const std::string& word)
{
    // Written bare, an empty word would vanish between the separators.
    if (word.empty()) return true;
    return std::any_of(word.begin(), word.end(),
                       [](char c) { return !IsWordByte(c) || c == ';' || c == '"'; });
}

std::string CommandLineWord(const std::string& word)
{
    if (NeedsQuotes(word)) return C_QuoteForArchive(word);
    // The tokenizer turns "$$x" back into "$x", so the doubled sign keeps the word from being
    // replaced by a variable's text.
    return word[0] == '$' ? "$" + word : word;
}
} // namespace

// ---- command objects ----

DConsoleCommand::DConsoleCommand(const char* name) : m_Name(name)
{
    // The first command built also registers the action names, whichever module it comes from.
    if (!ActionNamesAdded)
    {
        ActionNamesAdded = true;
        AddActionNames();
    }
    // A later command of the same name takes over the entry; the earlier object is not deleted
    // here.
    Commands()[m_Name] = this;
    C_AddKnownName(m_Name.c_str());
}

DConsoleCommand::~DConsoleCommand()
{
    C_ReleaseKnownName(m_Name.c_str());
    // Whoever deletes a command removes it from the map; this only keeps a stale entry from
    // outliving an object that nobody removed.
    const auto entry = Commands().find(m_Name);
    // When an alias has redefined itself, the name already leads to its successor, which must
    // survive the deletion of the old object.
    if (entry != Commands().end() && entry->second == this) Commands().erase(entry);
}

DConsoleAlias::DConsoleAlias(const char* name, const char* command)
    : DConsoleCommand(name), m_Command(command)
{
}

void DConsoleAlias::Run()
{
    // The flag is still set when the alias's own text calls it again, so the inner call is dropped
    // and the rest of the text goes on.
    if (m_Running)
    {
        C_Print(PRINT_NORMAL, "warning: ignored recursive alias");
        return;
    }
    RunningFlag running(m_Running);
    C_RunText(m_Command.c_str(), false);
}

DConsoleCommand* C_FindCommand(const char* name)
{
    const auto entry = Commands().find(name);
    return entry == Commands().end() ? nullptr : entry->second;
}

void C_AddKnownName(const char* name)
{
    ++KnownNames()[name];
}

void C_ReleaseKnownName(const char* name)
{
    const auto entry = KnownNames().find(name);
    // The name stays known until its last holder lets go.
    if (entry != KnownNames().end() && --entry->second <= 0) KnownNames().erase(entry);
}

int C_KnownNameCount(const char* name)
{
    const auto entry = KnownNames().find(name);
    return entry == KnownNames().end() ? 0 : entry->second;
}

// ---- actions ----

uint32_t C_ActionHash(const char* name)
{
    return ActionHashOf(name);
}

int C_FindAction(const char* name)
{
    const uint32_t key = C_ActionHash(name);
    // Finds the first key not below the wanted one. An empty name hashes to 0, lands on the first
    // entry and fails the key test below.
    const ActionBit* found =
        std::lower_bound(std::begin(Actions), std::end(Actions), key,
                         [](const ActionBit& bit, uint32_t k) { return bit.key < k; });
    if (found == std::end(Actions) || found->key != key) return -1;
    // Equal keys do not prove equal names: "urg" hashes to 1033 just as "use" does.
    return strcasecmp(found->name, name) == 0 ? found->action : -1;
}

void C_ClearActions()
{
    // Starts at 2, so the states of mlook (0) and klook (1) survive.
    for (int i = 2; i < NUM_ACTIONS; ++i)
        ActionStates[i] = 0;
}

bool C_LastIfResult()
{
    return LastIf;
}

// ---- running text ----

void C_RunText(const char* text, bool cvarsOnly)
{
    if (text == nullptr || *text == '\0') return;
    // The text may belong to an alias or a variable that the commands change.
    const std::string copy(text);
    const char* pos = copy.c_str();
    for (;;)
    {
        const char* end = LineEnd(pos);
        {
            CvarsOnlyScope mode(cvarsOnly);
            C_RunLine(std::string(pos, end).c_str());
        }
        // Text that ends in a semicolon gives one more, empty line, which C_RunLine ignores.
        if (*end == '\0') return;
        pos = end + 1;
    }
}

void C_RunLine(const char* line)
{
    SplitLine split = SplitWords(line);
    if (split.words.empty()) return;
    const std::string& name = split.words[0];
    if (RunActionSwitch(name)) return;

    // Commands come before variables, so a variable with a command's name has to be reached
    // through set and get.
    DConsoleCommand* command = C_FindCommand(name.c_str());
    if (command == nullptr)
    {
        RunVariableLine(split);
        return;
    }
    if (CvarsOnly && !MayRunInCvarsOnlyMode(name))
    {
        C_Print(PRINT_NORMAL, "Not a cvar command \"%s\"\n", name.c_str());
        return;
    }
    // An alias may be deleted before this returns, so command must not be used afterwards.
    RunCommand(*command, split.words, split.rest);
}

void C_RunCommandLine(bool setOnly)
{
    const int count = Args.NumArgs();
    int i = 1;
    while (i < count)
    {
        const char* arg = Args.GetArg(i++);
        if (arg[0] != '+') continue;
        std::vector<const char*> words{arg + 1};
        // The words of one command reach up to the next argument that begins with - or +.
        for (; i < count && Args.GetArg(i)[0] != '-' && Args.GetArg(i)[0] != '+'; ++i)
            words.push_back(Args.GetArg(i));
        // Two calls share the work: with "+map MAP01 +set a 1", setOnly true runs just the set,
        // and false just the map command.
        if ((strcasecmp(words[0], "set") == 0) != setOnly) continue;
        // The shell has already removed its quotes, so they are put back where a word holds spaces
        // or semicolons.
        C_RunLine(C_BuildCommandLine(static_cast<int>(words.size()), words.data()).c_str());
    }
}

std::string C_BuildCommandLine(int count, const char* const* words)
{
    std::string line;
    for (int i = 0; i < count; ++i)
    {
        line += CommandLineWord(words[i]);
        // The space after the last word is harmless, since the tokenizer skips separators.
        line += ' ';
    }
    return line;
}

// The inverse of reading a quoted word: a"b becomes "a\"b", and $x becomes "$$x", so that reading
// it back gives the same text.
std::string C_QuoteForArchive(const std::string& text)
{
    std::string quoted = "\"";
    if (!text.empty() && text[0] == '$') quoted += '$';
    for (char c : text)
    {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

int C_ListCommands(bool aliases)
{
    int count = 0;
    for (const auto& [name, command] : Commands())
    {
        ++count;
        if (aliases && command->IsAlias())
            C_Print(PRINT_NORMAL, "%s : %s\n", name.c_str(),
                    static_cast<DConsoleAlias*>(command)->m_Command.c_str());
        else if (!aliases && !command->IsAlias())
            C_Print(PRINT_NORMAL, "%s\n", name.c_str());
    }
    return count;
}

void C_ArchiveAliases(FILE* file)
{
    for (const auto& [name, command] : Commands())
    {
        if (!command->IsAlias()) continue;
        const std::string text = static_cast<DConsoleAlias*>(command)->m_Command;
        // The text is one quoted word, so reading it back takes the three-argument path of alias
        // and keeps its semicolons.
        fprintf(file, "alias %s %s\n", C_QuoteForArchive(name).c_str(),
                C_QuoteForArchive(text).c_str());
    }
}

// ---- commands ----

BEGIN_COMMAND(exec)
{
    if (argc > 1) ExecScript(argv[1]);
}

BEGIN_COMMAND(if)
{
    // Cleared before the checks, so each early return below leaves the condition false.
    LastIf = false;
    if (argc < 4) return;
    const cvar_t* var = C_FindCvar(argv[1]);
    if (var == nullptr)
    {
        C_Print(PRINT_NORMAL, "if: no cvar named %s\n", argv[1]);
        return;
    }
    // Compares text with case, so "1" and "1.0" differ.
    const bool equal = var->string == argv[3];
    if (strcmp(argv[2], "eq") == 0)
        LastIf = equal;
    else if (strcmp(argv[2], "ne") == 0)
        LastIf = !equal;
    else
    {
        C_Print(PRINT_NORMAL, "if: no operator %s\n", argv[2]);
        C_Print(PRINT_NORMAL, "if: operators are eq, ne\n");
        return;
    }
    // In "if x eq 1 echo hi" argc is 6, so the two words from argv[4] on are run. Joining them
    // with quotes keeps texts already substituted from being split or expanded again.
    if (LastIf && argc > 4) C_RunText(C_BuildCommandLine(argc - 4, argv + 4).c_str(), false);
}

BEGIN_COMMAND(alias)
{
    if (argc == 1)
    {
        C_Print(PRINT_NORMAL, "Current alias commands:\n");
        C_ListCommands(true);
        return;
    }
    DConsoleCommand* existing = C_FindCommand(argv[1]);
    if (existing != nullptr && !existing->IsAlias())
    {
        C_Print(PRINT_NORMAL, "%s: is a command, can not become an alias\n", argv[1]);
        return;
    }
    // The old alias goes before the new one is made; with just a name given, this removal is the
    // whole job.
    if (existing != nullptr)
        RemoveAlias(existing);
    else if (argc == 2)
        C_Print(PRINT_NORMAL, "%s: not an alias\n", argv[1]);
    if (argc == 2) return;
    // One word is the text as given, so "c1;c2" stays one alias of two commands.
    const std::string text = argc == 3 ? argv[2] : C_BuildCommandLine(argc - 2, argv + 2);
    // The constructor enters the object in the command map, and RemoveAlias frees it later.
    new DConsoleAlias(argv[1], text.c_str());
}

BEGIN_COMMAND(cmdlist)
{
    for (const ActionBit& bit : Actions)
    {
        C_Print(PRINT_NORMAL, "+%s\n", bit.name);
        C_Print(PRINT_NORMAL, "-%s\n", bit.name);
    }
    const int count = C_ListCommands(false);
    // Each action was printed twice, once with each sign.
    C_Print(PRINT_NORMAL, "%d commands\n", count + 2 * NUM_ACTIONS);
}

BEGIN_COMMAND(key)
{
    if (argc < 2) return;
    std::string line;
    for (int i = 1; i < argc; ++i)
    {
        char hash[16];
        // A space, eight digits and the terminator need 10 bytes, so 16 suffice for any 32-bit
        // hash; "use" gives 00000409.
        snprintf(hash, sizeof hash, " %08x", C_ActionHash(argv[i]));
        line += hash;
    }
    C_Print(PRINT_NORMAL, "%s\n", line.c_str());
}

BEGIN_COMMAND(echo)
{
    if (argc < 2) return;
    std::string text;
    for (int i = 1; i < argc; ++i)
    {
        text += argv[i];
        text += ' ';
    }
    // Passed as an argument rather than as the format, so percent signs in the text print as they
    // are.
    C_Print(PRINT_NORMAL, "%s\n", text.c_str());
}
