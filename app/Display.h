// The main window and what is rebuilt with the rendering device: UI manager, texts, cursor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Window.h"

class Cursor;
class GameCursorHost;
class HeadingDial;
class MessageList;
class Surface;
class UIManager;

class Display {
public:
    Display(int requestedWidth, int requestedHeight, int settingsWidth, int settingsHeight, bool software,
            bool fullScreen);
    virtual ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool Initialize(HINSTANCE instance, int showCommand);
    bool InitializeWindow(HINSTANCE instance, int showCommand);
    bool InitializeRenderer(bool useSettingsSize);
    bool PostInitialize();
    // Adds a folder to the renderer's image search path.
    static void AddSearchPath(const char* folder);
    // The renderer's camera list files the main camera under this key.
    static constexpr const char* kMainCameraKey = "Terrain";
    // The renderer's font list files the text font under this name.
    static constexpr const char* kTextFontName = "Default";
    // The face and weight of the renderer's text font.
    static constexpr const char* kTextFace = "Arial";
    static constexpr int kTextWeight = 400;
    // Rebuilds the renderer and the interface objects; false when the renderer cannot restart.
    bool Reset(bool inGame);
    // Changes the renderer's mode to the settings' size (in game) or the requested size while it
    // keeps every texture, surface and material it handed out; the interface objects are made anew
    // for the new size. At the current size the device stays. When the size cannot be had the
    // display falls back to 640x480 as Reset does; false when that fails too.
    bool ChangeSize(bool inGame);
    void ResetUI();
    void ResetCursor();
    // The pointer into the target (the back buffer), and the shell's save-under step before it.
    void DrawCursor(Surface* target);
    void DrawCursorBackground(Surface* target);
    // Saves the screen as the first free "TollamerScreenShot%d.BMP" (29 is reused once 0 to 28 exist).
    bool SaveScreenShot();
    // The file name the next screenshot would take.
    static std::string NextScreenShotName();

    HWND GetWindow() const { return mWindow; }
    UIManager* GetUIManager() { return mUIManager.get(); }
    MessageList* GetTextList() { return mTextList.get(); }
    Cursor* GetCursor() { return mCursor.get(); }
    // Takes the pointer the display owns from now on (null: none).
    void SetCursor(std::unique_ptr<Cursor> cursor);
    HeadingDial* GetHeadingDial() { return mHeadingDial.get(); }
    // The size the settings ask for (the heading drag centres the pointer in it).
    int GetSettingsWidth() const { return mSettingsWidth; }
    int GetSettingsHeight() const { return mSettingsHeight; }
    // The size the renderer takes at its next reset (the options screen's resolution).
    void SetSettingsSize(int width, int height)
    {
        mSettingsWidth = width;
        mSettingsHeight = height;
    }
    int GetWidth() const { return mCurrentWidth; }
    int GetHeight() const { return mCurrentHeight; }
    bool IsFullScreen() const { return mFullScreen != 0; }
    int GetRequestedWidth() const { return mRequestedWidth; }
    int GetRequestedHeight() const { return mRequestedHeight; }

    uint8_t mCursorShown = 1;
    // The terrain switch: off, the game view draws no terrain.
    uint8_t mTerrainOn = 1;
    // Cleared while the after-action report loads the next mission, set again after.
    uint8_t mShellRedraw = 1;
    // Set once a single-player mission has loaded for its briefing; cleared before the load and
    // when the shell starts the battle.
    uint8_t mMissionReady = 0;

private:
    // The renderer's mode at this size, which becomes the current size.
    bool StartMode(int width, int height);
    // What the display sets on every new device: texture format, render states, projection.
    bool SetUpDevice();
    // The settings size could not be had: the display asks for 640x480 from now on.
    void FallBackTo640x480();

    std::unique_ptr<UIManager> mUIManager;
    // Declared before the cursor: the cursor gives its surfaces back to it when it goes.
    std::unique_ptr<GameCursorHost> mCursorHost;
    std::unique_ptr<Cursor> mCursor;
    std::unique_ptr<MessageList> mTextList;
    std::unique_ptr<HeadingDial> mHeadingDial;
    uint8_t mSoftware = 0;
    uint8_t mFullScreen = 0;
    int mRequestedWidth = 0;
    int mRequestedHeight = 0;
    int mSettingsWidth = 0;
    int mSettingsHeight = 0;
    int mCurrentWidth = 0;
    int mCurrentHeight = 0;
    HWND mWindow = nullptr;
};
