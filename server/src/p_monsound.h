// The sound requests of monsters: the type's numbered sound variants, chosen by the actor's
// own random draw even though the server plays nothing.
#pragma once

class AActor;

// Requests name on the voice channel; a name ending in "1" becomes "1", "2" or "3" by one draw
// of the actor's sequence, falling back to "1" when no sound of the chosen name is known.
void P_VariedSound(AActor* actor, const char* name);
