// The ban file and the texts of bans: one ban a line (address[/bits], when it ends, the reason),
// read with malformed lines reported and skipped, and written atomically.
#include "sv_banfile.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "c_output.h"
#include "m_atomicfile.h"
#include "version.h"

// Turns bans into lines of text and back. Reading takes a regular file of at most 4 MB in one
// piece and cuts it at newlines; each line yields a ban, nothing, or a complaint printed with its
// line number. Writing sends a header and one line per ban through the atomic writer. Both
// directions share the range helpers, which keep addresses in host order with the bits past the
// mask cleared, so ranges compare as plain numbers. No state is kept between calls: whether the
// file may be overwritten is handed back in BanFile, for the caller to obey.
REGISTER_VERSION(sv_banfile_cpp);

namespace
{
// Larger is no list an operator keeps; such a file is not read.
constexpr off_t MAX_BAN_FILE_BYTES = 4 << 20;
// Starts with "//", so ParseLine passes over it when the file is read back.
constexpr const char* BAN_FILE_HEADER =
    "// Tovrik Server bans: address[/bits], when the ban ends in seconds since 1970 (0: never), "
    "the reason\n";
constexpr const char* BLANKS = " \t\r";

// 24 bits give 0xFFFFFF00. Zero bits need their own case, because shifting a 32-bit value by 32 is
// undefined. Callers keep bits within 0..32.
uint32_t Mask(int bits)
{
    return bits == 0 ? 0 : ~uint32_t{0} << (ADDRESS_BITS - bits);
}

// Stricter than strtoll and atoi, which would let leading blanks, a sign or trailing letters
// through. An empty word is refused too.
bool AllDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return isdigit(static_cast<unsigned char>(c)); });
}

// The whole file: it is small, and its last line may end without a newline.
std::optional<std::string> ReadWhole(int fd)
{
    std::string text;
    char chunk[4096];
    for (;;)
    {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0) return text;
        if (got < 0)
        {
            // A signal that interrupts the read is no failure. Other errors leave errno as it is
            // for the caller's message.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(chunk, static_cast<size_t>(got));
    }
}

void ReportUnreadable(const std::string& path, const char* why)
{
    C_Print(PRINT_NORMAL, "Cannot read the ban file \"%s\": %s; it will not be overwritten\n",
            path.c_str(), why);
}

// The file's text; nothing when there is none or it could not be read, as the file says.
std::optional<std::string> ReadText(const std::string& path, BanFile& file)
{
    // Not blocking, so a FIFO put there cannot hold the start-up; it is refused below.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A missing file is the one failure that leaves exists false, so a first start may create it.
    // Others, such as denied permission, mark the file unreadable and so protect it.
    file.exists = fd >= 0 || errno != ENOENT;
    if (fd < 0)
    {
        file.unreadable = file.exists;
        if (file.unreadable) ReportUnreadable(path, strerror(errno));
        return std::nullopt;
    }
    struct stat info;
    const char* why = nullptr;
    std::optional<std::string> text;
    if (fstat(fd, &info) != 0)
        why = strerror(errno);
    else if (!S_ISREG(info.st_mode))
        why = "not a regular file";
    else if (info.st_size > MAX_BAN_FILE_BYTES)
        why = "larger than 4 MB";
    else if (!(text = ReadWhole(fd)))
        why = strerror(errno);
    // The reason was turned into text above, before close could change errno.
    close(fd);
    file.unreadable = why != nullptr;
    if (file.unreadable) ReportUnreadable(path, why);
    return text;
}

// The result is a view into the caller's text and lives no longer than it. Once one non-blank is
// found, the search from the end must find one too.
std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// The next word of the text, which is moved past it and the blanks after it.
std::string_view NextWord(std::string_view& text)
{
    // Without a blank the search gives npos, which min turns into the text's length: the last word
    // is then the whole rest, and the text becomes empty.
    const size_t end = std::min(text.find_first_of(BLANKS), text.size());
    const std::string_view word = text.substr(0, end);
    text = Trimmed(text.substr(end));
    return word;
}

// Words from the file reach the console, so their control characters are escaped first.
std::string Quoted(std::string_view word)
{
    return "\"" + C_EscapeControlCharacters(std::string(word)) + "\"";
}

// "" when the line holds a ban or nothing (ban.ends is then -1); else what is wrong with it.
std::string ParseLine(std::string_view line, BanEntry& ban)
{
    // The mark for "no ban here": SV_ReadBanFile keeps an entry when ends is 0 or more, so blank
    // lines, comments and malformed lines must leave it at -1.
    ban.ends = -1;
    line = Trimmed(line);
    if (line.empty() || line.substr(0, 2) == "//") return "";
    const std::string_view rangeWord = NextWord(line);
    const std::optional<BanRange> range = SV_ParseBanRange(std::string(rangeWord));
    if (!range) return Quoted(rangeWord) + " is not an address or an address/bits range";
    const std::string ends(NextWord(line));
    // strtoll reports a number too large for it through errno alone, and never clears an old
    // error, hence the reset. A missing word fails AllDigits and becomes -1.
    errno = 0;
    const long long value = AllDigits(ends) ? strtoll(ends.c_str(), nullptr, 10) : -1;
    if (value < 0 || errno != 0) return Quoted(ends) + " is not the time a ban ends";
    ban = {*range, value, SV_CleanBanReason(std::string(line))};
    return "";
}

void WriteLines(FILE* file, const std::vector<BanEntry>& bans)
{
    fputs(BAN_FILE_HEADER, file);
    // The fields stand in the order ParseLine takes them. An empty reason also drops its blank, so
    // the line ends with the time.
    for (const BanEntry& ban : bans)
        fprintf(file, "%s %" PRId64 "%s%s\n", SV_BanRangeText(ban.range).c_str(), ban.ends,
                ban.reason.empty() ? "" : " ", ban.reason.c_str());
}
} // namespace

BanRange SV_RangeOf(uint32_t ip, int bits)
{
    // Mask would shift by a negative count for more than 32 bits, so the clamp comes first.
    bits = std::clamp(bits, 0, ADDRESS_BITS);
    return BanRange{ip & Mask(bits), bits};
}

bool SV_RangeCovers(const BanRange& range, uint32_t ip)
{
    // Works because network is stored already masked. With 0 bits both sides are 0, and the range
    // covers every address.
    return (ip & Mask(range.bits)) == range.network;
}

bool SV_SameRange(const BanRange& a, const BanRange& b)
{
    return a.network == b.network && a.bits == b.bits;
}

std::optional<BanRange> SV_ParseBanRange(const std::string& text)
{
    const size_t slash = text.find('/');
    int bits = ADDRESS_BITS;
    if (slash != std::string::npos)
    {
        const std::string digits = text.substr(slash + 1);
        // At most two digits, so atoi cannot overflow; 33 to 99 are refused just below. A slash
        // with nothing after it is refused here.
        if (!AllDigits(digits) || digits.size() > 2) return std::nullopt;
        bits = atoi(digits.c_str());
        if (bits > ADDRESS_BITS) return std::nullopt;
    }
    in_addr parsed;
    if (inet_pton(AF_INET, text.substr(0, slash).c_str(), &parsed) != 1) return std::nullopt;
    return SV_RangeOf(ntohl(parsed.s_addr), bits);
}

std::string SV_BanRangeText(const BanRange& range)
{
    const uint32_t n = range.network;
    char text[32];
    snprintf(text, sizeof text, "%u.%u.%u.%u", n >> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255);
    std::string result = text;
    if (range.bits < ADDRESS_BITS) result += "/" + std::to_string(range.bits);
    return result;
}

std::string SV_CleanBanReason(std::string text)
{
    // The cast keeps bytes from 128 up, which may be negative as char, from being taken for
    // control characters. Newlines become blanks here, before trimming, so a reason stays on its
    // one line.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.size() > MAX_BAN_REASON) text.resize(MAX_BAN_REASON);
    return text;
}

BanFile SV_ReadBanFile(const std::string& path)
{
    BanFile file{false, false, {}};
    const std::optional<std::string> text = ReadText(path, file);
    if (!text) return file;
    size_t number = 0;
    for (size_t start = 0; start < text->size(); ++number)
    {
        // The last line may lack a newline; its end is then the text's length, and start = end + 1
        // below finishes the loop.
        const size_t end = std::min(text->find('\n', start), text->size());
        BanEntry ban;
        const std::string error =
            ParseLine(std::string_view(*text).substr(start, end - start), ban);
        start = end + 1;
        if (!error.empty())
            C_Print(PRINT_NORMAL, "%s:%zu: %s; line skipped\n", path.c_str(), number + 1,
                    error.c_str());
        if (ban.ends >= 0) file.bans.push_back(std::move(ban));
    }
    return file;
}

int SV_WriteBanFile(const std::string& path, const std::vector<BanEntry>& bans)
{
    // Readable by everybody, writable by the owner.
    return M_WriteFileAtomically(path, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH,
                                 [&](FILE* file) { WriteLines(file, bans); });
}
