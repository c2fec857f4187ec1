#pragma once

#include <cstdint>

#include "core/GLWindow.h"
#include "platform/Window.h"

// The window procedure: feeds the keyboard and mouse, follows moves and sizes, and asks
// for the end or a full-screen switch.

// True while the window loop is to run another pass; cleared by requestQuit and when
// the window cannot be created.
extern bool keepRunning;
// The full-screen choice for the next window creation; the window procedure toggles it.
extern bool createFullScreen;

bool registerWindowClass(WindowClassRecord& classRecord);
void unregisterWindowClass(WindowClassRecord& classRecord);
void requestQuit(GLWindow& window);
int64_t windowProc(platform::NativeWindow* hWnd, uint32_t message, uint64_t wParam, int64_t lParam);
