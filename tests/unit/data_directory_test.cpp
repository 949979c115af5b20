// Unit tests of the data directory reader: lumps in name order by file kind, sections between
// markers, maps compiled in place, and errors that name the file at fault.
#include "data_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "i_error.h"
#include "test_support.h"

namespace
{
// Each test builds a small source tree in a TempDir, hands its path to DD_ReadDirectory, and
// checks either the image that comes back or the text of the CRecoverableError it throws. The good
// tree mixes plain files, a map source and a subdirectory, which becomes a section between F_START
// and F_END. Room is the map source: one .map file turns into the MAP01 marker and the ten lumps
// from THINGS to BLOCKMAP. Names reduces an image to its lump names, so order can be compared as a
// whole.
const char* const Room = "map MAP01\nsector a rect=0,0,64,64 floorflat=F ceilflat=C wall=W\n";

std::vector<std::string> Names(const WadImage& image)
{
    std::vector<std::string> names;
    for (const WadLump& lump : image.lumps)
        names.push_back(lump.name);
    return names;
}

TEST(DataDirectoryTest, EntriesBecomeLumpsInNameOrder)
{
    // The files are written out of order, floor2 before floor1 and zz first, so creation order
    // cannot produce the expected list by accident.
    const TempDir dir;
    dir.Write("zz.txt", "last");
    dir.Write("mapinfo.txt", "map MAP01\n");
    // The explicit length is needed because the content starts with a zero byte; built from the
    // bare literal, the string would be empty.
    dir.Write("colormap.lmp", std::string("\x00\x01\x02", 3));
    dir.Write("e1.map", Room);
    std::filesystem::create_directory(dir.File("F"));
    dir.Write("F/floor2.lmp", std::string(4096, '\x07'));
    dir.Write("F/floor1.lmp", std::string(4096, '\x05'));
    const WadImage image = DD_ReadDirectory(dir.Path(), WadKind::Iwad);
    EXPECT_EQ(image.kind, WadKind::Iwad);
    const std::vector<std::string> expected{
        "F_START", "FLOOR1",   "FLOOR2",   "F_END",    "COLORMAP", "MAP01",
        "THINGS",  "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",     "SSECTORS",
        "NODES",   "SECTORS",  "REJECT",   "BLOCKMAP", "MAPINFO",  "ZZ"};
    EXPECT_EQ(Names(image), expected);
    // Lump 1 is FLOOR1 and lump 4 is COLORMAP in the list above. Checking their bytes shows that
    // the data was sorted along with the names.
    EXPECT_EQ(image.lumps[1].data, WadBytes(4096, 5));
    EXPECT_EQ(image.lumps[4].data, (WadBytes{0, 1, 2}));
    EXPECT_EQ(std::string(image.lumps.back().data.begin(), image.lumps.back().data.end()), "last");
}

TEST(DataDirectoryTest, BadEntriesAreErrorsNamingTheFile)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // name, content ("/" = directory)
        std::string file;
        const char* message;
    };
    const Case cases[] = {
        {"unknown kind", {{"notes.doc", "x"}}, "notes.doc", "do not know what to make"},
        {"name too long", {{"longlumpname.txt", "x"}}, "longlumpname.txt", "1 to 8 characters"},
        {"bad map", {{"m.map", "map MAP01\nsector a rect=0,0,64\n"}}, "m.map", "line 2"},
        {"nested section", {{"S", "/"}, {"S/T", "/"}}, "S/T", "sections do not nest"},
        {"bad file in a section", {{"S", "/"}, {"S/x.bin", "x"}}, "S/x.bin", "do not know"},
    };
    for (const Case& c : cases)
    {
        // Every case gets its own directory, so a bad entry from one case cannot trigger the error
        // expected by the next.
        SCOPED_TRACE(c.what);
        const TempDir dir;
        for (const auto& [name, content] : c.files)
        {
            // create_directory makes a single level, so a case must list "S" before anything
            // inside it.
            if (content == "/")
                std::filesystem::create_directory(dir.File(name));
            else
                dir.Write(name, content);
        }
        try
        {
            DD_ReadDirectory(dir.Path(), WadKind::Pwad);
            ADD_FAILURE() << "no error";
        }
        catch (const CRecoverableError& error)
        {
            // rfind with position 0 can match only at the very start, so the message has to begin
            // with the full path of the faulty file and a colon.
            EXPECT_EQ(error.GetMessage().rfind(dir.File(c.file) + ": ", 0), 0u)
                << error.GetMessage();
            EXPECT_NE(error.GetMessage().find(c.message), std::string::npos) << error.GetMessage();
        }
    }
    EXPECT_THROW(DD_ReadDirectory("/nonexistent/source", WadKind::Pwad), CRecoverableError);
}
} // namespace
