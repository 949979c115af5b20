// The in-memory WAD writer of the data builder: named lumps and markers in order, written as an
// IWAD or PWAD to bytes or a file, and on request deliberately damaged for tests of the loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using WadBytes = std::vector<uint8_t>;

enum class WadKind
{
    Iwad,
    Pwad,
};

struct WadLump
{
    std::string name; // upper case, at most 8 characters
    WadBytes data;
};

struct WadImage
{
    WadKind kind = WadKind::Pwad;
    std::vector<WadLump> lumps;
};

// A directory entry that lies about where its lump is or how long it is.
struct WadFalseEntry
{
    size_t lump;
    int32_t position;
    int32_t size;
};

// What to get wrong in a written file; everything left empty is written correctly.
struct WadDamage
{
    std::string identification;             // replaces "IWAD"/"PWAD" when not empty (4 bytes)
    std::optional<int32_t> lumpCount;       // the header's count instead of the real one
    std::optional<int32_t> directoryOffset; // the header's offset instead of the real one
    std::vector<WadFalseEntry> falseEntries;
    std::optional<size_t> length; // the file cut to (or padded with zeros up to) this length
};

// Names are upper-cased; a name that is empty or longer than 8 characters is an error.
void WW_AddLump(WadImage& image, std::string_view name, WadBytes data);
void WW_AddTextLump(WadImage& image, std::string_view name, std::string_view text);
// A zero-size lump such as S_START or a map marker.
void WW_AddMarker(WadImage& image, std::string_view name);

// Layout: the 12-byte header, the lump data in order, then the 16-byte directory entries.
WadBytes WW_Bytes(const WadImage& image);
WadBytes WW_DamagedBytes(const WadImage& image, const WadDamage& damage);

// Written to a temporary file beside path, flushed and renamed into place.
void WW_WriteFile(const WadImage& image, const std::string& path);

// Little-endian record fields, shared by every writer of binary lumps.
void WW_PutInt16(WadBytes& out, int value);
void WW_PutInt32(WadBytes& out, int32_t value);
// The name upper-cased and zero-padded to 8 bytes; longer than 8 characters is an error.
void WW_PutName(WadBytes& out, std::string_view name);
