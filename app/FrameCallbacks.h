// What the renderer calls back each frame: the camera callbacks and the frame-end callbacks.
#pragma once

#include <cstdint>
#include <string>

class Camera;
class FrameSplit;
class Surface;
class Viewport;
struct TerrainView;

// What the game's terrain is drawn for: the main camera (null while there is none), the screen's
// size (the current viewport's, else the display's, else 0) and the display's terrain switch (on
// without a display).
TerrainView GameTerrainView();

void ClearViewportCallback(Camera* camera);
void DrawGameView(Camera* camera);
void DrawStrategicView(Camera* camera);
void MovieFrameEnd();
void ShellFrameEnd();
void GameFrameEnd();
// The strategic map in the placement screens' small panel (mode 3 when highlight is above 0, else
// 1) and over the whole display (mode 2); the in-game panels call them inside their own drawing.
void StrategicPanelFrameCallback(int highlight);
void StrategicFullScreenFrameCallback();

// The overlay's texture-memory line; a device that reports no memory shows 0 %.
std::string TextureMemoryLine(uint32_t total, uint32_t free);
// The overlay's line of the last frame's split, in milliseconds.
std::string FrameSplitLine(const FrameSplit& split);
// Blacks out the four margins around the view centred in the area (the smaller screen sizes).
void FillViewBorders(Surface* target, int areaWidth, int areaHeight, int viewWidth, int viewHeight);
// Keeps the viewport's screen clip rectangle within its own origin and size.
void ClampViewportRect(Viewport* viewport);
