// Console and script text: the script tokenizer and command lines run in cvars-only mode, the
// mode map scripts use.
#include <cstddef>
#include <cstdint>
#include <string>

#include "c_dispatch.h"
#include "c_output.h"
#include "cmdlib.h"

namespace
{
void Discard(const char*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* pos = text.c_str();
    while ((pos = ParseToken(pos)) != nullptr)
    {
    }
    // Scripts read files; a fuzzed name could name a device that never ends.
    if (text.find("exec") != std::string::npos) return 0;
    C_SetRemoteConsoleCopy(Discard);
    C_RunText(text.c_str(), true);
    return 0;
}
