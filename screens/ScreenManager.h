// The shell screens by number and the switch between them.
#pragma once

class ScreenManager {
public:
    static constexpr int kLoadScreen = 10;

    explicit ScreenManager(bool* initialized = nullptr)
    {
        mInitialized = !sFailNextInitialize;
        sFailNextInitialize = false;
        if (initialized != nullptr)
            *initialized = mInitialized;
    }
    virtual ~ScreenManager() = default;

    bool Initialize() { return mInitialized; }
    bool IsInitialized() const { return mInitialized; }
    void SwitchTo(int screen) { mCurrentScreen = screen; }
    int GetCurrentScreen() const { return mCurrentScreen; }
    void ResetLoadScreen() {}

    // The next screen manager made reports that it could not initialise.
    static void FailNextInitialize() { sFailNextInitialize = true; }

private:
    bool mInitialized = false;
    int mCurrentScreen = -1;
    static inline bool sFailNextInitialize = false;
};
