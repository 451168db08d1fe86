// The record of the scripted device: every message a game posts, kept in memory as the
// JSON the socket would carry, for the game's tests.
#pragma once

#include <string>
#include <vector>

// Recording off, nothing kept, ids counted from 1 again, no SSH client, room without end.
void resetScriptedRecord();
// Every message posted since the reset, in order.
const std::vector<std::string>& recordedMessages();
// What the next game's start gives as `from`.
void setScriptedOrigin(const std::string& from);
// Posts beyond this many find no room (-1: no limit).
void setScriptedRecordRoom(int messages);
