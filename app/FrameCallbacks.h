// What the renderer calls back each frame: the camera callbacks and the frame-end callbacks.
#pragma once

class Camera;

void ClearViewportCallback(Camera* camera);
void DrawGameView(Camera* camera);
void DrawStrategicView(Camera* camera);
void MovieFrameEnd();
void ShellFrameEnd();
void GameFrameEnd();
