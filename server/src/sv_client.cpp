// The network half of a player record: the client's address, its two outgoing streams, the
// store of recent reliable data for resending, its bandwidth counters and compressor.
#include "sv_client.h"

#include <algorithm>

#include "version.h"

REGISTER_VERSION(sv_client_cpp);

client_t::client_t()
{
    std::fill(std::begin(resend_sequence), std::end(resend_sequence), -1);
    Huffman_Init(huffman);
}
