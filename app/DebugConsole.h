// The in-game debug console: a typed line's first word names a command, the rest are its arguments.
#pragma once

#include <cstddef>

// Tuning values the vehicles and the model drawing read (the console's Scale words and Grub); the
// speed and acceleration scales are the application's.
inline float gScaleTurn = 1.0f;
inline float gScaleModel = 1.0f;
inline bool gActorDrawMode = false;

// Runs the command the line names; the line is tokenised in place. False for an unknown word, an
// empty line, a missing argument or a missing object.
bool DispatchDebugCommand(char* line);

// The command words in table order, the end row's word last.
const char* DebugCommandWord(size_t index);
size_t DebugCommandCount();

// One path component the player typed: 1-64 characters, no separators, drive colon, ".." or
// control characters.
bool IsBareFileName(const char* name);
