// The in-memory WAD writer: lump list, byte layout, damaged variants for loader tests and the
// atomic file write.
#include "wad_writer.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "i_error.h"
#include "version.h"

// Builds a WAD image lump by lump and turns it into bytes. Both byte functions go through Layout,
// which computes the true directory first and then applies whatever damage was asked for, none in
// the plain case. WW_WriteFile takes the undamaged bytes and puts them in place by way of a
// temporary file. Bad names, oversized images and file errors are raised as CRecoverableError.
REGISTER_VERSION(wad_writer_cpp);

namespace
{
constexpr size_t HeaderSize = 12;
constexpr size_t EntrySize = 16;

std::string CheckedLumpName(std::string_view name)
{
    if (name.empty() || name.size() > 8)
        throw CRecoverableError("name \"" + std::string(name) + "\" must have 1 to 8 characters");
    std::string upper(name);
    for (char& c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    return upper;
}

void PutInt32At(WadBytes& out, size_t at, int32_t value)
{
    // Shifting the unsigned form gives the same bytes on any host: 300 becomes 2C 01 00 00. The
    // four bytes at the given offset must already exist.
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(bits >> (8 * i));
}

// The true directory: each lump's position and size as laid out after the header.
std::vector<WadFalseEntry> TrueEntries(const WadImage& image)
{
    std::vector<WadFalseEntry> entries;
    // Positions and sizes are 32-bit signed fields; the directory follows the data.
    const size_t limit = size_t(INT32_MAX) - EntrySize * image.lumps.size();
    size_t position = HeaderSize;
    for (size_t i = 0; i < image.lumps.size(); ++i)
    {
        const size_t size = image.lumps[i].data.size();
        // Comparing with the room left, rather than adding first, keeps the sum from wrapping.
        // Lumps of 10 and 5 bytes get positions 12 and 22, and the directory then starts at 27.
        if (size > limit - position) throw CRecoverableError("WAD image too large");
        entries.push_back({i, int32_t(position), int32_t(size)});
        position += size;
    }
    return entries;
}

WadBytes Layout(const WadImage& image, const WadDamage& damage)
{
    std::vector<WadFalseEntry> entries = TrueEntries(image);
    // The header is reserved now and filled in last, since the directory's offset is known only
    // once the data is in place.
    WadBytes out(HeaderSize);
    const std::string id = image.kind == WadKind::Iwad ? "IWAD" : "PWAD";
    const std::string& shownId = damage.identification.empty() ? id : damage.identification;
    for (size_t i = 0; i < 4; ++i)
        out[i] = i < shownId.size() ? uint8_t(shownId[i]) : 0;
    for (const WadLump& lump : image.lumps)
        out.insert(out.end(), lump.data.begin(), lump.data.end());

    const size_t directory = out.size();
    // An entry for a lump that doesn't exist is ignored, and of several for one lump the last
    // wins. Names are still taken from the image.
    for (const WadFalseEntry& wrong : damage.falseEntries)
        if (wrong.lump < entries.size()) entries[wrong.lump] = wrong;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        WW_PutInt32(out, entries[i].position);
        WW_PutInt32(out, entries[i].size);
        WW_PutName(out, image.lumps[i].name);
    }
    PutInt32At(out, 4, damage.lumpCount.value_or(int32_t(image.lumps.size())));
    PutInt32At(out, 8, damage.directoryOffset.value_or(int32_t(directory)));
    // This has to come last: a length under 12 would leave no room for the header fields written
    // above.
    if (damage.length) out.resize(*damage.length);
    return out;
}

// Reports the failure with the error of the call that failed, after removing the partial file.
[[noreturn]] void DiscardAndRaise(const std::string& temporary, const std::string& what,
                                  const std::string& path)
{
    // Saved first because remove may change errno.
    const int error = errno;
    remove(temporary.c_str());
    throw CRecoverableError(what + " " + path + ": " + strerror(error));
}
} // namespace

// The name is checked before anything is appended, so a bad one leaves the image unchanged.
// Duplicate names are kept as separate lumps.
void WW_AddLump(WadImage& image, std::string_view name, WadBytes data)
{
    image.lumps.push_back({CheckedLumpName(name), std::move(data)});
}

void WW_AddTextLump(WadImage& image, std::string_view name, std::string_view text)
{
    WW_AddLump(image, name, WadBytes(text.begin(), text.end()));
}

void WW_AddMarker(WadImage& image, std::string_view name)
{
    WW_AddLump(image, name, {});
}

WadBytes WW_Bytes(const WadImage& image)
{
    return Layout(image, WadDamage{});
}

WadBytes WW_DamagedBytes(const WadImage& image, const WadDamage& damage)
{
    return Layout(image, damage);
}

void WW_WriteFile(const WadImage& image, const std::string& path)
{
    const WadBytes bytes = WW_Bytes(image);
    const std::string temporary = path + ".tmp";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (file == nullptr) DiscardAndRaise(temporary, "cannot create", temporary);
    // fflush hands the buffered bytes to the system and fsync pushes them to the disk, so the
    // rename below doesn't publish a file whose data is still unwritten.
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                         fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (!written)
    {
        // fclose may overwrite errno, which DiscardAndRaise reads for its message.
        const int error = errno;
        fclose(file);
        errno = error;
        DiscardAndRaise(temporary, "cannot write", temporary);
    }
    if (fclose(file) != 0) DiscardAndRaise(temporary, "cannot write", temporary);
    if (rename(temporary.c_str(), path.c_str()) != 0)
        DiscardAndRaise(temporary, "cannot rename into place", path);
}

void WW_PutInt16(WadBytes& out, int value)
{
    // Keeps the low 16 bits, so one function serves signed and unsigned fields: -1 and 65535 both
    // give FF FF.
    const auto bits = static_cast<uint16_t>(value);
    out.push_back(uint8_t(bits));
    out.push_back(uint8_t(bits >> 8));
}

void WW_PutInt32(WadBytes& out, int32_t value)
{
    out.resize(out.size() + 4);
    PutInt32At(out, out.size() - 4, value);
}

void WW_PutName(WadBytes& out, std::string_view name)
{
    // An empty name is allowed here, unlike in WW_AddLump, and gives eight zero bytes.
    const std::string upper = name.empty() ? std::string() : CheckedLumpName(name);
    for (size_t i = 0; i < 8; ++i)
        out.push_back(i < upper.size() ? uint8_t(upper[i]) : 0);
}
