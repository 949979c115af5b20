// The journal's header: what a replay needs to start the same server again (its arguments,
// configuration file, data files and every setting) and the state no input carries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct JournalDataFile
{
    std::string path;
    std::string digest; // MD5, 32 hexadecimal digits
};

struct JournalHeader
{
    std::string serverVersion;
    std::vector<std::string> args;     // after response files were expanded
    std::optional<std::string> config; // the configuration file's text, when there was one
    std::optional<std::string> bans;   // the ban file's text, when there was one
    std::vector<JournalDataFile> dataFiles;
    std::vector<std::pair<std::string, std::string>> settings; // name, text
    uint8_t playRandomIndex = 0;
    uint8_t miscRandomIndex = 0;
    std::vector<uint8_t> tokenSecret;
    int32_t gameTic = 0;
    uint32_t hashInterval = 0; // the recorder wrote a world hash every this many tics
};

std::vector<uint8_t> JH_Encode(const JournalHeader& header);
// Empty when the payload is no whole header; the message then says where it went wrong.
std::optional<JournalHeader> JH_Decode(std::span<const uint8_t> payload, uint64_t offset,
                                       std::string& problem);
