// Switches: wall textures that flip when used or shot, and the buttons that flip them back.
#pragma once

struct line_t;

// The line's button counting down: where its texture is (0 top, 1 middle, 2 bottom) and the
// tics left; false, with both left as they are, when the line has none.
bool P_GetButtonInfo(const line_t* line, int& where, int& timer);
