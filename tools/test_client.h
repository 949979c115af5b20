// The headless test client: one UDP socket of its own that asks a server for a token, connects,
// reads and acknowledges what the server sends, and writes every message a client may send.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "huffman.h"
#include "i_net.h"
#include "net_status.h"
#include "tc_messages.h"
#include "tc_world.h"

constexpr int TC_PROTOCOL_VERSION = 64;

enum TcConnectionType : uint8_t
{
    TC_CONNECT_DOWNLOAD = 1,
    TC_CONNECT_SPECTATE = 2,
    TC_CONNECT_PLAY = 3,
};

// Scoped so these names never meet the server's own list of the same messages.
enum class TcClc : uint8_t
{
    clc_leave = 2,
    clc_chat = 3,
    clc_move = 4,
    clc_userinfo = 5,
    clc_pong = 6,
    clc_rate = 7,
    clc_ack = 8,
    clc_rcon = 9,
    clc_rconlogin = 10,
    clc_team = 11,
    clc_spectate = 13,
    clc_download = 14,
    clc_suicide = 15,
    clc_cheatflags = 16,
};

struct TcUserInfo
{
    std::string netname = "tester";
    uint8_t team = 4; // none
    int32_t gender = 0;
    int32_t color = 0x40C040;
    std::string skin = "base";
    int32_t aimdist = 0;
};

// One tic's command inside clc_move; the angles are the upper 16 bits of the full angles.
struct TcMoveCommand
{
    uint8_t buttons = 0;
    int16_t yaw = 0;
    int16_t pitch = 0;
    int16_t forwardmove = 0;
    int16_t sidemove = 0;
    uint8_t impulse = 0;
};

// A status reply; its files are those the server offers for download.
using TcStatus = StatusReply;

// One datagram from the server as it arrived, before any decoding.
struct TcDatagram
{
    std::vector<uint8_t> bytes;
    int32_t sequence = 0;
};

// A clc_move with the client tic and its two commands (the tic before, then this one), as a
// client writes it.
void TC_WriteMove(MessageBuffer& out, int32_t clientTic, const TcMoveCommand& previous,
                  const TcMoveCommand& current);

class TestClient
{
public:
    // The server at 127.0.0.1:serverPort. The socket is bound to a free port of the given
    // loopback address; other addresses of 127/8 stand for other hosts.
    explicit TestClient(int serverPort, const char* localAddress = "127.0.0.1");
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // False when the socket could not be set up; nothing else then works.
    bool Ok() const { return m_Socket >= 0; }
    int LocalPort() const { return m_LocalPort; }

    // Asks for a status reply and keeps its token for the next Connect.
    std::optional<TcStatus> QueryStatus(int timeoutMs);
    // The same in two halves, so a crowd can ask all at once and then collect the replies.
    bool SendStatusQuery();
    std::optional<TcStatus> AwaitStatus(int timeoutMs);
    int32_t Token() const { return m_Token; }
    void UseToken(int32_t token) { m_Token = token; }
    // Sends the connect request with the kept token; the messages are then read as a client of
    // that version reads them.
    bool Connect(int version, int connectionType, const TcUserInfo& info, int32_t rate);

    // Waits up to the time-out for a datagram, then takes every one already waiting: each is
    // decoded, acknowledged, and its ping requests answered. The acknowledgement goes out with
    // whatever was written and not yet sent. Returns how many arrived.
    int Poll(int timeoutMs);
    // Polls until the predicate holds or the time-out passes, reading at least what already
    // came; true when it holds.
    bool WaitFor(const std::function<bool(const TestClient&)>& predicate, int timeoutMs);

    template <typename T> const T* Find() const
    {
        for (const TcServerMessage& message : m_Messages)
            if (const T* found = std::get_if<T>(&message)) return found;
        return nullptr;
    }
    template <typename T> const T* WaitForMessage(int timeoutMs)
    {
        WaitFor([](const TestClient& client) { return client.Find<T>() != nullptr; }, timeoutMs);
        return Find<T>();
    }

    // Every message read, in order; the messages a svc_resend brings back follow the rest of
    // its datagram, once for each lost datagram.
    const std::vector<TcServerMessage>& Messages() const { return m_Messages; }
    // For each message, the sequence of the datagram the server first sent it in.
    const std::vector<int32_t>& MessageSequences() const { return m_MessageSequences; }
    const std::vector<TcDatagram>& Datagrams() const { return m_Datagrams; }
    // Decoding faults: datagrams that did not decode, messages that did not parse.
    const std::vector<std::string>& Errors() const { return m_Errors; }
    // Forgets the messages, datagrams and errors read so far; the view of the world stays.
    void ClearReceived();
    // What every message read so far made of the world.
    const TcWorld& World() const { return m_World; }

    // Datagrams the filter picks count as lost on the way: they are neither read nor
    // acknowledged, so the server sees a gap. An empty filter loses nothing.
    using DropFilter = std::function<bool(const TcDatagram&)>;
    void DropIncoming(DropFilter filter) { m_DropFilter = std::move(filter); }
    const std::vector<int32_t>& DroppedSequences() const { return m_Dropped; }

    // Writers append to the outgoing datagram; Send() sends it and starts the next one.
    void WriteLeave();
    void WriteChat(uint8_t mode, const std::string& text);
    void WriteMove(int32_t clientTic, const TcMoveCommand& previous, const TcMoveCommand& current);
    void WriteUserInfo(const TcUserInfo& info);
    void WritePong(uint32_t time);
    void WriteRate(int32_t rate);
    void WriteAck(int32_t sequence);
    void WriteRcon(const std::string& command);
    void WriteRconLogin(const std::string& hash);
    void WriteTeam(uint8_t team);
    void WriteSpectate(uint8_t flag);
    void WriteDownload(const std::string& file, const std::string& md5, int32_t offset);
    void WriteSuicide();
    void WriteCheatFlags(uint8_t flags);
    // False when nothing was sent: the datagram overflowed or the send failed.
    bool Send();
    bool SendRaw(const std::vector<uint8_t>& bytes) const;

private:
    // The next datagram into m_Received; false when none came in time.
    bool Receive(int timeoutMs);
    bool IsStatusReply(const std::vector<uint8_t>& bytes) const;
    void ReadStatus(const std::vector<uint8_t>& bytes);
    void ReadDatagram(const std::vector<uint8_t>& bytes);
    void Append(TcReadResult& result, int32_t sequence);
    void TakeMessages(size_t firstNew);
    void Unpack(const TcResend& resend);
    bool FirstReading(int32_t sequence);
    void Answer(size_t firstNew);

    int m_Socket = -1;
    int m_LocalPort = 0;
    uint16_t m_ServerPort = 0;
    int32_t m_Token = 0;
    int m_Version = TC_PROTOCOL_VERSION;
    bool m_AwaitingStatus = false;
    std::optional<TcStatus> m_Status;
    MessageBuffer m_Out;
    std::vector<uint8_t> m_Received;
    HuffmanCompressor m_Huffman;
    std::vector<TcServerMessage> m_Messages;
    std::vector<int32_t> m_MessageSequences;
    std::vector<TcDatagram> m_Datagrams;
    std::vector<std::string> m_Errors;
    TcWorld m_World;
    DropFilter m_DropFilter;
    std::vector<int32_t> m_Dropped;
    // The sequences of the latest datagrams read, by sequence modulo the resend window, so a
    // resent datagram that arrived after all is not read twice.
    static constexpr size_t READ_WINDOW = 256;
    std::array<int32_t, READ_WINDOW> m_ReadSequences;
};
