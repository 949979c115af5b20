// The texture, flat and colour-map registries: names from the data files turned into the
// numbers the map structures and the clients use.
#pragma once

// Rebuilds the registries from the loaded data files, then the angle tables.
void R_Init();
