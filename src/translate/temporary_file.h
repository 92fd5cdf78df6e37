#pragma once
// The one temporary output file of the program, and its removal when SIGINT, SIGTERM
// or SIGHUP ends the program: the signal handler removes the file, then ends the
// program by the same signal. The name is changed only with those signals blocked,
// so the handler never sees half a name.

#include <string>

namespace kavo::translate::temporary_file {

// Installs the handlers (once; later calls do nothing).
void installSignalCleanup();

// Creates a new file beside `target` (".NAME.XXXXXX" in its folder), open for
// writing; returns its descriptor, or -1 with errno set.
int create(const std::string& target);
// Renames it over `target`; returns false with errno set when that fails (the
// temporary file is then still there).
bool renameOver(const std::string& target);
// Removes it, if there is one.
void remove();

}  // namespace kavo::translate::temporary_file
