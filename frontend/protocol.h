// The two protocol loops.
#pragma once

int uciLoop();
int consoleLoop();
void startPonderMonitor(int protocolMode);
