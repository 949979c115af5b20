// The item table: the pickups of the game and their properties.
#pragma once

void D_InitItems();
