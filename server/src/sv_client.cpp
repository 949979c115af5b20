// The network half of a player record: the client's address, its two outgoing streams, the
// store of recent reliable data for resending, its bandwidth counters and compressor.
#include "sv_client.h"

#include <algorithm>

#include "version.h"

REGISTER_VERSION(sv_client_cpp);

client_t::client_t()
{
    std::fill(std::begin(resend_sequence), std::end(resend_sequence), -1);
    // Room for a whole window of losses and the next acknowledgement's, allocated once.
    resend_pending.reserve(2 * RESEND_SLOTS);
    // Both streams go out a run of whole messages at a time.
    SZ_KeepMessages(reliable);
    SZ_KeepMessages(unreliable);
}
