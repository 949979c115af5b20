// Reads a data file's source directory: entries sorted by name, each turned into lumps by its
// extension, subdirectories wrapped in section markers.
#include "data_directory.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "graphics_description.h"
#include "i_error.h"
#include "map_builder.h"
#include "version.h"

// Walks a source directory in sorted order and appends what it finds to one WadImage, so path
// order decides lump order. DD_ReadDirectory owns the image and passes it by reference to
// AddEntry, which goes one level down for a subdirectory and hands plain files to AddFile. AddFile
// picks the compiler or the raw copy. Failures travel up as CRecoverableError, and AddEntry puts
// the path in front of them on the way.
REGISTER_VERSION(data_directory_cpp);

namespace
{
namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) throw CRecoverableError("cannot read " + path.string());
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw CRecoverableError("cannot read " + path.string());
    return content;
}

std::vector<fs::path> SortedEntries(const fs::path& directory)
{
    // The error code form reports a failed open here instead of throwing a filesystem exception,
    // which the handlers for CRecoverableError would not catch.
    std::error_code error;
    fs::directory_iterator listing(directory, error);
    if (error)
        throw CRecoverableError("cannot list " + directory.string() + ": " + error.message());
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : listing)
        entries.push_back(entry.path());
    // A directory listing comes in no specified order; sorting makes the same source give the same
    // lump order.
    std::sort(entries.begin(), entries.end());
    return entries;
}

void AddFile(WadImage& image, const fs::path& path)
{
    // The comparison is case-sensitive, so NAME.MAP is refused.
    const std::string extension = path.extension().string();
    const std::string name = path.stem().string();
    if (extension == ".map")
        MB_AddMap(image, ReadWholeFile(path));
    else if (extension == ".gfx")
        GD_AddGraphics(image, ReadWholeFile(path));
    else if (extension == ".txt")
        WW_AddTextLump(image, name, ReadWholeFile(path));
    else if (extension == ".lmp")
    {
        const std::string bytes = ReadWholeFile(path);
        WW_AddLump(image, name, WadBytes(bytes.begin(), bytes.end()));
    }
    else
        throw CRecoverableError("do not know what to make of this file");
}

// Errors are reported with the file they came from; one already naming a file inside this
// entry passes on as it is.
void AddEntry(WadImage& image, const fs::path& path, bool inSection)
{
    try
    {
        // If the type can't be found out, the answer is false and the entry goes to AddFile.
        std::error_code ignored;
        if (!fs::is_directory(path, ignored))
            AddFile(image, path);
        else if (inSection)
            throw CRecoverableError("sections do not nest");
        else
        {
            const std::string section = path.filename().string();
            WW_AddMarker(image, section + "_START");
            // Passing true makes a directory found inside this one an error. An empty directory
            // still produces both markers.
            for (const fs::path& entry : SortedEntries(path))
                AddEntry(image, entry, true);
            WW_AddMarker(image, section + "_END");
        }
    }
    catch (const CRecoverableError& error)
    {
        // With src/F/A.lmp, the inner call produces "src/F/A.lmp: ...", which already begins with
        // the outer path src/F, so the outer call leaves it alone.
        if (error.GetMessage().rfind(path.string(), 0) == 0) throw;
        throw CRecoverableError(path.string() + ": " + error.GetMessage());
    }
}
} // namespace

WadImage DD_ReadDirectory(const std::string& directory, WadKind kind)
{
    WadImage image;
    image.kind = kind;
    for (const fs::path& entry : SortedEntries(directory))
        AddEntry(image, entry, false);
    return image;
}
