// Files the server writes: written to a temporary file beside the target, flushed, synced and
// renamed into place, so a failed write never leaves a half-written file behind.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h>

// Writes the file through write(file) with the given mode; 0, or the first system error, in
// which case the old file is left as it was.
int M_WriteFileAtomically(const std::string& path, mode_t mode,
                          const std::function<void(FILE*)>& write);
// "Could not write "path": reason".
void M_ReportWriteError(const std::string& path, int error);
