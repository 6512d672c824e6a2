/*
 * Points each of the tuner's file calls at the system's own call.
 */
#include "tuner/filecalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

TunerFileCalls tunerFileCalls = {::read, ::write, ::rename, ::unlink, ::fallocate};
