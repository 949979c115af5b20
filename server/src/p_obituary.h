// Obituaries: the line the server's console prints when a player dies, chosen by how he died
// and who is to blame, with the names and pronouns filled in by code.
#pragma once

class AActor;

// victim is a player's body; attacker is who is to blame, or null. Reads MeansOfDeath, and in
// cooperative play marks it as friendly fire; a player who kills a team mate there loses two
// frags.
void ClientObituary(AActor* victim, AActor* inflictor, AActor* attacker);
