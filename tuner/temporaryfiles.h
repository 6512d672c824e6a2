// The temporary files of the tuner's outputs, and their removal however the
// program ends. An interrupted labelling run must not leave megabytes of
// half-written labels that no later run removes: while a temporary exists,
// every catchable signal whose default action ends the program (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXCPU, ...) removes
// every one and then ends the program as the signal would have, and so does
// every exit; an ignored signal stays ignored. Only SIGKILL (or a crash) can
// still leave one behind.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

// The name of a temporary file in the folder of the file it will replace,
// six random letters or digits in place of the X: short, so that it fits
// wherever the longest name the filesystem allows does.
constexpr const char* TEMPORARY_NAME = "tarvelion-XXXXXX.tmp";

// Creates a new temporary file in `folder` ("" for the working directory,
// else ending with '/') with the permission bits `mode`, open for writing.
// Returns its descriptor and its path in *path, or -1 with errno set.
int createTemporaryFile(const std::string& folder, mode_t mode, std::string* path);

// The temporary at `path` has been renamed over its destination: it is no
// temporary any more.
void keepTemporaryFile(const std::string& path);

// Removes the temporary at `path`.
void removeTemporaryFile(const std::string& path);

// Held while a commit replaces the outputs, from the first one overwritten
// in place to the last rename: a signal that would end the program then
// waits until the commit is complete, so that the outputs are all new or
// all old, and only then ends the program as it would have. It is held in
// this thread and set aside by the handler in any other, so it waits
// whichever thread the system hands it to. A commit that comes while a
// handler is already removing the temporaries does not start: it waits for
// the end of the program, every output as it was. A fault of the program
// itself (a crash) does not wait.
class CommitHeld {
 public:
  CommitHeld();
  ~CommitHeld();
  CommitHeld(const CommitHeld&) = delete;
  CommitHeld& operator=(const CommitHeld&) = delete;

 private:
  sigset_t before_;
};
