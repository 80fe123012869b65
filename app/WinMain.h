// The program entry, the main window's procedure and the helpers that stop the program.
#pragma once

#include "app/KeyEvent.h"
#include "platform/Window.h"

constexpr const char* kProductName = "Quendril";
constexpr int kExitAlreadyRunning = 1;
constexpr int kExitInitFailed = 1;
// A fatal start-up error or a window class that cannot be registered is a failed run.
constexpr int kExitFatal = 2;
// The display went away while the game ran: the settings and the log are written, nothing else.
constexpr int kExitDisplayLost = 3;

// Runs the program; the exit code: 0 after a normal end, 1 when another copy runs or start-up
// fails, kExitFatal when the window class cannot be registered. A lost display ends the process
// from where it was found, with kExitDisplayLost.
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);

// Holds the single-instance lock in *handle; true only when another copy already holds it.
bool CheckSingleInstance(HANDLE* handle);
// Gives the desktop its display mode back, then shows the text (when not null).
void ShowErrorBox(const char* text);
// First call only: writes the settings and a last log line, shows the text and ends the process at
// once with kExitFatal, from wherever it was called (nothing of the game is destroyed).
void FatalExit(const char* text);
// First call only: releases the renderer and asks the main loop to end.
void QuitAfterRendererFailure();
LRESULT GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The key record of a key message, with the modifiers' current state.
KeyEvent MakeKeyEvent(UINT message, WPARAM wParam);

// Forgets that FatalExit and QuitAfterRendererFailure have run (between tests).
void ResetExitOnceFlags();
