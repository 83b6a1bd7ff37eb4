#pragma once

#include <cstddef>
#include <sys/types.h>

// Copies of named images the daemon has taken and checked, kept a moment for
// the same process's next read naming the same number (the application
// connects once per read): while the kernel says (kcmp) that number of that
// process still holds that very open file, the next request uses the copy with
// no take. Only a regular file opened read-only whose read was served is kept,
// four per person and sixteen in all, the least recently served first out; a
// copy goes one second after the last read it served, whatever the process
// names meanwhile.
//
// Closing one waits on no server, but may still take long (the last reference
// to a file system, torn down with it, or to a deleted file, freed then): each
// person's copies are closed by a thread of that person's, started when one is
// due, so one person's slow close delays no one else's read or copy. While four
// of a person's copies wait to be closed, nothing more is kept for them;
// nothing is kept where the kernel cannot compare open files or where no
// thread can be started.
namespace sorvane::helperd {
class Peer;
}

namespace sorvane::helperd::KeptCopies {

// A copy of the one kept for `peer`'s `number`, if that number still holds the
// very open file it was taken from: the caller's to close; -1 otherwise.
int reuse(const Peer& peer, int number);

// After a read that `fd`, `peer`'s `number` as taken or reused, served: kept,
// or kept a second more.
void served(const Peer& peer, int number, int fd);

namespace detail {

// The same for the process `pid` of account `uid`, asked nothing (tests).
void served(uid_t uid, pid_t pid, int number, int fd);

} // namespace detail

} // namespace sorvane::helperd::KeptCopies
