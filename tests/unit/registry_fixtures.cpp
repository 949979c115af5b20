// Data files for the registry tests: graphics lumps built in the test, loaded into the lump
// directory, and the check that a broken one ends start-up with the expected fatal error.
#include "registry_fixtures.h"

#include <gtest/gtest.h>

#include "child_checks.h"
#include "i_error.h"
#include "w_wad.h"

// Turns WAD images built in memory into loaded files, runs code that must fail, and reads or
// overwrites integers inside a lump's bytes. File names come from the position in the list, so a
// second call with the same directory reuses them. Failures are caught in a child process, which
// leaves the calling test able to go on.
void LoadImages(const TempDir& dir, const std::vector<WadImage>& images)
{
    std::vector<std::string> paths;
    for (size_t i = 0; i < images.size(); ++i)
    {
        paths.push_back(dir.File("file" + std::to_string(i) + ".wad"));
        WW_WriteFile(images[i], paths.back());
    }
    W_InitFiles(paths);
}

void ExpectFatal(const std::function<void()>& run, const std::string& message,
                 const std::vector<std::string>& printed)
{
    ExpectChildPasses(
        [&]
        {
            const ConsoleCapture console;
            std::string error = "(no error)";
            try
            {
                run();
            }
            catch (const CFatalError& fatal)
            {
                error = fatal.GetMessage();
            }
            // Only the text before the first newline is compared; without a newline, the whole
            // message is.
            EXPECT_EQ(error.substr(0, error.find('\n')), message);
            for (const std::string& line : printed)
                EXPECT_TRUE(console.Contains(line)) << line << " in\n" << console.Text();
        });
}

void Poke16(WadBytes& bytes, size_t at, int value)
{
    bytes.at(at) = uint8_t(value);
    bytes.at(at + 1) = uint8_t(value >> 8);
}

void Poke32(WadBytes& bytes, size_t at, int32_t value)
{
    const auto bits = uint32_t(value);
    Poke16(bytes, at, int(bits & 0xFFFF));
    Poke16(bytes, at + 2, int(bits >> 16));
}

int32_t Peek32(const WadBytes& bytes, size_t at)
{
    // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more can't
    // overflow a signed int.
    return int32_t(uint32_t(bytes.at(at)) | uint32_t(bytes.at(at + 1)) << 8 |
                   uint32_t(bytes.at(at + 2)) << 16 | uint32_t(bytes.at(at + 3)) << 24);
}
