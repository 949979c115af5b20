// The lump directory: finds the data files, identifies the game data set, combines the
// directories of all loaded files with their namespaces and serves lumps through a zone cache.
#include "w_wad.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "c_output.h"
#include "cmdlib.h"
#include "gi.h"
#include "i_error.h"
#include "i_system.h"
#include "m_argv.h"
#include "m_files.h"
#include "md5.h"
#include "version.h"
#include "z_zone.h"

// Start-up runs through D_OpenDataFiles, which identifies the game, resolves the requested names
// to paths and hands them to W_InitFiles. Each file's directory is then read, checked and appended
// to Lumps, whose index is the lump number, and the namespaces are regrouped before the cache
// slots are sized. Lookups scan Lumps, reads use the descriptor that the lump's file field selects
// in OpenFiles, and cached lumps are held through LumpCache. These lists belong together, so
// W_CloseFiles empties them together, and a new load renumbers the lumps.
REGISTER_VERSION(w_wad_cpp);

std::vector<std::string> WadFiles;
// After D_OpenDataFiles, entry i belongs to WadFiles[i]; it is empty when that file was skipped or
// could not be digested.
std::vector<std::string> WadDigests;
std::vector<std::string> WadNames;
int GameMode = GAME_UNDETERMINED;
int GameMission = MISSION_EPISODIC;

namespace
{
constexpr size_t HEADER_SIZE = 12;
constexpr size_t IDENTIFICATION_SIZE = 4;
constexpr size_t ENTRY_SIZE = 16;
// A full eight-character name has no terminator, so names are copied and compared by size, not as
// C strings.
constexpr size_t NAME_SIZE = 8;
// Leaves room for the markers the grouping adds, so every lump number fits an int.
constexpr size_t MAX_LUMPS = INT_MAX - 8;

// Files are appended in load order and the namespace groups moved to the end. The file field of a
// lump indexes OpenFiles and is -1 for the markers made by the grouping.
std::vector<lumpinfo_t> Lumps;
// Descriptors rather than stdio streams: a read buffer would hide a file changed on disk.
std::vector<int> OpenFiles;
// One owner slot per lump. The zone keeps the slots' addresses, so the vector is sized once
// per load and never resized while a lump is cached.
std::vector<void*> LumpCache;

using LumpName = std::array<char, NAME_SIZE>;

char UpperChar(char c)
{
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast.
    return static_cast<char>(toupper(static_cast<unsigned char>(c)));
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = UpperChar(c);
    return text;
}

// Upper-cased, cut to 8 characters and NUL-padded; text need not be terminated within 8.
LumpName MakeLumpName(const char* text)
{
    // The zero fill supplies the padding that whole-name comparison relies on; a null text gives
    // eight zero bytes.
    LumpName name{};
    for (size_t i = 0; text != nullptr && i < NAME_SIZE && text[i] != '\0'; ++i)
        name[i] = UpperChar(text[i]);
    return name;
}

bool HasName(const lumpinfo_t& lump, const LumpName& name)
{
    return memcmp(lump.name, name.data(), NAME_SIZE) == 0;
}

bool IsLump(int lump)
{
    return lump >= 0 && static_cast<size_t>(lump) < Lumps.size();
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// ---- Reading a data file's directory ----

// Reads length bytes at offset; false unless all of them were there.
using ByteReader = std::function<bool(uint64_t offset, void* to, size_t length)>;

// Built byte by byte, so neither the host's byte order nor the alignment matters. The bytes 0C 01
// 00 00 give 12 + 256 = 268. Widening to unsigned first keeps the shift by 24 from overflowing a
// signed int.
int32_t ReadLittle32(const uint8_t* bytes)
{
    return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

// The result has no lumps, so a caller that only walks the lumps finds nothing, while AddFile
// tests the fault to report it.
WadDirectory Damaged(std::string fault)
{
    WadDirectory directory;
    directory.fault = std::move(fault);
    return directory;
}

// A file without a known identification is taken whole as one lump, even when it is empty. The
// limit comes from the signed 32-bit size field. AppendLumps supplies the name and file number,
// which are not known here.
WadDirectory SingleLump(uint64_t fileSize)
{
    if (fileSize > INT32_MAX) return Damaged("too large for a single lump");
    WadDirectory directory;
    directory.singleLump = true;
    directory.lumps.push_back(lumpinfo_t{{}, -1, 0, static_cast<int32_t>(fileSize), NS_GLOBAL});
    return directory;
}

bool IsWadIdentification(const uint8_t* id)
{
    return memcmp(id, "IWAD", IDENTIFICATION_SIZE) == 0 ||
           memcmp(id, "PWAD", IDENTIFICATION_SIZE) == 0;
}

// An entry is 16 bytes: the position in bytes 0 to 3, the size in 4 to 7 and the name in 8 to 15.
// The file stays -1 until AppendLumps assigns it.
lumpinfo_t EntryAt(const uint8_t* entry)
{
    lumpinfo_t lump{};
    lump.file = -1;
    lump.position = ReadLittle32(entry);
    lump.size = ReadLittle32(entry + 4);
    memcpy(lump.name, entry + 8, NAME_SIZE);
    return lump;
}

bool LiesInFile(const lumpinfo_t& lump, uint64_t fileSize)
{
    // The signs are tested before the casts, and the sum is taken in 64 bits so two large values
    // cannot wrap. In a file of 128 bytes, position 100 with size 28 just fits and size 29 does
    // not.
    return lump.position >= 0 && lump.size >= 0 &&
           uint64_t(lump.position) + uint64_t(lump.size) <= fileSize;
}

WadDirectory ReadEntries(int32_t count, int32_t offset, uint64_t fileSize, const ByteReader& read)
{
    if (count < 0) return Damaged("negative lump count");
    const uint64_t bytes = uint64_t(count) * ENTRY_SIZE;
    // Checked before the table is allocated, so a huge count cannot ask for more memory than the
    // file has bytes. With offset 108, two entries need a file of at least 140 bytes. A count of
    // zero passes and gives an empty directory.
    if (offset < 0 || uint64_t(offset) + bytes > fileSize)
        return Damaged("directory beyond the end of the file");
    std::vector<uint8_t> table(bytes);
    if (!read(uint64_t(offset), table.data(), table.size()))
        return Damaged("directory could not be read");

    WadDirectory directory;
    directory.lumps.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        directory.lumps.push_back(EntryAt(&table[size_t(i) * ENTRY_SIZE]));
        // One bad entry rejects the whole file, so later code can rely on the position and size of
        // each lump it accepted.
        if (!LiesInFile(directory.lumps.back(), fileSize))
            return Damaged("lump " + std::to_string(i) + " lies beyond the end of the file");
    }
    return directory;
}

// The checks work on any source of bytes through read: ReadFileDirectory passes a descriptor and
// W_ParseDirectory a block of memory.
WadDirectory ReadDirectory(uint64_t fileSize, const ByteReader& read)
{
    uint8_t header[HEADER_SIZE];
    // Files shorter than a header are read only as far as they go, because they may still be
    // single lumps. One of 4 to 11 bytes that begins with an identification is a truncated data
    // file instead.
    const size_t length = size_t(std::min<uint64_t>(fileSize, HEADER_SIZE));
    if (!read(0, header, length)) return Damaged("header could not be read");
    if (length < IDENTIFICATION_SIZE || !IsWadIdentification(header)) return SingleLump(fileSize);
    if (length < HEADER_SIZE) return Damaged("truncated header");
    return ReadEntries(ReadLittle32(header + 4), ReadLittle32(header + 8), fileSize, read);
}

// Only a regular file: a FIFO would block the server and a device never ends.
int OpenForReading(const std::string& path)
{
    FileProblem problem;
    return M_OpenRegularFile(path, NO_SIZE_LIMIT, problem);
}

// The bytes read, fewer than length only at the end of the file or on an error.
size_t ReadAt(int file, uint64_t offset, void* to, size_t length)
{
    // pread may return less than was asked, so the loop continues from where it stopped and
    // retries after a signal. It leaves the descriptor's own position alone, so reads of different
    // lumps do not disturb each other.
    size_t done = 0;
    while (done < length)
    {
        const ssize_t got =
            pread(file, static_cast<char*>(to) + done, length - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += size_t(got);
    }
    return done;
}

std::optional<uint64_t> FileSize(int file)
{
    struct stat info;
    if (fstat(file, &info) != 0 || info.st_size < 0) return std::nullopt;
    return uint64_t(info.st_size);
}

WadDirectory ReadFileDirectory(int file, uint64_t fileSize)
{
    return ReadDirectory(fileSize, [file](uint64_t offset, void* to, size_t length)
                         { return ReadAt(file, offset, to, length) == length; });
}

// The file's directory, or nothing when it cannot be opened or measured.
std::optional<WadDirectory> ReadDirectoryOfPath(const std::string& path)
{
    const int file = OpenForReading(path);
    if (file < 0) return std::nullopt;
    const std::optional<uint64_t> size = FileSize(file);
    std::optional<WadDirectory> directory;
    if (size) directory = ReadFileDirectory(file, *size);
    // The directory holds plain values and no descriptor, so the file can be closed before it is
    // returned.
    close(file);
    return directory;
}

// ---- Loading the files ----

void AppendLumps(WadDirectory& directory, const std::string& path, int file)
{
    // Only here is the path known from which a single lump takes its name: the base name,
    // upper-cased and cut to eight characters.
    if (directory.singleLump)
    {
        const LumpName name = MakeLumpName(FileBaseName(path).c_str());
        memcpy(directory.lumps[0].name, name.data(), NAME_SIZE);
    }
    for (lumpinfo_t& lump : directory.lumps)
    {
        lump.file = file;
        Lumps.push_back(lump);
    }
}

// Adds one file's lumps; returns its digest, empty when it was skipped.
std::string AddFile(const std::string& given)
{
    const std::string path = ToForwardSlashes(given);
    const int file = OpenForReading(path);
    if (file < 0)
    {
        C_Print(PRINT_NORMAL, " couldn't open %s\n", path.c_str());
        // A skipped file is not an error. The empty digest still fills its place, so the digests
        // stay in step with the files.
        return "";
    }
    C_Print(PRINT_NORMAL, "adding %s\n", path.c_str());
    const std::optional<uint64_t> size = FileSize(file);
    if (!size)
    {
        // The descriptor is not in OpenFiles yet, so W_CloseFiles would not find it once the error
        // unwinds.
        close(file);
        I_RaiseRecoverable("Error fstating");
    }
    WadDirectory directory = ReadFileDirectory(file, *size);
    // Written as a subtraction so that it cannot overflow; Lumps.size() never exceeds MAX_LUMPS
    // because each file passes this test before it is appended.
    if (directory.fault.empty() && directory.lumps.size() > MAX_LUMPS - Lumps.size())
        directory.fault = "too many lumps";
    if (!directory.fault.empty())
    {
        C_Print(PRINT_NORMAL, " skipped %s: %s\n", path.c_str(), directory.fault.c_str());
        close(file);
        return "";
    }
    // The size before the push is the index the descriptor takes on the next line, so the two
    // steps must keep this order.
    AppendLumps(directory, path, int(OpenFiles.size()));
    OpenFiles.push_back(file);
    if (directory.singleLump)
        C_Print(PRINT_NORMAL, " (single lump)\n");
    else
        C_Print(PRINT_NORMAL, " (%d lumps)\n", int(directory.lumps.size()));
    return W_MD5(path);
}

// Only neighbours are compared: A, A, B, A becomes A, B, A, and the second A is loaded again.
std::vector<std::string> WithoutAdjacentRepeats(const std::vector<std::string>& files)
{
    std::vector<std::string> kept;
    for (const std::string& file : files)
        if (kept.empty() || kept.back() != file) kept.push_back(file);
    return kept;
}

std::vector<std::string> LoadFiles(const std::vector<std::string>& files)
{
    std::vector<std::string> digests;
    for (const std::string& file : WithoutAdjacentRepeats(files))
        digests.push_back(AddFile(file));
    // Reached when each file was skipped or had no lumps; W_InitFiles then closes whatever was
    // opened.
    if (Lumps.empty()) I_RaiseRecoverable("W_InitFiles: no files found");
    W_GroupNamespaces(Lumps, Args.CheckParm("-noflathack") == 0);
    // Grouping drops and adds marker records and so changes the number of lumps. The slots can
    // only be sized after it, when the lump numbers are final.
    LumpCache.assign(Lumps.size(), nullptr);
    return digests;
}

// ---- Namespaces ----

struct NamespaceMarkers
{
    const char* start;
    const char* end;
    int namespc;
};

constexpr NamespaceMarkers NAMESPACE_MARKERS[] = {
    {"S_START", "S_END", NS_SPRITES},
    {"F_START", "F_END", NS_FLATS},
    {"C_START", "C_END", NS_COLORMAPS},
};

// A doubled first letter counts too, so FF_START opens flats and SS_END closes sprites.
bool IsMarker(const lumpinfo_t& lump, const LumpName& marker)
{
    // A lump already placed in another namespace by an earlier pass is content there, whatever its
    // name.
    if (lump.namespc != NS_GLOBAL) return false;
    return HasName(lump, marker) ||
           (lump.name[0] == marker[0] && memcmp(lump.name + 1, marker.data(), NAME_SIZE - 1) == 0);
}

// With size 0 and file -1 it reads as an empty lump without an error, since zero bytes are
// expected and zero are delivered.
lumpinfo_t MarkerRecord(const LumpName& name)
{
    lumpinfo_t marker{};
    memcpy(marker.name, name.data(), NAME_SIZE);
    marker.file = -1;
    return marker;
}

// Lump positions of the first start marker and the last end marker.
struct Stretch
{
    size_t first;
    size_t last;
};

// Add-ons often close their flats with F_END alone. When end markers outnumber start
// markers, the flats run from the first start marker to the last end marker.
std::optional<Stretch> FlatHackStretch(const std::vector<lumpinfo_t>& lumps, const LumpName& start,
                                       const LumpName& end)
{
    // Starts count up and ends count down, so a negative balance means surplus ends. F_START,
    // F_END, F_END gives 1 - 2 = -1, and the stretch runs from the first marker to the third.
    int64_t balance = 0;
    std::optional<size_t> firstStart, lastStart, lastEnd;
    for (size_t i = 0; i < lumps.size(); ++i)
    {
        if (IsMarker(lumps[i], start))
        {
            ++balance;
            if (!firstStart) firstStart = i;
            lastStart = i;
        }
        else if (IsMarker(lumps[i], end))
        {
            --balance;
            lastEnd = i;
        }
    }
    // A start after the last end has nothing to close it and must not hide a surplus end. F_START,
    // F_END, F_END, F_START balances to 0 and becomes -1 here.
    if (lastEnd && lastStart && *lastEnd < *lastStart) --balance;
    if (balance >= 0 || !firstStart || !lastEnd || *lastEnd < *firstStart) return std::nullopt;
    return Stretch{*firstStart, *lastEnd};
}

// One pass over the directory for one namespace: markers dropped, the lumps between them
// collected into the group, everything else kept in its order.
class NamespaceWalk
{
public:
    NamespaceWalk(const std::vector<lumpinfo_t>& lumps, const NamespaceMarkers& markers,
                  std::optional<Stretch> hack)
        : m_Lumps(lumps), m_Start(MakeLumpName(markers.start)), m_End(MakeLumpName(markers.end)),
          m_Namespace(markers.namespc), m_Hack(hack)
    {
    }

    // The regrouped directory, or nothing when no section was found.
    std::optional<std::vector<lumpinfo_t>> Run()
    {
        for (size_t i = 0; i < m_Lumps.size(); ++i)
            Visit(i);
        // Without a start marker the caller keeps its directory as it was, and no empty pair of
        // markers is added.
        if (!m_Opened) return std::nullopt;
        // One new pair encloses the lumps of all sections, at the end of the directory. With
        // sprites, flats and colour maps processed in that order, their groups follow the global
        // lumps in the same order.
        m_Kept.push_back(MarkerRecord(m_Start));
        m_Kept.insert(m_Kept.end(), m_Group.begin(), m_Group.end());
        m_Kept.push_back(MarkerRecord(m_End));
        // A member is not moved implicitly on return. The move empties m_Kept, so a walk can be
        // run only once.
        return std::move(m_Kept);
    }

private:
    enum Where
    {
        OUTSIDE,
        SECTION,
        HACK_SECTION,
    };

    void Visit(size_t i)
    {
        if (m_Where == HACK_SECTION)
            InHackSection(i);
        else if (m_Where == SECTION)
            InSection(i);
        else
            Outside(i);
    }

    void Outside(size_t i)
    {
        // Only a start marker matters here; an end marker outside a section is kept like any other
        // lump.
        if (!IsMarker(m_Lumps[i], m_Start))
        {
            m_Kept.push_back(m_Lumps[i]);
            return;
        }
        m_Opened = true;
        // Only the stretch's first marker opens the tolerant section. A start marker after the
        // stretch's end opens an ordinary one.
        m_Where = m_Hack && i == m_Hack->first ? HACK_SECTION : SECTION;
    }

    // A section never spans files: the first lump of another file is outside again.
    void InSection(size_t i)
    {
        if (IsMarker(m_Lumps[i], m_End))
            m_Where = OUTSIDE;
        else if (m_Lumps[i].file != m_Lumps[i - 1].file)
        {
            m_Where = OUTSIDE;
            // The lump goes through Outside because it may itself be a start marker that opens the
            // next file's section.
            Outside(i);
        }
        else
            Join(m_Lumps[i]);
    }

    void InHackSection(size_t i)
    {
        // Unlike an ordinary section, this one crosses files and passes over inner end markers,
        // because only the stretch's last position closes it. In between, size alone decides:
        // lumps of exactly FLAT_SIZE bytes become flats and the others keep their place among the
        // global lumps.
        if (i == m_Hack->last)
            m_Where = OUTSIDE;
        else if (m_Lumps[i].size == FLAT_SIZE)
            Join(m_Lumps[i]);
        else
            m_Kept.push_back(m_Lumps[i]);
    }

    // Taken by value because the input directory is read-only. File and position stay unchanged,
    // so a regrouped lump is still read from its original place.
    void Join(lumpinfo_t lump)
    {
        lump.namespc = m_Namespace;
        m_Group.push_back(lump);
    }

    // Held by reference, so the caller may replace the directory only after Run has returned.
    const std::vector<lumpinfo_t>& m_Lumps;
    const LumpName m_Start;
    const LumpName m_End;
    const int m_Namespace;
    const std::optional<Stretch> m_Hack;
    Where m_Where = OUTSIDE;
    bool m_Opened = false;
    std::vector<lumpinfo_t> m_Kept;
    std::vector<lumpinfo_t> m_Group;
};

// ---- The cache ----

// Operators know this failure by the name of the tag check and the place it guards.
constexpr const char* CACHE_MARK_ERROR = "Z_CT at common/w_wad:706";

bool CarriesZoneMark(const void* memory)
{
    // The zone's header lies directly before the memory it hands out, so stepping back by its size
    // reaches the mark.
    const auto* block =
        reinterpret_cast<const memblock_t*>(static_cast<const char*>(memory) - ZONE_BLOCK_HEADER);
    return block->id == ZONEID;
}

size_t ReadLumpBytes(const lumpinfo_t& lump, void* to)
{
    // Marker records have file -1 and end here with no bytes read.
    if (lump.file < 0 || size_t(lump.file) >= OpenFiles.size()) return 0;
    return ReadAt(OpenFiles[size_t(lump.file)], uint64_t(lump.position), to, size_t(lump.size));
}

// A lump that could not be read whole is not kept, so the next request reads it again.
void ReadIntoCache(int lump, int tag, void*& slot)
{
    const size_t size = size_t(Lumps[size_t(lump)].size);
    // The extra byte takes the terminator written at the end, so a text lump can be read as a C
    // string. The zone receives the slot's address and fills the slot through it; nothing here
    // assigns it.
    auto* bytes = static_cast<char*>(Z_Malloc(size + 1, tag, &slot));
    try
    {
        W_ReadLump(lump, bytes);
    }
    catch (const CRecoverableError&)
    {
        Z_Free(bytes);
        throw;
    }
    bytes[size] = '\0';
}

// ---- The search path ----

void AddSearchDirectory(std::vector<std::string>& directories, std::string_view given)
{
    // Skips the empty pieces that a doubled or trailing semicolon leaves.
    if (given.empty()) return;
    std::string directory = ToForwardSlashes(std::string(given));
    // The closing slash lets callers join a file name directly and makes "data" and "data/"
    // compare as equal.
    if (directory.back() != '/') directory += '/';
    if (directories.empty() || directories.back() != directory) directories.push_back(directory);
}

void AddSearchList(std::vector<std::string>& directories, const char* list)
{
    if (list == nullptr) return;
    std::string_view rest = list;
    for (size_t split = rest.find(';'); split != std::string_view::npos; split = rest.find(';'))
    {
        AddSearchDirectory(directories, rest.substr(0, split));
        rest.remove_prefix(split + 1);
    }
    // The piece after the last semicolon, or the whole list when it has none. For "a;b" the loop
    // adds "a/" and this line "b/".
    AddSearchDirectory(directories, rest);
}

// The order is the priority, since D_FindDataFile stops at the first directory with a match: the
// command line, the environment, the start directory, then the program's own.
std::vector<std::string> SearchDirectories()
{
    std::vector<std::string> directories;
    AddSearchList(directories, Args.CheckValue("-waddir"));
    AddSearchList(directories, getenv("VARKWADDIR"));
    AddSearchDirectory(directories, StartDir);
    AddSearchDirectory(directories, ProgramDir);
    return directories;
}

// Picks among the entries that match ignoring case: the one spelled as asked wins, else
// the first in sorted order, so the file system's listing order never decides.
class EntryMatcher
{
public:
    EntryMatcher(const std::string& directory, const std::string& name,
                 const std::string& extension)
        : m_Directory(directory), m_Name(name), m_UpperName(UpperCase(name)),
          m_UpperFull(UpperCase(name + extension))
    {
    }

    void Consider(const dirent& entry)
    {
        const std::string name = entry.d_name;
        // The name is tested first, so only entries with a fitting name can cost a stat call.
        if (!Matches(name) || !NamesRegularFile(entry)) return;
        // Only the part the caller spelled is compared, so the case of an added extension does not
        // count: for "foo" with ".WAD", "foo.wad" is exact and "FOO.WAD" is not.
        const bool exact = name.compare(0, m_Name.size(), m_Name) == 0;
        // Keeps the earlier find if it alone is exact, or if both rank equally and it sorts first.
        // Between "VARK.WAD" and "Vark.wad", asked for as "vark.wad", the first wins because
        // capitals sort before small letters.
        if (m_Found && (m_Exact > exact || (m_Exact == exact && m_Best <= name))) return;
        m_Found = true;
        m_Exact = exact;
        m_Best = name;
    }

    const std::string& Best() const { return m_Best; }

private:
    bool Matches(const std::string& entry) const
    {
        const std::string upper = UpperCase(entry);
        // The extension is optional, so "foo" with ".WAD" finds both "foo" and "foo.wad".
        return upper == m_UpperName || upper == m_UpperFull;
    }

    // Links are followed; directories, FIFOs and devices are never data files.
    bool NamesRegularFile(const dirent& entry) const
    {
        if (entry.d_type == DT_REG) return true;
        // Some file systems report no entry type; for those, as for links, stat has to decide.
        if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
        struct stat info;
        const std::string path = m_Directory + entry.d_name;
        return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    const std::string m_Directory;
    const std::string m_Name;
    const std::string m_UpperName;
    const std::string m_UpperFull;
    bool m_Found = false;
    bool m_Exact = false;
    std::string m_Best;
};

// ---- Identification ----

// The eighth is the free replacement data set.
constexpr const char* STANDARD_DATA_FILES[] = {
    "vark2f.wad", "vark2.wad", "quellon.wad", "brk.wad",
    "varku.wad",  "vark.wad",  "vark1.wad",   "freevark.wad",
};

// Each name has its own bit, so the set found in a file fits one mask that can be tested against a
// table row.
enum : unsigned
{
    HAS_E1M1 = 1,
    HAS_E2M1 = 2,
    HAS_E4M1 = 4,
    HAS_MAP01 = 8,
    HAS_REDBRK2 = 16,
    HAS_CAMO1 = 32,
};

struct IdentifyingName
{
    const char* name;
    unsigned bit;
};

constexpr IdentifyingName IDENTIFYING_NAMES[] = {
    {"E1M1", HAS_E1M1},   {"E2M1", HAS_E2M1},       {"E4M1", HAS_E4M1},
    {"MAP01", HAS_MAP01}, {"REDBRK2", HAS_REDBRK2}, {"CAMO1", HAS_CAMO1},
};

struct GameIdentity
{
    unsigned required; // every one of these names must be present
    int mode;
    int mission;
    const char* title;
};

// The first row whose names are all present decides; the last row needs none.
constexpr GameIdentity GAME_IDENTITIES[] = {
    {HAS_MAP01 | HAS_REDBRK2, GAME_COMMERCIAL, MISSION_REDBRK, "VARK II: Red Brick"},
    {HAS_MAP01 | HAS_CAMO1, GAME_COMMERCIAL, MISSION_CAMO, "VARK II: Camouflage"},
    {HAS_MAP01, GAME_COMMERCIAL, MISSION_BASE, "VARK II"},
    {HAS_E1M1 | HAS_E2M1 | HAS_E4M1, GAME_RETAIL, MISSION_EPISODIC, "VARK: The Four Episodes"},
    {HAS_E1M1 | HAS_E2M1, GAME_REGISTERED, MISSION_EPISODIC, "VARK Registered"},
    {HAS_E1M1, GAME_SHAREWARE, MISSION_EPISODIC, "VARK Shareware"},
    {0, GAME_UNDETERMINED, MISSION_EPISODIC, "Public VARK - "},
};

unsigned IdentifyingNamesIn(const std::string& path)
{
    const std::optional<WadDirectory> directory = ReadDirectoryOfPath(path);
    // A single lump's directory carries no name yet. A damaged directory has no lumps and gives 0
    // through the loop as well.
    if (!directory || directory->singleLump) return 0;
    unsigned found = 0;
    for (const lumpinfo_t& lump : directory->lumps)
    {
        const LumpName name = MakeLumpName(lump.name);
        for (const IdentifyingName& identifying : IDENTIFYING_NAMES)
            if (name == MakeLumpName(identifying.name)) found |= identifying.bit;
    }
    return found;
}

const GameIdentity& Identify(unsigned names)
{
    // More demanding rows must come before those they include. With E1M1 and E2M1 the mask is 3:
    // the row requiring 7 fails and the row requiring 3 gives the registered game. If MAP01 is
    // present, its rows decide before any episode is considered.
    for (const GameIdentity& identity : GAME_IDENTITIES)
        if ((names & identity.required) == identity.required) return identity;
    // The last row requires nothing and matches any mask, so the loop has returned before this
    // point.
    return GAME_IDENTITIES[std::size(GAME_IDENTITIES) - 1];
}

// Stricter than IsWadIdentification: an add-on marked PWAD is refused, so it cannot decide which
// game is played.
bool IsMainDataFile(const std::string& path)
{
    const int file = OpenForReading(path);
    if (file < 0) return false;
    char id[IDENTIFICATION_SIZE];
    const bool isMain =
        ReadAt(file, 0, id, sizeof id) == sizeof id && memcmp(id, "IWAD", sizeof id) == 0;
    close(file);
    return isMain;
}

std::string CandidateMainFile(const std::string& candidate)
{
    if (candidate.empty()) return "";
    std::string path = D_FindDataFile(candidate, ".WAD");
    // A plain name is looked for only in the search directories, so this also accepts one relative
    // to the current directory.
    if (path.empty() && IsRegularFile(candidate)) path = candidate;
    return !path.empty() && IsMainDataFile(path) ? path : "";
}

std::string MainDataFile(const std::string& candidate)
{
    const std::string path = CandidateMainFile(candidate);
    if (!path.empty()) return path;
    // Reached when the candidate is missing or not a main file. The order of the names is the
    // order of preference, and an empty result leaves the game undetermined.
    for (const char* name : STANDARD_DATA_FILES)
    {
        const std::string found = D_FindDataFile(name, "");
        if (!found.empty()) return found;
    }
    return "";
}

// WadFiles never holds a file twice, so its names and digests describe the same files.
void AddWadFile(const std::string& path)
{
    if (std::find(WadFiles.begin(), WadFiles.end(), path) == WadFiles.end())
        WadFiles.push_back(path);
}
} // namespace

WadDirectory W_ParseDirectory(std::span<const uint8_t> file)
{
    return ReadDirectory(file.size(),
                         [file](uint64_t offset, void* to, size_t length)
                         {
                             // The offset is tested first so that the subtraction cannot wrap.
                             if (offset > file.size() || length > file.size() - offset)
                                 return false;
                             // An empty span may have a null data pointer, which memcpy does not
                             // allow even for zero bytes.
                             if (length != 0) memcpy(to, file.data() + offset, length);
                             return true;
                         });
}

void W_GroupNamespaces(std::vector<lumpinfo_t>& lumps, bool flatHack)
{
    // Markers are recognised only among global lumps, so an earlier grouping has to be undone
    // before the passes begin.
    for (lumpinfo_t& lump : lumps)
        lump.namespc = NS_GLOBAL;
    for (const NamespaceMarkers& markers : NAMESPACE_MARKERS)
    {
        std::optional<Stretch> hack;
        // The stretch holds positions, so it is computed from the directory as the sprite pass
        // left it, directly before the walk that uses it.
        if (flatHack && markers.namespc == NS_FLATS)
            hack = FlatHackStretch(lumps, MakeLumpName(markers.start), MakeLumpName(markers.end));
        if (auto grouped = NamespaceWalk(lumps, markers, hack).Run()) lumps = std::move(*grouped);
    }
}

std::vector<std::string> W_InitFiles(const std::vector<std::string>& files)
{
    // The old files go first, so a failed load leaves no lumps at all, not the previous set.
    W_CloseFiles();
    try
    {
        return LoadFiles(files);
    }
    catch (...)
    {
        W_CloseFiles();
        throw;
    }
}

void W_CloseFiles()
{
    // Cached blocks are freed while their slots still exist, because the zone holds the addresses
    // of those slots; clearing LumpCache first would leave it with dangling pointers.
    for (void* cached : LumpCache)
        if (cached != nullptr) Z_Free(cached);
    LumpCache.clear();
    Lumps.clear();
    for (const int file : OpenFiles)
        close(file);
    OpenFiles.clear();
}

int W_CheckNumForName(const char* name, int namespc)
{
    const LumpName wanted = MakeLumpName(name);
    // Searches from the end, so a lump from a later file overrides one of the same name from an
    // earlier file. The index is tested before it is decremented: three lumps are visited as 2, 1,
    // 0, and an empty directory ends at once.
    for (size_t i = Lumps.size(); i-- > 0;)
        if (Lumps[i].namespc == namespc && HasName(Lumps[i], wanted)) return int(i);
    return -1;
}

int W_GetNumForName(const char* name)
{
    const int lump = W_CheckNumForName(name);
    if (lump == -1) I_RaiseRecoverable("W_GetNumForName: %s not found!", name);
    return lump;
}

// Walks forward through lumps of one name in any namespace. With matches at 4 and 9 and a cursor
// of 0, the calls return 4, 9 and -1 and leave the cursor at 5, 10 and the lump count. A negative
// cursor finds nothing.
int W_FindLump(const char* name, int& cursor)
{
    const LumpName wanted = MakeLumpName(name);
    for (size_t i = cursor < 0 ? Lumps.size() : size_t(cursor); i < Lumps.size(); ++i)
        if (HasName(Lumps[i], wanted))
        {
            cursor = int(i) + 1;
            return int(i);
        }
    cursor = W_NumLumps();
    return -1;
}

int W_LumpLength(int lump)
{
    if (!IsLump(lump)) I_RaiseRecoverable("W_LumpLength: %i >= numlumps", lump);
    return Lumps[size_t(lump)].size;
}

// The destination must have room for W_LumpLength bytes; no terminator is added. On a short read
// it may already be partly filled when the error is raised.
void W_ReadLump(int lump, void* destination)
{
    if (!IsLump(lump)) I_RaiseRecoverable("W_ReadLump: %i >= numlumps", lump);
    const lumpinfo_t& info = Lumps[size_t(lump)];
    const size_t read = ReadLumpBytes(info, destination);
    if (read < size_t(info.size))
        I_RaiseRecoverable("W_ReadLump: only read %i of %i on lump %i", int(read), info.size, lump);
}

void* W_CacheLumpNum(int lump, int tag)
{
    if (!IsLump(lump)) I_RaiseRecoverable("W_CacheLumpNum: %i >= numlumps", lump);
    // A reference to the vector element, not a copy, because the zone is given this address and
    // the value it stores there is returned below.
    void*& slot = LumpCache[size_t(lump)];
    if (slot == nullptr)
        ReadIntoCache(lump, tag, slot);
    else
    {
        // Checked before the tag changes, so a slot whose memory no longer carries the zone's mark
        // raises an error instead of having a foreign header altered.
        if (!CarriesZoneMark(slot)) I_RaiseRecoverable("%s", CACHE_MARK_ERROR);
        Z_ChangeTag(slot, tag);
    }
    return slot;
}

void* W_CacheLumpName(const char* name, int tag)
{
    return W_CacheLumpNum(W_GetNumForName(name), tag);
}

void W_GetLumpName(char* destination, int lump)
{
    // The destination needs nine bytes. A lump number out of range leaves it an empty string.
    destination[0] = '\0';
    if (!IsLump(lump)) return;
    for (size_t i = 0; i < NAME_SIZE; ++i)
        destination[i] = UpperChar(Lumps[size_t(lump)].name[i]);
    destination[NAME_SIZE] = '\0';
}

int W_NumLumps()
{
    return int(Lumps.size());
}

std::string W_MD5(const std::string& path)
{
    const std::optional<MD5Digest> digest = MD5_File(path);
    return digest ? MD5_Hex(*digest) : "";
}

// Returns the positions in files of the names that could not be found; the others are still
// loaded. The resource file comes first, the main file second and the requested files after them,
// so later ones override earlier ones in lookups by name.
std::vector<int> D_OpenDataFiles(const std::vector<std::string>& files)
{
    WadFiles.clear();
    WadDigests.clear();
    WadNames.clear();
    // Has to follow the clearing, because it puts the first entries into WadFiles. If the first
    // requested file is the main one, the loop resolves it again and AddWadFile ignores the
    // repeat.
    D_IdentifyGameData(files.empty() ? "" : files[0]);
    std::vector<int> missing;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const std::string path = D_FindDataFile(files[i], ".WAD");
        if (!path.empty())
            AddWadFile(path);
        else
        {
            if (M_IsSpecialFile(files[i]))
                C_Print(PRINT_NORMAL, "skipped %s: not a regular file\n", files[i].c_str());
            else
                C_Print(PRINT_NORMAL, "could not find WAD: %s\n", files[i].c_str());
            missing.push_back(int(i));
        }
    }
    WadDigests = W_InitFiles(WadFiles);
    D_RecordWadNames(WadFiles);
    return missing;
}

void D_IdentifyGameData(const std::string& candidate)
{
    const std::string resource = D_FindDataFile("tovrik.wad", "");
    if (resource.empty()) I_RaiseFatal("Cannot find tovrik.wad");
    // Added before the main file, so the game's own lumps take precedence over those of the same
    // name here.
    AddWadFile(resource);

    const std::string mainFile = MainDataFile(candidate);
    const GameIdentity& identity = Identify(mainFile.empty() ? 0 : IdentifyingNamesIn(mainFile));
    GameMode = identity.mode;
    GameMission = identity.mission;
    GI_Select(identity.mode);
    if (!mainFile.empty())
        AddWadFile(mainFile);
    else
        C_Print(PRINT_NORMAL, "Game mode indeterminate, no standard wad found.\n");
    C_Print(PRINT_NORMAL, "%s\n", identity.title);
}

std::string D_FindDataFile(const std::string& name, const std::string& extension)
{
    const std::string path = ToForwardSlashes(name);
    const size_t slash = path.rfind('/');
    // A name with a directory is looked for there only and never on the search path. "maps\foo"
    // becomes "maps/foo": first that exact path, then "foo" in "maps/" ignoring case and with the
    // extension allowed.
    if (slash != std::string::npos)
    {
        if (IsRegularFile(path)) return path;
        const std::string directory = path.substr(0, slash + 1);
        const std::string found = D_SearchDirectory(directory, path.substr(slash + 1), extension);
        return found.empty() ? "" : directory + found;
    }
    if (path.empty()) return "";
    for (const std::string& directory : SearchDirectories())
    {
        const std::string found = D_SearchDirectory(directory, path, extension);
        if (!found.empty()) return directory + found;
    }
    return "";
}

std::string D_SearchDirectory(const std::string& directory, const std::string& name,
                              const std::string& extension)
{
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr)
    {
        C_Print(PRINT_NORMAL, "FindFirstFile failed. GetLastError: %d\n", errno);
        return "";
    }
    EntryMatcher matcher(directory, name, extension);
    for (;;)
    {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it must be cleared before each call.
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr)
        {
            if (errno != 0) C_Print(PRINT_NORMAL, "FindNextFile failed. GetLastError: %d\n", errno);
            break;
        }
        // The entry is valid only until the next readdir, so the matcher copies the name it keeps.
        matcher.Consider(*entry);
    }
    closedir(listing);
    return matcher.Best();
}

void D_RecordWadNames(const std::vector<std::string>& files)
{
    WadNames.clear();
    for (const std::string& file : files)
    {
        const std::string path = AddDefaultExtension(ToForwardSlashes(file), ".wad");
        // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is kept.
        // "data/foo" is recorded as "FOO.WAD".
        WadNames.push_back(UpperCase(path.substr(path.rfind('/') + 1)));
    }
}
