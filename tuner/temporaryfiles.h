// The temporary files of the tuner's outputs, and their removal however the
// program ends. An interrupted labelling run must not leave megabytes of
// half-written labels that no later run removes: while a temporary exists,
// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove every one and then end the
// program as the signal would have ended it, and so does every exit. Only
// SIGKILL (or a crash) can still leave one behind.
#pragma once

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
