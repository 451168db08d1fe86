// The record's socket as the terminal device's waits see it: its descriptor to watch
// beside the input, the time of its next connection attempt, and its turn to work.
// Used by input.cpp and device.cpp only.
#pragma once

#include <cstdint>

// The descriptor to include in a wait (-1: none) and the events to wait for on it.
int recordSocketWaitFd(short& events);
// When, on the game's clock (ns), the next connection attempt is due; -1 for none.
std::int64_t recordSocketRetryNs();
// Reads the acks, connects when due and sends what is waiting; never blocks.
void recordSocketService();
// At the program's end: the game ends by a break if it is still running, and one last
// attempt, without waiting, hands the server what is left.
void recordSocketFinish();
