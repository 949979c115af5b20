// Fuzz target of the command line: arguments and three response files from the input, the
// response files expanded, the options looked up, and the '+' commands run in both passes with
// the commands that end the process or touch files doing nothing. Response files are the
// target's own: every '@' that would name another file is made harmless first.
//
// Input: FZ_SplitLumps of four parts: the arguments, separated by zero bytes, then the texts of
// the response files 0, 1 and 2, which arguments name as "@0", "@1" and "@2".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "c_dispatch.h"
#include "fuzz_lumps.h"
#include "fuzz_server.h"
#include "i_error.h"
#include "m_argv.h"

namespace
{
constexpr size_t RESPONSE_FILES = 3;

bool InWord(char c)
{
    return c >= '!' && c <= 'z';
}

bool NamesOwnFile(const std::string& text, size_t at)
{
    return at + 1 < text.size() && text[at + 1] >= '0' &&
           text[at + 1] < char('0' + RESPONSE_FILES) &&
           (at + 2 == text.size() || !InWord(text[at + 2]));
}

char Directory[] = "/tmp/command_line_fuzz.XXXXXX";

std::string ResponseFilePath(size_t index)
{
    return std::string(Directory) + "/" + std::to_string(index);
}

// "@0" to "@2" name the target's own files; any other '@' becomes '#'.
std::string Harmless(const std::string& text)
{
    std::string harmless;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '@')
            harmless += text[i];
        else if (NamesOwnFile(text, i))
            harmless += "@" + ResponseFilePath(size_t(text[++i] - '0'));
        else
            harmless += '#';
    }
    return harmless;
}

std::vector<std::string> Arguments(const WadBytes& part)
{
    std::vector<std::string> args = {"tovsrv"};
    std::string word;
    for (const uint8_t byte : part)
    {
        if (byte != 0)
        {
            word += char(byte);
            continue;
        }
        args.push_back(Harmless(word));
        word.clear();
    }
    args.push_back(Harmless(word));
    return args;
}

void WriteResponseFile(size_t index, const WadBytes& text)
{
    FILE* file = fopen(ResponseFilePath(index).c_str(), "wb");
    if (file == nullptr) abort();
    const std::string harmless = Harmless(std::string(text.begin(), text.end()));
    fwrite(harmless.data(), 1, harmless.size(), file);
    fclose(file);
}

void LookUpOptions()
{
    for (const char* option : {"-config", "-iwad", "-port", "-skill", "-timer", "-warp"})
    {
        Args.CheckParm(option);
        Args.CheckValue(option);
    }
    Args.GatherFiles("-file", ".wad", true);
}

void MakeOwnDirectory()
{
    if (mkdtemp(Directory) == nullptr) abort();
    atexit(
        []
        {
            for (size_t i = 0; i < RESPONSE_FILES; ++i)
                unlink(ResponseFilePath(i).c_str());
            rmdir(Directory);
        });
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FZ_SetUpServer();
    FZ_DisableOutsideCommands();
    MakeOwnDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<WadBytes> parts = FZ_SplitLumps(data, size, 1 + RESPONSE_FILES);
    for (size_t i = 0; i < RESPONSE_FILES; ++i)
        WriteResponseFile(i, parts[1 + i]);
    Args.SetArgs(Arguments(parts[0]));
    try
    {
        M_ExpandResponseFiles();
        LookUpOptions();
        C_RunCommandLine(true);
        C_RunCommandLine(false);
    }
    catch (const CVarkError&)
    {
        // All of it happens at start-up, which ends with the message of a fatal error (a
        // response file that cannot be read) or goes on after a recoverable one.
    }
    FZ_ForgetConsoleState();
    return 0;
}
