// Access control: bans of addresses and address ranges, kept in a ban file across restarts, and
// who may take a client slot: a banned address is refused, and one address holds few records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class cvar_t;
struct NetAddress;

// The ban file: relative names are taken from the configuration file's directory; empty keeps
// bans for this run only. Write-protected, so no remote command can point it elsewhere.
extern cvar_t sv_banfile;
// Minutes an address is banned for after MAX_FAILED_RCON_LOGINS failed logins; 0 for none.
extern cvar_t sv_rconbanminutes;
// Records one address may hold at a time; 0 for no limit.
extern cvar_t sv_maxclientsperip;

constexpr size_t MAX_BANS = 16384;
// A hundred years: longer is as good as permanent, and the end time stays far from overflow.
constexpr int64_t MAX_BAN_MINUTES = int64_t{100} * 365 * 24 * 60;

// Seconds since the epoch: bans outlive the process, so they end at a wall-clock time.
using BanClock = int64_t (*)();
void SV_SetBanClock(BanClock clock);

// The path of the ban file, "" when there is none.
std::string SV_BanFilePath();
// Reads the ban file; malformed lines are reported and skipped. Bans made before (by the
// configuration file) are kept and, when there were any, the file is written at once.
void SV_LoadBans();

// Bans the range of the address's first bits; 0 minutes is permanent. An existing ban of the
// same range is replaced. Printed, and the ban file is rewritten.
void SV_BanRange(const NetAddress& address, int bits, int64_t minutes, const std::string& reason);
// After too many failed remote-console logins; never shortens a ban the address already has.
void SV_BanForFailedLogins(const NetAddress& address);

// True when the sender of a valid connect request may not take a slot: it is banned, or its
// address holds sv_maxclientsperip records. The refusal is printed and sent within the reply
// budget.
bool SV_RefuseConnect(const NetAddress& from);
