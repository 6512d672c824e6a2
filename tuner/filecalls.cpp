#include "tuner/filecalls.h"

#include <unistd.h>

#include <cstdio>

TunerFileCalls tunerFileCalls = {::read, ::write, ::rename};
