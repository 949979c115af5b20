// Runs test code in a forked child with its EXPECT failures reported back, for cases that
// change process-wide state (locks, enabled callbacks, the exit-handler stack).
#pragma once

#include <functional>

// The body's failed expectations are printed on the child's standard error, which the parent
// shows when the child fails.
void ExpectChildPasses(const std::function<void()>& body);
