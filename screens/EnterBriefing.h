// The screens shown while a mission loads: EnterBriefing (id 15) before a campaign mission's
// briefing, whose loader advances the progress and draws the frames itself, and LoadScreen (id 10,
// see LoadScreen.h). Both draw the status bar of the application's load progress.
#pragma once

#include <cstdint>

#include "screens/ProcessContainer.h"

class LoadProgress;

class EnterBriefing : public ProcessContainer {
public:
    // The bar's full width and height in pixels.
    static constexpr int kBarWidth = 422;
    static constexpr int kBarHeight = 22;

    const String& GetClassName() const override;
    // The post-load step: the toolkit's, then the children are bound.
    void ApplyColorKey() override;
    // Shown: the children are laid out over the display and the title set. Hidden: the progress
    // count goes back to 0.
    void Show(bool on) override;
    // Button presses stop here; the rest is the toolkit's.
    bool HandleEvent(const ui::Event& event) override;
    // Esc does nothing while loading.
    bool OnChar(const ui::Event& event) override;
    bool OnKeyDown(const ui::Event& event) override;
    // The background stretched over the display, the children, then the bar.
    void Draw(Surface* target) override;
    void DrawSurface(Surface* target) override;
    // Heard by the children only while this is the shell's current screen.
    void OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;

    // Columns of the bar for that progress: 0 for a total of 0 or less or a count that is not a
    // number, never more than kBarWidth.
    static int BarColumns(float done, int32_t total);
    // The bar of the progress at the status bar widget's place (+6, +6), or centred on the display
    // without one. Each column is a filled rectangle; the surface is never locked.
    static void DrawStatusBar(Surface* target, const VComponent* statusBar, const LoadProgress& progress,
                              int displayWidth, int displayHeight);
    // The title: a network game's mission name, else the campaign's current scenario, else "".
    static String ScreenName();
    // One loading step: the progress advances by one and a frame is drawn.
    static void AdvanceAndDraw();
    // GameApp::LoadMission with the rules' world file from the scenarios folder, once its time stamp
    // is the one its description expects (as the battle's load will check). On failure the
    // half-loaded mission is unloaded and the progress goes back to 0 (the loader's log line stays).
    static bool LoadCampaignMission();
    // The pop-up's notice that the mission could not be started, over the screen the player is
    // taken back to.
    static void SayMissionNotStarted();
    // This is the shell's current screen.
    bool IsCurrentScreen() const;

    VComponent* GetLoadingText() const { return mLoadingText; }
    VComponent* GetStatusBar() const { return mStatusBar; }
    VComponent* GetScreenNameText() const { return mScreenNameText; }

protected:
    // Finds the children; screens add their own.
    virtual void BindChildren();
    // Places the children for a display of that size (the loading text at this share of the height).
    virtual void LayOut(int width, int height);
    virtual float LoadingTextShare() const { return 0.703125f; }
    // Called by Show(true) after the layout: nothing here.
    virtual void OnShown() {}
    static int DisplayWidth(const Surface* target);
    static int DisplayHeight(const Surface* target);

    VComponent* mLoadingText = nullptr;
    VComponent* mStatusBar = nullptr;
    VComponent* mScreenNameText = nullptr;
};
