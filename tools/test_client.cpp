// The headless test client: one UDP socket of its own that asks a server for a token, connects,
// reads and acknowledges what the server sends, and writes every message a client may send.
#include "test_client.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tc_datagram.h"
#include "version.h"

// Talks to a game server over a loopback UDP socket and keeps all it hears for a test to inspect.
// Nothing runs in the background: the socket is read only inside Poll, which the waiting calls go
// through. A datagram passes the drop filter, is decoded, and its messages are stored and applied
// to the world, resent ones included; then an acknowledgement and any pongs go out. The writers
// and these replies share one outgoing buffer, so a reply also carries whatever the test had
// written but not yet sent.
REGISTER_VERSION(test_client_cpp);

namespace
{
using Clock = std::chrono::steady_clock;

// Both directions use the same leading number; a connect request and a status reply differ only in
// who sends them.
constexpr int32_t CONNECT_REQUEST = SERVER_CHALLENGE;
constexpr int32_t STATUS_REPLY = SERVER_CHALLENGE;
// The connect request carries this type byte before its userinfo; the server skips it.
constexpr int CONNECT_USERINFO_MARK = 5;

// Never negative, because poll takes a negative time-out as waiting without end. Part of a
// millisecond counts as none, so 0.9 ms left gives 0.
int MillisLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Missing bytes count as zero, so the two bytes 01 02 give 0x0201, which is 513. Callers that need
// a real number check the size first.
int32_t LittleLong(const std::vector<uint8_t>& bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i)
        value |= uint32_t{bytes[i]} << (8 * i);
    return static_cast<int32_t>(value);
}

// Puts outside bytes where the message readers expect them; false when they do not fit.
bool LoadNetMessage(const std::vector<uint8_t>& bytes)
{
    // The size is tested before the cast, which would otherwise cut a larger one down to a wrong
    // length.
    return bytes.size() <= UINT32_MAX &&
           MSG_LoadNetMessage(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void WriteType(MessageBuffer& out, TcClc type)
{
    MSG_WriteByte(out, static_cast<int>(type));
}

// Nothing marks the separate fields, so their order and widths are the format; clc_move holds two
// of these back to back.
void WriteCommand(MessageBuffer& out, const TcMoveCommand& command)
{
    MSG_WriteByte(out, command.buttons);
    MSG_WriteShort(out, command.yaw);
    MSG_WriteShort(out, command.pitch);
    MSG_WriteShort(out, command.forwardmove);
    MSG_WriteShort(out, command.sidemove);
    MSG_WriteByte(out, command.impulse);
}

// Shared by the connect request and clc_userinfo, so a change here alters both.
void WriteUserInfoFields(MessageBuffer& out, const TcUserInfo& info)
{
    MSG_WriteString(out, info.netname.c_str());
    MSG_WriteByte(out, info.team);
    MSG_WriteLong(out, info.gender);
    MSG_WriteLong(out, info.color);
    MSG_WriteString(out, info.skin.c_str());
    MSG_WriteLong(out, info.aimdist);
}

sockaddr_in LoopbackAddress(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}
} // namespace

TestClient::TestClient(int serverPort, const char* localAddress)
    : m_ServerPort(static_cast<uint16_t>(serverPort)), m_Out(MAX_DATAGRAM)
{
    Huffman_Init(m_Huffman);
    // No slot may look used at the start: with zeros, sequence 0 would count as already read.
    m_ReadSequences.fill(-1);
    sockaddr_in local = LoopbackAddress(0);
    socklen_t length = sizeof local;
    // Only the address is replaced; the port stays 0, which makes bind choose a free one.
    // getsockname then fills in the port chosen.
    if (inet_pton(AF_INET, localAddress, &local.sin_addr) != 1) return;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    {
        // m_Socket is not set yet, so the destructor would not close this descriptor.
        close(fd);
        return;
    }
    // Set last, so Ok() holds only once every step has worked.
    m_Socket = fd;
    m_LocalPort = ntohs(local.sin_port);
}

TestClient::~TestClient()
{
    // The server is not told; a test that wants to leave properly calls WriteLeave and Send first.
    if (m_Socket >= 0) close(m_Socket);
}

std::optional<TcStatus> TestClient::QueryStatus(int timeoutMs)
{
    if (!SendStatusQuery()) return std::nullopt;
    return AwaitStatus(timeoutMs);
}

bool TestClient::SendStatusQuery()
{
    MessageBuffer query(16);
    MSG_WriteLong(query, STATUS_QUERY);
    // An old reply would satisfy AwaitStatus at once.
    m_Status.reset();
    m_AwaitingStatus = SendRaw(std::vector<uint8_t>(query.data, query.data + query.length));
    return m_AwaitingStatus;
}

std::optional<TcStatus> TestClient::AwaitStatus(int timeoutMs)
{
    // Other datagrams that come meanwhile are read and acknowledged as usual.
    WaitFor([](const TestClient& client) { return client.m_Status.has_value(); }, timeoutMs);
    m_AwaitingStatus = false;
    // Without a reply the token kept before stays in use.
    if (m_Status) m_Token = m_Status->token;
    return m_Status;
}

// True means only that the request was sent; the server's answer has to be awaited through the
// messages.
bool TestClient::Connect(int version, int connectionType, const TcUserInfo& info, int32_t rate)
{
    MessageBuffer request(MAX_DATAGRAM);
    MSG_WriteLong(request, CONNECT_REQUEST);
    MSG_WriteLong(request, m_Token);
    MSG_WriteShort(request, version);
    MSG_WriteByte(request, connectionType);
    MSG_WriteByte(request, CONNECT_USERINFO_MARK);
    WriteUserInfoFields(request, info);
    MSG_WriteLong(request, rate);
    m_Version = version;
    return !request.overflowed &&
           SendRaw(std::vector<uint8_t>(request.data, request.data + request.length));
}

int TestClient::Poll(int timeoutMs)
{
    int received = 0;
    // Only the first round waits. The later ones take what is already queued, and the first empty
    // or failed read ends the loop.
    for (int wait = timeoutMs;; wait = 0)
    {
        if (!Receive(wait)) return received;
        ++received;
        // An ordinary datagram begins with its sequence, which could equal the status number, so
        // the number counts only while a query is open.
        if (m_AwaitingStatus && IsStatusReply(m_Received))
            ReadStatus(m_Received);
        else
            ReadDatagram(m_Received);
    }
}

bool TestClient::WaitFor(const std::function<bool(const TestClient&)>& predicate, int timeoutMs)
{
    // A fixed deadline keeps datagrams from stretching the wait: with 100 ms given and one
    // arriving after 30, the next Poll waits at most 70.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate(*this))
    {
        // What already came is read even when the time is up.
        const int left = MillisLeft(deadline);
        Poll(left);
        if (left == 0) return predicate(*this);
    }
    return true;
}

// m_ReadSequences stays as well, so a resend of a forgotten datagram is still recognised. Pointers
// from Find and WaitForMessage are invalid afterwards.
void TestClient::ClearReceived()
{
    m_Messages.clear();
    m_MessageSequences.clear();
    m_Datagrams.clear();
    m_Errors.clear();
}

// The buffer keeps its capacity from one datagram to the next.
bool TestClient::Receive(int timeoutMs)
{
    // poll ignores a negative descriptor and would just sleep through the time-out.
    if (m_Socket < 0) return false;
    pollfd wait{m_Socket, POLLIN, 0};
    if (poll(&wait, 1, timeoutMs) != 1) return false;
    m_Received.resize(MAX_DATAGRAM);
    // MSG_TRUNC makes recv return the datagram's full length even when the buffer held less, which
    // is how a cut one is noticed.
    ssize_t got = recv(m_Socket, m_Received.data(), m_Received.size(), MSG_TRUNC);
    if (got < 0) return false;
    if (static_cast<size_t>(got) > m_Received.size())
    {
        m_Errors.push_back("datagram of " + std::to_string(got) + " bytes cut to " +
                           std::to_string(m_Received.size()));
        // Without this the resize below would add zero bytes that never arrived. The cut datagram
        // is still read.
        got = static_cast<ssize_t>(m_Received.size());
    }
    m_Received.resize(static_cast<size_t>(got));
    return true;
}

bool TestClient::IsStatusReply(const std::vector<uint8_t>& bytes) const
{
    return bytes.size() >= 4 && LittleLong(bytes) == STATUS_REPLY;
}

void TestClient::ReadStatus(const std::vector<uint8_t>& bytes)
{
    m_Status = NET_ReadStatusReply(bytes, false);
    // A broken reply leaves m_Status empty, so AwaitStatus goes on waiting for a good one until
    // its time is up.
    if (!m_Status) m_Errors.push_back("status reply ends before its last field");
}

void TestClient::ReadDatagram(const std::vector<uint8_t>& bytes)
{
    // The sequence is taken from the raw bytes, so the filter can choose by it and it is kept even
    // if decoding fails.
    TcDatagram raw{bytes, LittleLong(bytes)};
    if (m_DropFilter && m_DropFilter(raw))
    {
        m_Dropped.push_back(raw.sequence);
        return;
    }
    m_Datagrams.push_back(std::move(raw));
    if (!LoadNetMessage(bytes))
    {
        m_Errors.push_back("datagram larger than the receive buffer");
        return;
    }
    const TCDatagram datagram = TC_ReadDatagram(m_Huffman);
    if (datagram.error != TCDatagramError::None)
    {
        // Returning here sends no acknowledgement, so to the server this datagram looks lost.
        m_Errors.push_back(TC_DatagramErrorText(datagram.error));
        return;
    }
    // Marks the sequence as read, so that Unpack skips a later resend of it.
    FirstReading(datagram.sequence);
    const size_t firstNew = m_Messages.size();
    TcReadResult result = TC_ReadMessages(m_Version);
    Append(result, datagram.sequence);
    // A parsing fault is only recorded: the messages that were read still count and the datagram
    // is still acknowledged.
    if (!result.error.empty()) m_Errors.push_back(result.error);
    TakeMessages(firstNew);
    WriteAck(datagram.sequence);
    // Comes after TakeMessages so that ping requests inside resent datagrams are answered too.
    Answer(firstNew);
    Send();
}

// Adds to both lists together, since a message and its sequence are matched by index.
void TestClient::Append(TcReadResult& result, int32_t sequence)
{
    for (TcServerMessage& message : result.messages)
    {
        m_Messages.push_back(std::move(message));
        m_MessageSequences.push_back(sequence);
    }
}

// Messages a resend brings back are appended and taken in turn, so a resend inside a resent
// datagram is unpacked too.
void TestClient::TakeMessages(size_t firstNew)
{
    // The size is read anew each round because Unpack appends. If messages 10 to 12 are new and 11
    // is a resend holding two, those become 13 and 14 and are applied after 12.
    for (size_t i = firstNew; i < m_Messages.size(); ++i)
    {
        m_World.Apply(m_Messages[i]);
        if (const TcResend* resend = std::get_if<TcResend>(&m_Messages[i])) Unpack(*resend);
    }
}

// The resent bytes are the reliable messages of the lost datagram, never compressed.
void TestClient::Unpack(const TcResend& resend)
{
    // Copied because resend lies inside m_Messages, and Append may move that vector's storage.
    // Nothing after Append may touch resend.
    const int32_t sequence = resend.sequence;
    if (!FirstReading(sequence)) return;
    // This overwrites the bytes of the datagram that carried the resend, whose messages have all
    // been read out by now.
    if (!LoadNetMessage(resend.bytes))
    {
        m_Errors.push_back("svc_resend of " + std::to_string(sequence) + " too large");
        return;
    }
    TcReadResult result = TC_ReadMessages(m_Version);
    Append(result, sequence);
    if (!result.error.empty())
        m_Errors.push_back("in svc_resend of " + std::to_string(sequence) + ": " + result.error);
}

bool TestClient::FirstReading(int32_t sequence)
{
    // The cast keeps the index from going negative. Sequences 5 and 261 share slot 5, so once 261
    // is read, 5 would count as new again.
    int32_t& slot = m_ReadSequences[static_cast<uint32_t>(sequence) % READ_WINDOW];
    if (slot == sequence) return false;
    slot = sequence;
    return true;
}

// Every ping request is echoed at once, so the server measures the round trip only.
void TestClient::Answer(size_t firstNew)
{
    for (size_t i = firstNew; i < m_Messages.size(); ++i)
        if (const TcPingRequest* request = std::get_if<TcPingRequest>(&m_Messages[i]))
            WritePong(request->time);
}

void TestClient::WriteLeave()
{
    WriteType(m_Out, TcClc::clc_leave);
}

void TestClient::WriteChat(uint8_t mode, const std::string& text)
{
    WriteType(m_Out, TcClc::clc_chat);
    MSG_WriteByte(m_Out, mode);
    MSG_WriteString(m_Out, text.c_str());
}

// Takes the buffer as an argument, so a move can also be built outside a client's own datagram.
void TC_WriteMove(MessageBuffer& out, int32_t clientTic, const TcMoveCommand& previous,
                  const TcMoveCommand& current)
{
    WriteType(out, TcClc::clc_move);
    MSG_WriteLong(out, clientTic);
    WriteCommand(out, previous);
    WriteCommand(out, current);
}

void TestClient::WriteMove(int32_t clientTic, const TcMoveCommand& previous,
                           const TcMoveCommand& current)
{
    TC_WriteMove(m_Out, clientTic, previous, current);
}

void TestClient::WriteUserInfo(const TcUserInfo& info)
{
    WriteType(m_Out, TcClc::clc_userinfo);
    WriteUserInfoFields(m_Out, info);
}

void TestClient::WritePong(uint32_t time)
{
    WriteType(m_Out, TcClc::clc_pong);
    // The cast keeps all 32 bits, so a time of 4294967295 goes out as -1 with the same bytes.
    MSG_WriteLong(m_Out, static_cast<int32_t>(time));
}

void TestClient::WriteRate(int32_t rate)
{
    WriteType(m_Out, TcClc::clc_rate);
    MSG_WriteLong(m_Out, rate);
}

// ReadDatagram writes one for each datagram it decodes; those unpacked from a resend get none of
// their own.
void TestClient::WriteAck(int32_t sequence)
{
    WriteType(m_Out, TcClc::clc_ack);
    MSG_WriteLong(m_Out, sequence);
}

void TestClient::WriteRcon(const std::string& command)
{
    WriteType(m_Out, TcClc::clc_rcon);
    MSG_WriteString(m_Out, command.c_str());
}

// The string goes out as given; any hashing is up to the caller.
void TestClient::WriteRconLogin(const std::string& hash)
{
    WriteType(m_Out, TcClc::clc_rconlogin);
    MSG_WriteString(m_Out, hash.c_str());
}

void TestClient::WriteTeam(uint8_t team)
{
    WriteType(m_Out, TcClc::clc_team);
    MSG_WriteByte(m_Out, team);
}

void TestClient::WriteSpectate(uint8_t flag)
{
    WriteType(m_Out, TcClc::clc_spectate);
    MSG_WriteByte(m_Out, flag);
}

void TestClient::WriteDownload(const std::string& file, const std::string& md5, int32_t offset)
{
    WriteType(m_Out, TcClc::clc_download);
    MSG_WriteString(m_Out, file.c_str());
    MSG_WriteString(m_Out, md5.c_str());
    MSG_WriteLong(m_Out, offset);
}

void TestClient::WriteSuicide()
{
    WriteType(m_Out, TcClc::clc_suicide);
}

void TestClient::WriteCheatFlags(uint8_t flags)
{
    WriteType(m_Out, TcClc::clc_cheatflags);
    MSG_WriteByte(m_Out, flags);
}

bool TestClient::Send()
{
    const bool sendable = !m_Out.overflowed && m_Out.length > 0;
    const bool sent =
        sendable && SendRaw(std::vector<uint8_t>(m_Out.data, m_Out.data + m_Out.length));
    // Cleared whether or not the send worked, so a failed or overflowed datagram is given up, not
    // retried.
    SZ_Clear(m_Out);
    return sent;
}

bool TestClient::SendRaw(const std::vector<uint8_t>& bytes) const
{
    if (m_Socket < 0) return false;
    const sockaddr_in to = LoopbackAddress(m_ServerPort);
    // The bytes go out as they are, with no header added; an error or a short count is a failure.
    return sendto(m_Socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(bytes.size());
}
