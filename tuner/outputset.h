// The files one tuner operation writes, replaced together or not at all.
// A labelling run takes minutes to hours and its old labels are all a user
// has: a full disk, a write error or a lost output must never leave a
// fragment or only one of the outputs new. Each output goes to a temporary
// file beside its destination (beside a link's target, so that the link
// stays a link; named and removed as temporaryfiles.h says), and only when
// every output of the operation is complete, flushed and synced is each
// renamed over its destination. A failure removes the temporaries and
// leaves every destination as it was.
// A destination that is not a regular file (/dev/null, /dev/full, a FIFO
// with a reader) cannot be replaced by a rename and is written directly. A
// regular one that a rename cannot replace as a plain write would (a mount
// point, another user's file in a sticky folder, a file with more than one
// name, or one whose owner and group the temporary cannot be given) is
// overwritten in place from its temporary, before the first rename, once
// the room for all of them is reserved. From that overwrite to the last
// rename, a signal that would end the program waits for the commit to
// complete. A destination that has become a FIFO or a device meanwhile is
// written before that, as the direct outputs are.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

// The path a write to `name` reaches, into *path: `name` with every
// symbolic link of its last component followed, also when the final target
// does not exist yet. False for a loop of links (or more links in a row than
// the system follows), which no write can reach.
bool followLinks(const char* name, std::string* path);

struct PendingOutput {
  const char* name;         // as the operation names it, for its messages
  std::string temporary;    // empty when written directly
  std::string destination;  // links followed
  int fd;
  std::string held;  // written by the operation, not yet handed to the system
  int overwrite;     // a destination that a rename cannot replace, or -1
  bool reservedPastEnd = false;  // blocks reserved past overwrite's end
};

// Owns its outputs: a set that ends without commitOutputs removes its
// temporaries.
struct OutputSet {
  OutputSet() = default;
  OutputSet(OutputSet&&) = default;
  OutputSet& operator=(OutputSet&&) = delete;
  ~OutputSet();
  std::vector<PendingOutput> outputs;
};

// Prepares every output: a temporary file beside each regular or missing
// destination, with the destination's mode (or that of a new file), or the
// destination itself when it is no regular file. Each existing destination
// is first opened for writing without truncating it, so that one a plain
// write would refuse (read-only, immutable, append-only) is refused before
// anything is written. One that cannot be prepared, or a loop of links,
// removes those already made and ends with exitFileNotFound.
OutputSet openOutputs(std::initializer_list<const char*> names);

// Appends bytes to output `which`, as they stand. A failed write removes the
// temporaries and ends with exitCannotWrite(name); a FIFO whose reader has
// gone is such a failure ("Broken pipe"), not the end of the program by
// SIGPIPE.
void writeOutput(OutputSet& set, size_t which, const char* bytes, size_t length);
void writeOutputText(OutputSet& set, size_t which, const char* text);

// Completes the operation: flushes and closes the direct outputs (so that a
// full device fails before anything is replaced) and syncs the temporaries;
// then checks every destination again as it is now, gives each temporary
// its destination's owner, group and mode, writes a destination that is no
// regular file any more, reserves the room of every in-place overwrite,
// and only then overwrites those a rename cannot replace and renames each
// other temporary over its destination, with the ending signals held
// (temporaryfiles.h). A failure removes the temporaries left and ends with
// exitCannotWrite(name). Past the checks only what no check can foresee
// still fails: an input/output error, a disk quota, another program
// changing the files meanwhile. An in-place overwrite that fails is left
// part written, and its temporary is kept and named in the message; the
// outputs renamed before a failed rename stay new.
void commitOutputs(OutputSet& set);
