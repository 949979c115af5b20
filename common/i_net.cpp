// The UDP transport: the server's socket, peer addresses, the buffers datagrams are built in and
// received into, and the primitives every protocol message is written and read with.
#include "i_net.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "c_cvars.h"
#include "c_output.h"
#include "i_error.h"
#include "i_system.h"
#include "m_alloc.h"
#include "m_argv.h"
#include "version.h"

// Carries datagrams both ways through one non-blocking UDP socket. Once SV_InitNetwork has opened
// it, NET_GetPacket puts one datagram at a time into the shared NetMessage and rewinds the read
// cursor, which the MSG_Read functions then move forward, so a datagram must be parsed before the
// next is fetched. In the other direction the MSG_Write functions reserve room through
// SZ_GetSpace, and NET_SendPacket sends the buffer and clears it. Writers return no error: an
// overflow shows only in the buffer's overflowed flag. The socket, cursor and static text buffers
// are shared without locks.
REGISTER_VERSION(i_net_cpp);

// Reads "0" until BindToPort stores the port it really bound, which may lie above the one asked
// for.
cvar_t port("port", "0", CVF_WRITEPROTECT);
bool multiplayer = false;

namespace
{
// Declared ahead because the cvar below needs its callback, while the definition needs Socket,
// which comes later.
void ApplyReceiveBuffer(cvar_t& var);
}
// A full server's clients send hundreds of datagrams in a busy tic; the kernel's default buffer
// drops them, and lost acknowledgements look like lost datagrams.
cvar_t net_receivebuffer("net_receivebuffer", "4194304", CVF_ARCHIVE, ApplyReceiveBuffer);

MessageBuffer NetMessage(MAX_DATAGRAM);
NetAddress NetFrom;
uint32_t MsgReadCount = 0;
bool MsgBadRead = false;

namespace
{
constexpr int BIND_ATTEMPTS = 16;
constexpr uint32_t MAX_STRING = 2048;
constexpr size_t MAX_ADDRESS_TEXT = 255;

int Socket = -1;
// Host byte order. This is where the search for a free port starts, not its result, which goes
// into the port cvar.
int LocalPort = DEFAULT_PORT;
char StringBuffer[MAX_STRING];
NetTraffic Traffic = {};

// Printing may copy the notice into this very buffer (a remote-console client's stream), so
// the buffer is emptied before the notice goes out.
void Overflow(MessageBuffer& buffer)
{
    buffer.length = 0;
    buffer.message_starts.clear();
    buffer.overflowed = true;
    C_Print(PRINT_NORMAL, "SZ_GetSpace: overflow\n");
}

// The bytes still unread when at least n remain, else nullptr with the failure recorded.
const uint8_t* TakeBytes(uint32_t n)
{
    // Compares with what is left instead of adding n to the cursor, so a huge n from a malformed
    // message cannot wrap past the check.
    if (MSG_BytesLeft() < n)
    {
        MsgBadRead = true;
        return nullptr;
    }
    // Points into NetMessage itself, so the bytes are good only until the next datagram is
    // received or loaded.
    const uint8_t* bytes = NetMessage.data + MsgReadCount;
    MsgReadCount += n;
    return bytes;
}

sockaddr_in ToSockaddr(const NetAddress& address)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    memcpy(&out.sin_addr.s_addr, address.ip, sizeof address.ip);
    // Already in network order, as NetAddress keeps it, so htons here would swap it back.
    out.sin_port = address.port;
    return out;
}

NetAddress FromSockaddr(const sockaddr_in& in)
{
    NetAddress out;
    memcpy(out.ip, &in.sin_addr.s_addr, sizeof out.ip);
    out.port = in.sin_port;
    return out;
}

int ReceiveBufferSize(int socket)
{
    int size = 0;
    socklen_t length = sizeof size;
    // A failed query counts as 0 bytes granted.
    if (getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) return 0;
    // The kernel reports twice what it grants: the other half is its own bookkeeping.
    return size / 2;
}

// A privileged server may exceed the kernel's limit; others get at most that limit, and the
// operator is told when the request was cut.
void SetReceiveBuffer(int socket, int requested)
{
    // A change of the cvar before the socket is open ends here; UDPsocket applies the current
    // value when it opens one.
    if (socket < 0 || requested <= 0) return;
    // The forced variant needs a privilege and fails without it; the plain one then takes over.
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &requested, sizeof requested) != 0)
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &requested, sizeof requested);
    // Linux cuts an oversized SO_RCVBUF request without reporting an error, so only reading the
    // size back reveals it. A full grant of 4194304 is reported as 8388608 and halved to 4194304,
    // which prints nothing.
    const int granted = ReceiveBufferSize(socket);
    if (granted < requested)
        C_Print(PRINT_NORMAL,
                "receive buffer of %d bytes capped by the kernel at %d bytes "
                "(raise net.core.rmem_max)\n",
                requested, granted);
}

int RequestedReceiveBuffer(const cvar_t& var)
{
    // Clamped first, because converting a floating-point value beyond the range of int is
    // undefined.
    return var.value >= INT_MAX ? INT_MAX : static_cast<int>(var.value);
}

void ApplyReceiveBuffer(cvar_t& var)
{
    SetReceiveBuffer(Socket, RequestedReceiveBuffer(var));
}

bool TryBind(int socket, int portNumber)
{
    // BindToPort may count past the top: 65536 would become 0 in the 16-bit cast below, and
    // binding port 0 lets the kernel pick any port.
    if (portNumber < 1 || portNumber > 65535) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(portNumber));
    return bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

void ReportReceiveError(int error)
{
    // Nothing waiting, or a peer refused an earlier datagram of ours: both are routine.
    if (error == EAGAIN || error == EWOULDBLOCK || error == ECONNREFUSED || error == ECONNRESET)
        return;
    C_Print(PRINT_NORMAL, "NET_GetPacket: %s\n", strerror(error));
}

bool ParseIPv4(const char* text, uint8_t ip[4])
{
    in_addr parsed;
    // inet_pton takes only a full dotted quad, and ip is written only on success.
    if (inet_pton(AF_INET, text, &parsed) != 1) return false;
    memcpy(ip, &parsed.s_addr, 4);
    return true;
}

bool LookUpHost(const char* name, uint8_t ip[4])
{
    addrinfo hints{};
    // Restricting the answer to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return false;
    const sockaddr_in* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The address must be copied out before freeaddrinfo releases the list that holds it. Only the
    // first result is used.
    memcpy(ip, &first->sin_addr.s_addr, 4);
    freeaddrinfo(found);
    return true;
}

// The number after the last ':' in host order, 0 without one; the text is cut at the first ':'.
uint16_t SplitPort(char* text)
{
    char* last = strrchr(text, ':');
    if (last == nullptr) return 0;
    const long number = strtol(last + 1, nullptr, 10);
    *strchr(text, ':') = '\0';
    return static_cast<uint16_t>(number);
}

// Decimal digits only, from 1 to 65535; 0 for anything else.
int ParsePortNumber(const char* text)
{
    constexpr int MAX_PORT = 65535;
    int number = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9') return 0;
        number = number * 10 + (*c - '0');
        // Checked after each digit, so number never exceeds 655359 and cannot overflow however
        // long the text is. "70000" is rejected at its fifth digit, while an empty text falls
        // through the loop and yields 0.
        if (number > MAX_PORT) return 0;
    }
    return number;
}

void ReadPortOption()
{
    // Reset first, so a missing or rejected option leaves the default and not the value of an
    // earlier call.
    LocalPort = DEFAULT_PORT;
    const char* value = Args.CheckValue("-port");
    if (value == nullptr) return;
    const int number = ParsePortNumber(value);
    if (number == 0)
    {
        C_Print(PRINT_NORMAL, "Ignoring -port %s: expected a port number from 1 to 65535\n", value);
        return;
    }
    LocalPort = number;
    C_Print(PRINT_NORMAL, "using alternate port %i\n", LocalPort);
}

void ReadMaxClientsOption()
{
    const char* value = Args.CheckValue("-maxclients");
    cvar_t* maxplayers = C_FindCvar("maxplayers");
    // Does nothing when either the option or the cvar is absent.
    if (value != nullptr && maxplayers != nullptr) maxplayers->Set(value);
}
} // namespace

MessageBuffer::MessageBuffer(uint32_t size)
    : data(static_cast<uint8_t*>(M_Calloc(size, 1))), capacity(size)
{
}

MessageBuffer::~MessageBuffer()
{
    free(data);
}

// The source is left with null storage and zero capacity: its destructor frees nothing, and
// SZ_Fits refuses every write to it.
MessageBuffer::MessageBuffer(MessageBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)), capacity(std::exchange(other.capacity, 0)),
      length(std::exchange(other.length, 0)), overflowed(std::exchange(other.overflowed, false)),
      keeps_messages(other.keeps_messages), message_starts(std::move(other.message_starts))
{
}

MessageBuffer& MessageBuffer::operator=(MessageBuffer&& other) noexcept
{
    // Swapping hands the old storage to other, whose destructor frees it, so nothing leaks and
    // self-assignment does no harm.
    std::swap(data, other.data);
    std::swap(capacity, other.capacity);
    std::swap(length, other.length);
    std::swap(overflowed, other.overflowed);
    std::swap(keeps_messages, other.keeps_messages);
    std::swap(message_starts, other.message_starts);
    return *this;
}

bool SZ_Fits(const MessageBuffer& buffer, uint32_t n)
{
    // Strict on purpose, as one byte always stays unused: with capacity 8192 and length 8190, one
    // byte fits but two do not. The first test keeps the subtraction from wrapping, and avoiding
    // length + n keeps a huge n from wrapping too.
    return buffer.length < buffer.capacity && n < buffer.capacity - buffer.length;
}

void SZ_Clear(MessageBuffer& buffer)
{
    // The bytes themselves stay, and so does keeps_messages, so a buffer that notes its messages
    // goes on doing so after each clear.
    buffer.length = 0;
    buffer.message_starts.clear();
    buffer.overflowed = false;
}

void SZ_KeepMessages(MessageBuffer& buffer)
{
    // Messages written before this call have no noted start and so cannot be split off separately.
    buffer.keeps_messages = true;
}

uint32_t SZ_WholeMessagesWithin(const MessageBuffer& buffer, uint32_t limit)
{
    // Everything fits, so the end of the buffer is the boundary, which message_starts does not
    // record.
    if (buffer.length <= limit) return buffer.length;
    const std::vector<uint32_t>& starts = buffer.message_starts;
    // The last start at or below the limit ends the run before it.
    const auto after = std::upper_bound(starts.begin(), starts.end(), limit);
    // With starts 0, 40 and 90, length 120 and limit 100, the first start above the limit is none,
    // so the result is 90: the messages at 0 and 40 go, the one at 90 would end at 120. With limit
    // 30 the result is 0, meaning that not even the first message fits.
    return after == starts.begin() ? 0 : *(after - 1);
}

void SZ_Remove(MessageBuffer& buffer, uint32_t n)
{
    // Clamped so that the subtraction below cannot wrap.
    n = std::min(n, buffer.length);
    std::memmove(buffer.data, buffer.data + n, buffer.length - n);
    buffer.length -= n;
    std::vector<uint32_t>& starts = buffer.message_starts;
    // Starts below n belong to removed messages. A start equal to n is the new front and becomes
    // 0, so removing 40 from starts 0, 40 and 90 leaves 0 and 50.
    starts.erase(starts.begin(), std::lower_bound(starts.begin(), starts.end(), n));
    for (uint32_t& start : starts)
        start -= n;
}

uint8_t* SZ_GetSpace(MessageBuffer& buffer, uint32_t n)
{
    // After an overflow the caller still gets room, now in the emptied buffer, so the newest write
    // survives while overflowed tells that earlier content was lost.
    if (!SZ_Fits(buffer, n))
    {
        Overflow(buffer);
        // The notice may have filled the buffer again; what it left there gives way.
        if (!SZ_Fits(buffer, n))
        {
            buffer.length = 0;
            buffer.message_starts.clear();
        }
        // Tested only after the overflow is recorded, so a write that can never fit is flagged as
        // well.
        if (n >= buffer.capacity) return nullptr;
    }
    uint8_t* space = buffer.data + buffer.length;
    buffer.length += n;
    return space;
}

void SZ_Write(MessageBuffer& buffer, const void* bytes, uint32_t n)
{
    uint8_t* space = SZ_GetSpace(buffer, n);
    if (space != nullptr && n > 0) memcpy(space, bytes, n);
}

void MSG_WriteMarker(MessageBuffer& buffer, int type)
{
    uint8_t* space = SZ_GetSpace(buffer, 1);
    if (space == nullptr) return;
    space[0] = static_cast<uint8_t>(type);
    // Taken from the returned pointer and not from the length before the call, because an overflow
    // may have moved the message to the front.
    if (buffer.keeps_messages) buffer.message_starts.push_back(uint32_t(space - buffer.data));
}

void MSG_WriteByte(MessageBuffer& buffer, int value)
{
    uint8_t* space = SZ_GetSpace(buffer, 1);
    if (space != nullptr) space[0] = static_cast<uint8_t>(value);
}

void MSG_WriteShort(MessageBuffer& buffer, int value)
{
    uint8_t* space = SZ_GetSpace(buffer, 2);
    if (space == nullptr) return;
    space[0] = static_cast<uint8_t>(value);
    space[1] = static_cast<uint8_t>(value >> 8);
}

void MSG_WriteLong(MessageBuffer& buffer, int32_t value)
{
    uint8_t* space = SZ_GetSpace(buffer, 4);
    if (space == nullptr) return;
    // Lowest byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        space[i] = static_cast<uint8_t>(value >> (8 * i));
}

void MSG_WriteString(MessageBuffer& buffer, const char* text)
{
    if (text == nullptr) text = "";
    // A text longer than any buffer simply overflows it.
    const size_t size = strlen(text) + 1;
    // A plain cast would wrap a size above 32 bits to a small number and write a fragment. The
    // clamped value is at least any capacity, so SZ_GetSpace refuses it.
    SZ_Write(buffer, text, size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size));
}

void MSG_WriteChunk(MessageBuffer& buffer, const void* bytes, uint32_t n)
{
    SZ_Write(buffer, bytes, n);
}

void MSG_WriteChunk(MessageBuffer& buffer, const MessageBuffer& source, uint32_t offset, uint32_t n)
{
    // Measured against the source's capacity, not its length. Checking offset first keeps the
    // subtraction from wrapping.
    if (offset > source.capacity || n > source.capacity - offset)
    {
        Overflow(buffer);
        return;
    }
    SZ_Write(buffer, source.data + offset, n);
}

uint32_t MSG_BytesLeft()
{
    // A cursor at or beyond the end counts as nothing left, where a bare subtraction would wrap to
    // a huge count.
    return MsgReadCount < NetMessage.length ? NetMessage.length - MsgReadCount : 0;
}

int MSG_ReadByte()
{
    const uint8_t* bytes = TakeBytes(1);
    return bytes != nullptr ? bytes[0] : -1;
}

int MSG_ReadShort()
{
    const uint8_t* bytes = TakeBytes(2);
    if (bytes == nullptr) return -1;
    // The cast extends the sign, so bytes FE FF read as -2. A genuine -1 looks like the failure
    // value; only MsgBadRead tells them apart.
    return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}

int MSG_ReadLong()
{
    const uint8_t* bytes = TakeBytes(4);
    if (bytes == nullptr) return -1;
    // The top byte is widened to unsigned before its shift, since a value of 128 or more would not
    // fit a signed int.
    const uint32_t value =
        bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

const char* MSG_ReadString()
{
    uint32_t i = 0;
    // Testing for bytes first means MSG_ReadByte cannot fail here, so a string without its
    // terminator simply ends with the message.
    while (MSG_BytesLeft() > 0)
    {
        const int c = MSG_ReadByte();
        if (c == 0) break;
        StringBuffer[i++] = static_cast<char>(c);
        // Stops at i = 2047, the last index, which the terminating zero needs.
        if (i > MAX_STRING - 2) break;
    }
    StringBuffer[i] = '\0';
    return StringBuffer;
}

const uint8_t* MSG_ReadChunk(uint32_t n)
{
    // A request for 0 bytes succeeds even at the end of the message, so a non-null result does not
    // promise a readable byte.
    const uint8_t* bytes = TakeBytes(n);
    // The cursor stops at the end rather than beyond, so it can never wrap around.
    if (bytes == nullptr) MsgReadCount = NetMessage.length;
    return bytes;
}

void SV_InitNetwork()
{
    multiplayer = true;
    // Must come before UDPsocket, which binds starting from LocalPort.
    ReadPortOption();
    UDPsocket();
    C_Print(PRINT_NORMAL, "UDP Initialized\n");
    ReadMaxClientsOption();
    // The first clock reading fixes the origin of the main loop's tic accounting.
    I_MilliTime();
}

void UDPsocket()
{
    // Closing any earlier socket first avoids leaking it and frees its port for the new one.
    NET_CloseSocket();
    Socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (Socket < 0) I_RaiseFatal("can't create socket");
    BindToPort(Socket, LocalPort);
    // The existing flags are read and kept, so only non-blocking mode is added. NET_GetPacket
    // relies on it to return at once when nothing is waiting.
    const int flags = fcntl(Socket, F_GETFL);
    if (flags < 0 || fcntl(Socket, F_SETFL, flags | O_NONBLOCK) < 0)
        I_RaiseFatal("UDPsocket: ioctl FIONBIO: %s", strerror(errno));
    SetReceiveBuffer(Socket, RequestedReceiveBuffer(net_receivebuffer));
    SZ_Clear(NetMessage);
}

int BindToPort(int socket, int firstPort)
{
    // From the default 10666 the candidates run to 10681; if none can be bound, the fatal error
    // below ends the search.
    for (int candidate = firstPort; candidate < firstPort + BIND_ATTEMPTS; ++candidate)
    {
        if (!TryBind(socket, candidate)) continue;
        char text[16];
        snprintf(text, sizeof text, "%d", candidate);
        // The cvar is write-protected, hence ForceSet.
        port.ForceSet(text);
        C_Print(PRINT_NORMAL, "Bound to local port %d\n", candidate);
        return candidate;
    }
    I_RaiseFatal("BindToPort: error");
}

void NET_CloseSocket()
{
    if (Socket >= 0) close(Socket);
    // Marks the socket closed, so a second call is harmless and NET_GetPacket returns before
    // touching a stale descriptor.
    Socket = -1;
}

int NET_ReceiveBufferSize()
{
    return Socket >= 0 ? ReceiveBufferSize(Socket) : 0;
}

bool NET_GetPacket()
{
    // Before the network starts (and in tests of the loop) there is nothing to read.
    if (Socket < 0) return false;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC reports a datagram's real size, so one too large for the buffer is noticed.
    const ssize_t received = recvfrom(Socket, NetMessage.data, NetMessage.capacity, MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 0)
    {
        ReportReceiveError(errno);
        return false;
    }
    // The kernel has stored only the part that fits, and a truncated message must not be parsed.
    // The traffic counters, NetFrom and the cursor keep their old values, but the bytes in
    // NetMessage are already overwritten.
    if (static_cast<size_t>(received) > NetMessage.capacity)
    {
        C_Print(PRINT_NORMAL, "Warning:  Oversize packet from %s\n",
                NET_AddressToString(FromSockaddr(from)));
        return false;
    }
    ++Traffic.datagramsIn;
    Traffic.bytesIn += static_cast<uint64_t>(received);
    // May equal the capacity, one byte more than the writers would ever store, or be 0 for an
    // empty datagram, which still counts as received.
    NetMessage.length = static_cast<uint32_t>(received);
    NetFrom = FromSockaddr(from);
    MsgReadCount = 0;
    MsgBadRead = false;
    return true;
}

int NET_SendPacket(MessageBuffer& buffer, const NetAddress& to)
{
    const sockaddr_in target = ToSockaddr(to);
    const ssize_t sent = sendto(Socket, buffer.data, buffer.length, 0,
                                reinterpret_cast<const sockaddr*>(&target), sizeof target);
    // The outcome is captured before any later call can change errno.
    const int status = sent < 0 ? errno : static_cast<int>(sent) + 1;
    if (sent >= 0)
    {
        ++Traffic.datagramsOut;
        Traffic.bytesOut += static_cast<uint64_t>(sent);
    }
    // Cleared on failure too, so the content is gone either way and a caller that wants to resend
    // must keep its own copy.
    SZ_Clear(buffer);
    return status;
}

const NetTraffic& NET_Traffic()
{
    return Traffic;
}

bool NET_WaitForPacket(unsigned milliseconds)
{
    // Without a socket poll still sleeps for the time-out, so the main loop never spins.
    pollfd wait{Socket, POLLIN, 0};
    // A value above INT_MAX would turn negative in the conversion, and poll takes a negative
    // time-out as waiting forever.
    const int timeout = milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
    const int ready = poll(&wait, 1, timeout);
    if (ready < 0)
    {
        // A signal cutting the wait short is routine and reported like a time-out, so callers may
        // get false early.
        if (errno != EINTR) C_Print(PRINT_NORMAL, "select returned SOCKET_ERROR: %d\n", errno);
        return false;
    }
    // poll also counts a descriptor that has only an error pending, so the POLLIN bit has to be
    // checked as well.
    return ready > 0 && (wait.revents & POLLIN) != 0;
}

const char* NET_AddressToString(const NetAddress& address)
{
    static char text[32];
    snprintf(text, sizeof text, "%i.%i.%i.%i:%i", address.ip[0], address.ip[1], address.ip[2],
             address.ip[3], ntohs(address.port));
    return text;
}

bool NET_StringToAddress(const char* text, NetAddress& address)
{
    char copy[MAX_ADDRESS_TEXT + 1];
    snprintf(copy, sizeof copy, "%s", text != nullptr ? text : "");
    // The port has to be cut off first, since neither the parser nor the host lookup accepts it as
    // part of the address.
    const uint16_t portNumber = SplitPort(copy);
    uint8_t ip[4];
    // The first character decides: a name that begins with a digit is parsed as an address and
    // never looked up.
    const bool dotted = copy[0] >= '0' && copy[0] <= '9';
    // The result goes to a local array, so address is written only once parsing or lookup has
    // succeeded.
    if (!(dotted ? ParseIPv4(copy, ip) : LookUpHost(copy, ip))) return false;
    memcpy(address.ip, ip, sizeof ip);
    NET_SetAddressPort(address, portNumber);
    return true;
}

bool NET_ParsePort(const std::string& text, uint16_t& port)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no leading space or sign and reports empty or overflowing text as an error.
    // Comparing stop with end rejects trailing characters, as in "80x". The parameter port hides
    // the cvar of the same name here.
    if (error != std::errc() || stop != end || value == 0 || value > UINT16_MAX) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

bool NET_CompareAddress(const NetAddress& a, const NetAddress& b)
{
    // Both ports are in network order, so they compare without conversion. The same host on
    // another port is a different peer.
    return memcmp(a.ip, b.ip, sizeof a.ip) == 0 && a.port == b.port;
}

void NET_SetAddressPort(NetAddress& address, uint16_t hostOrderPort)
{
    address.port = htons(hostOrderPort);
}

bool MSG_LoadNetMessage(const uint8_t* bytes, uint32_t length)
{
    // A full capacity is allowed, as for a received datagram. NetFrom is not touched and keeps the
    // last sender.
    if (length > NetMessage.capacity) return false;
    // With length 0, bytes may be null. The source must not overlap NetMessage's own storage,
    // which memcpy does not allow.
    if (length > 0) memcpy(NetMessage.data, bytes, length);
    NetMessage.length = length;
    NetMessage.overflowed = false;
    MsgReadCount = 0;
    MsgBadRead = false;
    return true;
}
