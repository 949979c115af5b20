// The download pump: data files sent in chunks to the clients that asked for them, a little at
// a time so downloads never crowd out the game.
#include "sv_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "d_main.h"
#include "d_player.h"
#include "sv_messages.h"
#include "version.h"

REGISTER_VERSION(sv_download_cpp);

namespace
{
// One chunk read from a file, and the file's total size.
struct Chunk
{
    uint8_t bytes[MAX_FILE_CHUNK];
    uint32_t length;
    int32_t filesize;
};

// Reused for every client: nothing is allocated per tic.
Chunk ChunkBuffer;

// The file is opened for each chunk and closed at once, so nothing stays open when the client
// leaves or changes files. Only regular files whose size fits the size field are sent.
bool ReadChunk(const std::string& path, int32_t offset, Chunk& chunk)
{
    if (offset < 0) return false;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    struct stat status;
    ssize_t got = -1;
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= INT32_MAX)
        got = pread(file, chunk.bytes, sizeof chunk.bytes, offset);
    close(file);
    if (got <= 0) return false;
    chunk.length = static_cast<uint32_t>(got);
    chunk.filesize = static_cast<int32_t>(status.st_size);
    return true;
}

void SendNextChunk(client_t& client)
{
    if (!ReadChunk(client.download_path, client.download_offset, ChunkBuffer)) return;
    if (client.download_offset == 0) SVC_WriteFileSize(client.reliable, ChunkBuffer.filesize);
    client.download_offset += static_cast<int32_t>(SVC_WriteFileChunk(
        client.reliable, client.download_offset, ChunkBuffer.bytes, ChunkBuffer.length));
}
} // namespace

void SV_SendDownloads()
{
    if (players.empty()) return;
    const int period = 2 * static_cast<int>(players.size()) + 2;
    if (GameTic % period != 0) return;
    for (player_t& player : players)
        if (player.playerstate == PST_DOWNLOAD && !player.client.download_path.empty())
            SendNextChunk(player.client);
}
