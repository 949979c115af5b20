// Sight between players' bodies for replication: which pairs are due to be traced again, the
// lines that last hid each body from each other player, and the tracing of a whole pass's due
// pairs on several threads at once before the pass reads the answers.
#include "sv_sight.h"

#include <algorithm>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "d_main.h"
#include "d_player.h"
#include "m_workpool.h"
#include "p_maputl.h"
#include "p_mobj.h"
#include "p_sight.h"
#include "sv_cvars.h"
#include "sv_teams.h"
#include "version.h"

REGISTER_VERSION(sv_sight_cpp);

namespace
{
constexpr size_t NUMBERS = 256;
// Map units beside a player's body that still count as seeing it.
constexpr float SIGHT_MARGIN = 5.0f;
// A pass with fewer pairs than this is traced on the main thread: waking the workers would
// cost more than it saves.
constexpr size_t PAIRS_WORTH_SHARING = 64;

void ClampThreads(cvar_t& var)
{
    if (var.value < 0)
        var.Set("0");
    else if (var.value > MAX_SIGHT_THREADS)
        var.Set(std::to_string(MAX_SIGHT_THREADS).c_str());
}

// Team mates always know each other; in cooperative play everybody is a team mate.
bool AreTeamMates(const player_t& a, const player_t& b)
{
    if (&a == &b) return false;
    if (deathmatch.value == 0) return true;
    return SV_TeamsInPlay() && a.userinfo.team == b.userinfo.team;
}

// Tracing sight between every two players on every tic is the bulk of a crowded tic, so each
// pair is traced again only every few tics, staggered by the players' numbers: a known body
// nearby every other tic, so it is forgotten soon after it goes out of sight; a hidden one
// every SIGHT_RECHECK_TICS tics; far away, where the view changes slowest and a far body
// seen a little longer matters least, every FAR_SIGHT_RECHECK_TICS and
// FAR_KNOWN_SIGHT_RECHECK_TICS.
bool SightCheckDue(const player_t& viewer, const AActor& eyes, const player_t& owner,
                   const AActor& body, bool known)
{
    const int sum = GameTic + viewer.number + owner.number;
    if (P_ApproxDistance(body.x - eyes.x, body.y - eyes.y) > FAR_SIGHT_DISTANCE)
        return sum % (known ? FAR_KNOWN_SIGHT_RECHECK_TICS : FAR_SIGHT_RECHECK_TICS) == 0;
    return sum % (known ? KNOWN_SIGHT_RECHECK_TICS : SIGHT_RECHECK_TICS) == 0;
}

size_t PairIndex(const player_t& viewer, const player_t& owner)
{
    return viewer.number * NUMBERS + owner.number;
}

// What hid each player's body from each other player when last traced: most hidden bodies
// are still hidden by the same wall, which is far cheaper to check than a whole trace.
SightBlockers& BlockersOf(const player_t& viewer, const player_t& owner)
{
    static std::vector<SightBlockers> blockers(NUMBERS * NUMBERS);
    return blockers[PairIndex(viewer, owner)];
}

// The guesses of both directions of a pair are read and written here, so a pair is traced by
// one thread at a time.
bool Trace(const player_t& viewer, const AActor& eyes, const player_t& owner, const AActor& body)
{
    return P_CheckSightEdges(&eyes, &body, SIGHT_MARGIN, &BlockersOf(viewer, owner),
                             &BlockersOf(owner, viewer));
}

// The answers of the pass in progress, by PairIndex.
enum Answer : uint8_t
{
    NOT_TRACED,
    HIDDEN,
    SEEN,
};
std::vector<Answer> PassAnswers(NUMBERS* NUMBERS, NOT_TRACED);
bool InPass = false;

// A direction of a pair that is due: a viewer with eyes and another player's body.
bool Due(const player_t& viewer, const player_t& owner)
{
    const AActor* eyes = viewer.mo.get();
    const AActor* body = owner.mo.get();
    if (eyes == nullptr || body == nullptr || AreTeamMates(viewer, owner)) return false;
    return SightCheckDue(viewer, *eyes, owner, *body, body->players_aware.contains(viewer.number));
}

// Two records by their place in the array, each direction traced when it is due; the lower
// record first, always.
struct Pair
{
    size_t first, second;
    bool forward, backward;
    // Where the two answers go.
    size_t forwardAnswer, backwardAnswer;
};
std::vector<Pair> PassPairs;

void TraceDirection(const player_t& viewer, const player_t& owner, size_t answer)
{
    // A map whose tree is broken raises an error, which the pass raises again in its own
    // order when it finds the pair not traced.
    try
    {
        const bool seen = Trace(viewer, *viewer.mo.get(), owner, *owner.mo.get());
        PassAnswers[answer] = seen ? SEEN : HIDDEN;
    }
    catch (...)
    {
    }
}

void TracePair(size_t index)
{
    const Pair& pair = PassPairs[index];
    const player_t& first = players[pair.first];
    const player_t& second = players[pair.second];
    if (pair.forward) TraceDirection(first, second, pair.forwardAnswer);
    if (pair.backward) TraceDirection(second, first, pair.backwardAnswer);
}

int ThreadsToUse()
{
    const int wanted = static_cast<int>(sv_sightthreads.value);
    if (wanted > 0) return wanted;
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(processors, 1, AUTOMATIC_SIGHT_THREADS);
}

// The pool is never destroyed: its workers wait idle until the process ends. A process
// forked from this one has none of them, so it starts a pool of its own.
WorkPool& Workers()
{
    static pid_t owner = getpid();
    static WorkPool* pool = new WorkPool;
    if (getpid() != owner)
    {
        owner = getpid();
        pool = new WorkPool;
    }
    return *pool;
}
// Forgets the answers of the last pass, even one an error cut short.
void ForgetPass()
{
    InPass = false;
    for (const Pair& pair : PassPairs)
        PassAnswers[pair.forwardAnswer] = PassAnswers[pair.backwardAnswer] = NOT_TRACED;
    PassPairs.clear();
}
} // namespace

cvar_t sv_sightthreads("sv_sightthreads", "0", CVF_ARCHIVE, ClampThreads);

bool SV_PlayerInSight(const player_t& viewer, const AActor& body, bool known)
{
    const AActor* eyes = viewer.mo.get();
    if (eyes == nullptr || body.player == nullptr) return false;
    const player_t& owner = *body.player;
    if (AreTeamMates(viewer, owner)) return true;
    // The pass traced exactly the pairs due at its start, and nothing has moved since.
    if (InPass && owner.mo.get() == &body)
    {
        const Answer answer = PassAnswers[PairIndex(viewer, owner)];
        if (answer != NOT_TRACED) return answer == SEEN;
    }
    if (!SightCheckDue(viewer, *eyes, owner, body, known)) return known;
    return Trace(viewer, *eyes, owner, body);
}

SightPass::SightPass()
{
    ForgetPass();
    for (size_t i = 0; i < players.size(); ++i)
        for (size_t j = i + 1; j < players.size(); ++j)
        {
            const bool forward = Due(players[i], players[j]);
            const bool backward = Due(players[j], players[i]);
            if (forward || backward)
                PassPairs.push_back({i, j, forward, backward, PairIndex(players[i], players[j]),
                                     PairIndex(players[j], players[i])});
        }
    const int threads = PassPairs.size() < PAIRS_WORTH_SHARING ? 1 : ThreadsToUse();
    P_PrepareSight();
    Workers().Run(PassPairs.size(), threads, TracePair);
    InPass = true;
}

SightPass::~SightPass()
{
    ForgetPass();
}
