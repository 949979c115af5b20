// A millisecond counter the tests set by hand, so tic-dependent code runs at chosen tics.
#include "fake_clock.h"

#include "i_system.h"

namespace
{
uint32_t FakeMs = 0;

uint32_t ReadFakeMs()
{
    return FakeMs;
}
} // namespace

void FC_Start()
{
    I_SetMilliCounter(ReadFakeMs);
    FakeMs = 0;
    I_ResetClock();
}

void FC_SetTic(uint64_t tic)
{
    FakeMs = static_cast<uint32_t>((tic * 1000 + TICS_PER_SECOND - 1) / TICS_PER_SECOND);
}
