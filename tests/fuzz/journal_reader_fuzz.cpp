// Fuzz target of the journal reader: arbitrary bytes walked as a journal, frame by frame, with
// its header and every event read; a header that reads writes back to bytes that read the same,
// and no frame or event reaches outside the input.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sv_jformat.h"
#include "sv_jheader.h"

namespace
{
void Require(bool condition)
{
    if (!condition) abort();
}

bool Inside(std::span<const uint8_t> part, std::span<const uint8_t> whole)
{
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

void ReadHeader(const JournalFrame& frame)
{
    std::string problem;
    const std::optional<JournalHeader> header = JH_Decode(frame.payload, frame.offset, problem);
    if (!header)
    {
        Require(!problem.empty());
        return;
    }
    // The input may code a number in more bytes than needed; what the writer makes of it
    // reads back to the same bytes.
    const std::vector<uint8_t> again = JH_Encode(*header);
    Require(again.size() <= frame.payload.size());
    const std::optional<JournalHeader> reread = JH_Decode(again, 0, problem);
    Require(reread.has_value() && JH_Encode(*reread) == again);
}

void ReadEvents(const JournalFrame& frame)
{
    JournalCursor in(frame.payload, frame.offset);
    uint64_t last = frame.offset;
    while (!in.AtEnd())
    {
        JournalEvent event;
        const bool read = JF_ReadEvent(in, event);
        Require(event.offset >= last);
        if (!read) return;
        Require(in.Offset() > event.offset);
        Require(Inside(event.bytes, frame.payload));
        last = in.Offset();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    // Checksums keep most mutations out of the frames: the readers of what frames hold also
    // take the whole input as it is.
    ReadHeader({JF_HEADER, file, 0});
    ReadEvents({JF_EVENTS, file, 0});
    JournalFrames frames(file);
    if (!frames.CheckPreamble().empty()) return 0;
    uint64_t last = 0;
    for (FrameRead read = frames.Next(); read.status == FrameStatus::Frame; read = frames.Next())
    {
        Require(read.offset >= last && Inside(read.frame.payload, file));
        last = read.offset + 1;
        if (read.frame.kind == JF_HEADER) ReadHeader(read.frame);
        if (read.frame.kind == JF_EVENTS) ReadEvents(read.frame);
        Require(!JF_Describe(read).empty());
    }
    return 0;
}
