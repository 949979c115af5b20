// The angle tables built by a second compiler must match the golden checksums the unit tests
// pin under the reference compiler.
#include <cstdio>

#include "tables.h"
#include "tables_golden.h"

namespace
{
int Check(const char* name, uint64_t actual, uint64_t expected)
{
    if (actual == expected) return 0;
    fprintf(stderr, "%s: checksum %016llx, expected %016llx\n", name,
            static_cast<unsigned long long>(actual), static_cast<unsigned long long>(expected));
    return 1;
}
} // namespace

int main()
{
    R_InitTables();
    const int failures = Check("slopetoangle", TableChecksum(slopetoangle), SLOPETOANGLE_CHECKSUM) +
                         Check("finetangent", TableChecksum(finetangent), FINETANGENT_CHECKSUM) +
                         Check("finesine", TableChecksum(finesine), FINESINE_CHECKSUM);
    return failures == 0 ? 0 : 1;
}
