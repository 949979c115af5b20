// The UDP transport: the server's socket, peer addresses, the buffers datagrams are built in and
// received into, and the primitives every protocol message is written and read with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class cvar_t;

// The port the socket is bound to, as decimal text; write-protected.
extern cvar_t port;
// Bytes of datagrams the kernel may hold for the socket between two reads; applied when the
// socket opens and whenever it changes.
extern cvar_t net_receivebuffer;
// Set by the network start-up and never cleared: the server always runs a network game.
extern bool multiplayer;

constexpr int DEFAULT_PORT = 10666;
constexpr uint32_t MAX_DATAGRAM = 8192;

struct NetAddress
{
    uint8_t ip[4] = {}; // octets in network order: ip[0] is printed first
    uint16_t port = 0;  // network byte order
};

// A fixed-capacity byte buffer that owns its storage. It holds at most capacity - 1 bytes: a
// write that would reach the capacity empties it and sets overflowed instead.
struct MessageBuffer
{
    explicit MessageBuffer(uint32_t size);
    ~MessageBuffer();
    MessageBuffer(MessageBuffer&& other) noexcept;
    MessageBuffer& operator=(MessageBuffer&& other) noexcept;
    MessageBuffer(const MessageBuffer&) = delete;
    MessageBuffer& operator=(const MessageBuffer&) = delete;

    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
    bool overflowed = false; // cleared only by SZ_Clear
    // Where each message written with MSG_WriteMarker starts, in a buffer that keeps them so
    // it can be sent a run of whole messages at a time.
    bool keeps_messages = false;
    std::vector<uint32_t> message_starts;
};

void SZ_Clear(MessageBuffer& buffer);
// Whether n more bytes can be written without an overflow.
bool SZ_Fits(const MessageBuffer& buffer, uint32_t n);
// Where n reserved bytes start. When they do not fit, the buffer is emptied and flagged first;
// nullptr when n can never fit (the whole capacity or more).
uint8_t* SZ_GetSpace(MessageBuffer& buffer, uint32_t n);
void SZ_Write(MessageBuffer& buffer, const void* bytes, uint32_t n);
// From now on the buffer notes where each message starts.
void SZ_KeepMessages(MessageBuffer& buffer);
// The length of the longest run of whole messages from the start that holds at most limit
// bytes; bytes written before the first noted message count as one message.
uint32_t SZ_WholeMessagesWithin(const MessageBuffer& buffer, uint32_t limit);
// Removes the first n bytes, a run of whole messages, moving the rest to the front.
void SZ_Remove(MessageBuffer& buffer, uint32_t n);

// Multi-byte integers go out little-endian, truncated to their width.
void MSG_WriteMarker(MessageBuffer& buffer, int type);
void MSG_WriteByte(MessageBuffer& buffer, int value);
void MSG_WriteShort(MessageBuffer& buffer, int value);
void MSG_WriteLong(MessageBuffer& buffer, int32_t value);
// The text and a terminating zero; a null text writes only the zero.
void MSG_WriteString(MessageBuffer& buffer, const char* text);
void MSG_WriteChunk(MessageBuffer& buffer, const void* bytes, uint32_t n);
// n bytes of source from offset; a range outside the source's storage counts as an overflow.
void MSG_WriteChunk(MessageBuffer& buffer, const MessageBuffer& source, uint32_t offset,
                    uint32_t n);

// The datagram being parsed, its sender and the read state. Readers that find too few bytes
// set MsgBadRead; callers test it once after a whole message.
extern MessageBuffer NetMessage;
extern NetAddress NetFrom;
extern uint32_t MsgReadCount;
extern bool MsgBadRead;
// Makes the bytes the datagram the readers take next, from its start, as if it had just
// arrived; false, with nothing changed, when they do not fit.
bool MSG_LoadNetMessage(const uint8_t* bytes, uint32_t length);

uint32_t MSG_BytesLeft();
// -1 with MsgBadRead set and the cursor unchanged when too few bytes remain.
int MSG_ReadByte();
int MSG_ReadShort();
int MSG_ReadLong();
// Up to 2047 characters in a static buffer overwritten by the next call; a longer string is
// cut and its rest stays unread. Never sets MsgBadRead.
const char* MSG_ReadString();
// The n bytes at the cursor; nullptr with MsgBadRead set and the cursor at the end of the
// message when fewer remain.
const uint8_t* MSG_ReadChunk(uint32_t n);

void SV_InitNetwork();
// Creates the socket on the first free port from the chosen one and makes it non-blocking.
void UDPsocket();
// Binds the first free port of firstPort and the 15 above it; returns the port bound.
int BindToPort(int socket, int firstPort);
void NET_CloseSocket();

// What the kernel granted the socket for waiting datagrams; 0 without a socket.
int NET_ReceiveBufferSize();
// Reads one datagram into NetMessage; false when none was waiting or it was dropped.
bool NET_GetPacket();
// Sends the buffer as one datagram and empties it; errno on failure, bytes sent + 1 otherwise.
int NET_SendPacket(MessageBuffer& buffer, const NetAddress& to);
// Waits up to the given milliseconds for a datagram; true when one is waiting.
bool NET_WaitForPacket(unsigned milliseconds);

// What went through the socket since the process started: datagrams read whole, and those
// sent whole.
struct NetTraffic
{
    uint64_t datagramsIn;
    uint64_t bytesIn;
    uint64_t datagramsOut;
    uint64_t bytesOut;
};
const NetTraffic& NET_Traffic();

// "a.b.c.d:port" in a static buffer overwritten by the next call.
const char* NET_AddressToString(const NetAddress& address);
// A dotted IPv4 address or a host name, with an optional ":port" (0 without). False when the
// address does not parse or the name is not found; the address is then unchanged.
bool NET_StringToAddress(const char* text, NetAddress& address);
// Decimal digits only, from 1 to 65535: a port an operator or a program names; false else.
bool NET_ParsePort(const std::string& text, uint16_t& port);
bool NET_CompareAddress(const NetAddress& a, const NetAddress& b);
void NET_SetAddressPort(NetAddress& address, uint16_t hostOrderPort);
