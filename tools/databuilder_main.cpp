// The data builder program: compiles the map descriptions and collects the lumps of a source
// directory into one WAD file.
#include <cstdio>
#include <string>
#include <vector>

#include "data_directory.h"
#include "i_error.h"
#include "version.h"
#include "wad_writer.h"

// Takes an output name and a source directory from the command line, builds the whole WAD image in
// memory and writes it out. Writing starts after the directory has been read completely, so an
// error in a source file ends the run before WW_WriteFile is reached. The exit status is 0 on
// success, 1 for a reported build error and 2 for a wrong command line.
REGISTER_VERSION(databuilder_main_cpp);

namespace
{
const char* const Usage =
    "usage: databuilder [-iwad] OUTPUT.wad SOURCE_DIRECTORY\n"
    "  Entries of the directory are added in name order:\n"
    "    NAME.map  a map description, compiled into the map's eleven lumps\n"
    "    NAME.gfx  a graphics description, compiled into patches, textures, flats,\n"
    "              colour maps, switches, animations and sprite frames\n"
    "    NAME.txt  a text lump NAME\n"
    "    NAME.lmp  a lump NAME with the file's bytes\n"
    "    X/        a section X_START, the lumps of X/ in name order, X_END (F/ for flats)\n"
    "  Lump names are upper-cased and at most 8 characters.\n";

struct Options
{
    WadKind kind = WadKind::Pwad;
    std::string output;
    std::string source;
};

// The -iwad switch is recognised as the first word alone; anywhere else it counts as an ordinary
// word, so "OUT.wad SRC -iwad" has three words and is refused. On false, options may be partly
// filled in and main does not use it.
bool ParseArguments(int argc, char** argv, Options& options)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && words[0] == "-iwad")
    {
        options.kind = WadKind::Iwad;
        words.erase(words.begin());
    }
    if (words.size() != 2) return false;
    options.output = words[0];
    options.source = words[1];
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseArguments(argc, argv, options))
    {
        fputs(Usage, stderr);
        return 2;
    }
    try
    {
        const WadImage image = DD_ReadDirectory(options.source, options.kind);
        WW_WriteFile(image, options.output);
        printf("%s: %zu lumps\n", options.output.c_str(), image.lumps.size());
        return 0;
    }
    catch (const CVarkError& error)
    {
        fprintf(stderr, "databuilder: %s\n", error.GetMessage().c_str());
        return 1;
    }
}
