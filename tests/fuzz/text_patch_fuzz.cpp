// Fuzz target of text patches: the input applied as a data file's patch, with every message
// printed. The tables may stay changed from one input to the next, as a server's would.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "c_cvars.h"
#include "c_output.h"
#include "d_modwerks.h"

namespace
{
void Discard(const char*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Includes read files of the search path; the input alone must decide what happens.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("include") != std::string::npos) return 0;
    C_SetRemoteConsoleCopy(Discard);
    developer.ForceSet("1");
    D_ApplyPatchText(text, "fuzz", true);
    return 0;
}
