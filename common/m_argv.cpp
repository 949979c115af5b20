// The process's argument list: option lookup, gathering of file lists and the expansion of
// "@file" response files.
#include "m_argv.h"

#include <cstring>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "c_output.h"
#include "i_error.h"
#include "m_files.h"
#include "version.h"

REGISTER_VERSION(m_argv_cpp);

IMPLEMENT_CLASS(DArgs, DObject)

DArgs Args;

namespace
{
bool EndsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t length = strlen(suffix);
    return text.size() >= length && strcasecmp(text.c_str() + text.size() - length, suffix) == 0;
}

// Gathering stops at an empty argument or at the next option or command.
bool EndsFileList(const std::string& arg)
{
    return arg.empty() || arg[0] == '-' || arg[0] == '+';
}

bool IsLeadingFile(const std::string& arg, const char* extension, bool acceptPlain)
{
    return EndsWithNoCase(arg, extension) || (acceptPlain && arg.find('.') == std::string::npos);
}
} // namespace

DArgs::DArgs(int count, const char* const* strings)
{
    SetArgs(count, strings);
}

void DArgs::SetArgs(int count, const char* const* strings)
{
    m_Args.clear();
    for (int i = 0; i < count; ++i)
        m_Args.emplace_back(strings[i]);
}

const char* DArgs::GetArg(int i) const
{
    return i >= 0 && i < NumArgs() ? m_Args[i].c_str() : nullptr;
}

int DArgs::CheckParm(const char* option) const
{
    if (option == nullptr) return 0;
    for (int i = 1; i < NumArgs(); ++i)
        if (strcasecmp(m_Args[i].c_str(), option) == 0) return i;
    return 0;
}

const char* DArgs::CheckValue(const char* option) const
{
    const int i = CheckParm(option);
    return i > 0 ? GetArg(i + 1) : nullptr;
}

DArgs DArgs::GatherFiles(const char* option, const char* extension, bool acceptPlain) const
{
    const char* ext = extension != nullptr ? extension : "";
    std::vector<std::string> files;
    for (int i = 1; i < NumArgs() && !EndsFileList(m_Args[i]); ++i)
        if (IsLeadingFile(m_Args[i], ext, acceptPlain)) files.push_back(m_Args[i]);

    const int at = CheckParm(option);
    if (at > 0)
        for (int i = at + 1; i < NumArgs() && !EndsFileList(m_Args[i]); ++i)
            files.push_back(m_Args[i]);
    return DArgs(std::move(files));
}

std::vector<std::string> DArgs::GetArgsFrom(int i) const
{
    if (i < 0) i = 0;
    if (i >= NumArgs()) return {};
    return std::vector<std::string>(m_Args.begin() + i, m_Args.end());
}

namespace
{
// A file is known by its device and inode, so no spelling of its name can hide a cycle.
struct FileId
{
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

using FileChain = std::vector<FileId>;

// A word is a run of bytes from '!' to 'z'; every other byte separates words. A separator at
// the very start gives one empty word first.
std::vector<std::string> SplitResponseWords(const std::string& text)
{
    std::vector<std::string> words;
    if (!text.empty() && !(text[0] >= '!' && text[0] <= 'z')) words.emplace_back();
    size_t i = 0;
    while (i < text.size())
    {
        const size_t start = i;
        while (i < text.size() && text[i] >= '!' && text[i] <= 'z')
            ++i;
        if (i > start)
            words.emplace_back(text, start, i - start);
        else
            ++i;
    }
    return words;
}

[[noreturn]] void RefuseResponseFile(const char* name, const FileProblem& problem)
{
    if (problem.kind == FileProblem::CANNOT_OPEN) I_RaiseFatal("\nNo such response file!");
    I_RaiseFatal("\nResponse file %s: %s", name, problem.Text(MAX_SCRIPT_FILE_BYTES).c_str());
}

// The command line would be incomplete without the file, so one that cannot be read, or is
// no regular file of sane size, ends the start-up.
std::string ReadResponseFile(const char* name, FileId& id)
{
    FileProblem problem;
    const int fd = M_OpenRegularFile(name, MAX_SCRIPT_FILE_BYTES, problem);
    if (fd < 0) RefuseResponseFile(name, problem);
    struct stat info = {};
    fstat(fd, &info);
    id = {info.st_dev, info.st_ino};
    const std::optional<std::string> text = M_ReadOpenFile(fd, MAX_SCRIPT_FILE_BYTES, problem);
    close(fd);
    if (!text) RefuseResponseFile(name, problem);
    return *text;
}

bool InChain(const FileChain& chain, const FileId& id)
{
    for (const FileId& f : chain)
        if (f == id) return true;
    return false;
}

// Puts words, all read through chain, in the place of argument i.
void ReplaceArgument(std::vector<std::string>& args, std::vector<FileChain>& chains, size_t i,
                     const std::vector<std::string>& words, const FileChain& chain)
{
    args.erase(args.begin() + i);
    chains.erase(chains.begin() + i);
    args.insert(args.begin() + i, words.begin(), words.end());
    chains.insert(chains.begin() + i, words.size(), chain);
}

// Expands argument i; returns the position to look at next.
size_t ExpandAt(std::vector<std::string>& args, std::vector<FileChain>& chains, size_t i)
{
    const std::string name = args[i].substr(1);
    FileId id;
    const std::string text = ReadResponseFile(name.c_str(), id);
    if (InChain(chains[i], id))
    {
        // Dropped, not expanded: a file read from inside itself would grow the list forever.
        C_Print(PRINT_NORMAL, "Response file %s is already being read; ignored\n", name.c_str());
        ReplaceArgument(args, chains, i, {}, {});
        return i;
    }
    C_Print(PRINT_NORMAL, "Found response file %s!\n", name.c_str());
    const std::vector<std::string> words = SplitResponseWords(text);

    FileChain chain = chains[i];
    chain.push_back(id);
    ReplaceArgument(args, chains, i, words, chain);
    return i + 1;
}
} // namespace

void M_ExpandResponseFiles()
{
    std::vector<std::string> args = Args.All();
    // For every argument, the response files it was read from.
    std::vector<FileChain> chains(args.size());
    size_t i = 1;
    while (i < args.size())
    {
        if (!args[i].empty() && args[i][0] == '@')
            i = ExpandAt(args, chains, i);
        else
            ++i;
    }
    Args.SetArgs(std::move(args));
}
