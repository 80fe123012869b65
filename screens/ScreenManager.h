// The shell screens by number and the switch between them.
#pragma once

class ScreenManager {
public:
    static constexpr int kLoadScreen = 10;

    explicit ScreenManager(bool* initialized = nullptr)
    {
        if (initialized != nullptr)
            *initialized = mInitialized;
    }
    virtual ~ScreenManager() = default;

    bool Initialize() { return mInitialized; }
    bool IsInitialized() const { return mInitialized; }
    void SwitchTo(int screen) { mCurrentScreen = screen; }
    int GetCurrentScreen() const { return mCurrentScreen; }
    void ResetLoadScreen() {}

private:
    // The screens are not loaded yet, so nothing can fail.
    bool mInitialized = true;
    int mCurrentScreen = -1;
};
