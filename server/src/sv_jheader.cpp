// The journal's header: what a replay needs to start the same server again (its arguments,
// configuration file, data files and every setting) and the state no input carries.
#include "sv_jheader.h"

#include "sv_jformat.h"
#include "version.h"

REGISTER_VERSION(sv_jheader_cpp);

namespace
{
// Counts come from the file: every entry takes a byte at least, so a count larger than the
// payload cannot be honest, and must not make the reader loop or reserve for it.
uint64_t ReadCount(JournalCursor& in, size_t payloadSize)
{
    const uint64_t count = in.Varint();
    if (count > payloadSize) in.Fail();
    return in.Bad() ? 0 : count;
}
// Whether there is a text (1 byte), then the text, empty when there is none.
void WriteOptionalText(JournalWriter& out, const std::optional<std::string>& text)
{
    out.Byte(text.has_value() ? 1 : 0);
    out.Text(text.value_or(""));
}

std::optional<std::string> ReadOptionalText(JournalCursor& in)
{
    const bool present = in.Byte() != 0;
    std::string text = in.Text();
    if (!present) return std::nullopt;
    return text;
}
} // namespace

std::vector<uint8_t> JH_Encode(const JournalHeader& header)
{
    JournalWriter out;
    out.Text(header.serverVersion);
    out.Varint(header.args.size());
    for (const std::string& arg : header.args)
        out.Text(arg);
    WriteOptionalText(out, header.config);
    WriteOptionalText(out, header.bans);
    out.Varint(header.dataFiles.size());
    for (const JournalDataFile& file : header.dataFiles)
    {
        out.Text(file.path);
        out.Text(file.digest);
    }
    out.Varint(header.settings.size());
    for (const auto& [name, value] : header.settings)
    {
        out.Text(name);
        out.Text(value);
    }
    out.Byte(header.playRandomIndex);
    out.Byte(header.miscRandomIndex);
    out.Blob(header.tokenSecret);
    out.Signed(header.gameTic);
    out.Varint(header.hashInterval);
    return std::move(out.Bytes());
}

std::optional<JournalHeader> JH_Decode(std::span<const uint8_t> payload, uint64_t offset,
                                       std::string& problem)
{
    JournalCursor in(payload, offset);
    JournalHeader header;
    header.serverVersion = in.Text();
    const uint64_t args = ReadCount(in, payload.size());
    for (uint64_t i = 0; i < args && !in.Bad(); ++i)
        header.args.push_back(in.Text());
    header.config = ReadOptionalText(in);
    header.bans = ReadOptionalText(in);
    const uint64_t files = ReadCount(in, payload.size());
    for (uint64_t i = 0; i < files && !in.Bad(); ++i)
    {
        JournalDataFile file;
        file.path = in.Text();
        file.digest = in.Text();
        header.dataFiles.push_back(std::move(file));
    }
    const uint64_t settings = ReadCount(in, payload.size());
    for (uint64_t i = 0; i < settings && !in.Bad(); ++i)
    {
        std::string name = in.Text();
        header.settings.emplace_back(std::move(name), in.Text());
    }
    header.playRandomIndex = in.Byte();
    header.miscRandomIndex = in.Byte();
    const std::span<const uint8_t> secret = in.Blob();
    header.tokenSecret.assign(secret.begin(), secret.end());
    header.gameTic = static_cast<int32_t>(in.Signed());
    header.hashInterval = static_cast<uint32_t>(in.Varint());
    if (in.Bad() || !in.AtEnd())
    {
        problem = "the header is malformed at offset " + std::to_string(in.Offset());
        return std::nullopt;
    }
    return header;
}
