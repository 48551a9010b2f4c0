#pragma once
// Keeps a process that holds decrypted journal text, data keys and prompts out of core
// dumps: where the system keeps cores, a crash would otherwise leave all of them in a file
// beside the crash record. Header-only, so the small helper programs that carry keys take
// it without linking the app.
#include <sys/prctl.h>
#include <sys/resource.h>

namespace lumo::CoreDumps {

// First thing in main, before any secret is read. A process that is not dumpable leaves no
// core, and no other process of the user may attach to it or read its memory. The core
// size limit of 0 covers a system that dumps such processes all the same
// (fs.suid_dumpable=2, a root-owned core) and the programs started from here, which
// inherit it; the hard limit stays, so such a program may raise it again. The flag itself
// is kept across threads and forks and reset at exec. False when it could not be set.
inline bool refuse() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_CORE, &limit) == 0) {
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &limit);
  }
  return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
}

}  // namespace lumo::CoreDumps
