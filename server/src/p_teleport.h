// Teleporters: to a destination thing with fog and a standstill, silently keeping height and
// speed turned by the angle between line and destination, and from one line to another.
#pragma once

class AActor;
struct line_t;

// Fog at both ends, the destination's angle, no momentum; a player stands still for a moment.
// False for a missile, when the identifier names no destination or something blocks it there.
bool EV_Teleport(int tid, AActor* thing);
// Keeps the height above the floor; angle and momentum turn with the line's direction against
// the destination's angle. False for a missile, no line or no destination.
bool EV_SilentTeleport(int tid, line_t* line, AActor* thing);
// To the point of the first other two-sided line with that identifier that matches where the
// thing crossed this one, measured from the other end unless reverse is set.
bool EV_SilentLineTeleport(line_t* line, AActor* thing, int id, bool reverse);
