// Sight between players' bodies for replication: which pairs are due to be traced again, the
// lines that last hid each body from each other player, and the tracing of a whole pass's due
// pairs on several threads at once before the pass reads the answers.
#pragma once

#include "c_cvars.h"
#include "m_fixed.h"

class AActor;
struct player_t;

// Whether a hidden player's body came into sight is traced every this many tics for each pair
// of players, whether a known one went out of sight every KNOWN_SIGHT_RECHECK_TICS; when the
// two are further apart than FAR_SIGHT_DISTANCE, every FAR_SIGHT_RECHECK_TICS and
// FAR_KNOWN_SIGHT_RECHECK_TICS.
constexpr int SIGHT_RECHECK_TICS = 4;
constexpr int KNOWN_SIGHT_RECHECK_TICS = 2;
constexpr int FAR_SIGHT_RECHECK_TICS = 8;
constexpr int FAR_KNOWN_SIGHT_RECHECK_TICS = 16;
constexpr fixed_t FAR_SIGHT_DISTANCE = 1024 * FRACUNIT;

// Threads that trace a pass's sight lines: 0 for one per processor (at most
// AUTOMATIC_SIGHT_THREADS: more cost more than they save), 1 for the main thread alone, at most
// MAX_SIGHT_THREADS. The answers do not depend on it.
extern cvar_t sv_sightthreads;
constexpr int AUTOMATIC_SIGHT_THREADS = 8;
constexpr int MAX_SIGHT_THREADS = 16;

// Whether the viewer should know the body of another player, which it knows already or not:
// team mates always do; else sight is traced when the pair is due and the last answer stands
// in between.
bool SV_PlayerInSight(const player_t& viewer, const AActor& body, bool known);
// While it lives, a visibility pass: every pair due is traced at once when it begins, and
// SV_PlayerInSight answers from there. Nothing may move meanwhile.
class SightPass
{
public:
    SightPass();
    ~SightPass();
    SightPass(const SightPass&) = delete;
    SightPass& operator=(const SightPass&) = delete;
};
