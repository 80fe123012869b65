// The process's one OpenGL context (3.3 core), made through EGL. Under an X display it is made on
// that display, so that frames can be shown on a window's own surface; headless, or where the
// display offers no EGL, it is made without any surface. Frames are drawn into framebuffer objects
// either way.
#pragma once

#include <string>

namespace platform::gl {

// Makes the context on the first call, on the calling thread, and keeps it current there; false
// when none can be made (no driver, no display), with the reason in Problem().
bool ContextReady();
// The driver's renderer string ("" without a context) and why no context could be made.
const std::string& RendererName();
const std::string& Problem();
// True on the thread the context was made on: only that thread may call OpenGL.
bool OnContextThread();
// Sends the draws waiting to go to the card and has it start on them (nothing without a context,
// or off its thread): where the card is the processor's own renderer, the drawing is done here,
// so that its time counts to the part of the frame that drew.
void SubmitDraws();
// The same, and waits until the card has done them.
void FinishDraws();

// Makes the window's EGL surface current (made the first time), so that drawing into the default
// framebuffer draws into the window; false when the window can have none (the context was made
// without a display, or the display refuses it), and then never again for that window.
// window: the SDL window.
bool MakeWindowCurrent(void* window);
// Whether the window has its EGL surface: it is then shown through it alone.
bool WindowOnCard(void* window);
// Shows what was drawn into the window's surface since the last swap.
void SwapWindow(void* window);
// The window is about to go: its surface goes first.
void ForgetWindow(void* window);

} // namespace platform::gl

namespace platform {

// Which device the hardware 3-D device draws with. Automatic: OpenGL when a window is shown and a
// context can be made, the emulated device otherwise (headless runs keep it: it is the reference),
// or where QUENDRIL_3D_DEVICE=emulated asks for it.
enum class HardwareDevice { Automatic, OpenGl, Emulated };
void SetHardwareDevice(HardwareDevice device);
HardwareDevice GetHardwareDeviceChoice();
// Resolves the choice (making the context the first time it is needed).
bool HardwareDeviceIsOpenGl();

} // namespace platform
