// The line-special table: what each of the 256 line specials does with its line's five
// arguments and the actor that activated it.
#pragma once

class AActor;
struct line_t;

// Runs the line's special with the line's arguments; true when it did what it asks. Numbers
// the table does not list do nothing and fail.
bool P_ExecuteLineSpecial(line_t* line, AActor* thing);
