// Keeps a bitmap on the front buffer from the timer thread while the main thread works.
#pragma once

#include <atomic>

#include "core/MultimediaTimer.h"

class Surface;

class BlitTimer : public MultimediaTimer {
public:
    BlitTimer() = default;
    // Tick reads our members: the timer must be stopped before they go.
    ~BlitTimer() override { Stop(); }

    // Blits the surface (which must outlive the timer) every period milliseconds.
    bool Start(uint32_t periodMs, Surface* surface);

    int GetTicks() const { return mTicks.load(); }
    const Surface* GetSurface() const { return mSurface; }

protected:
    void Tick() override;

private:
    Surface* mSurface = nullptr;
    std::atomic<int> mTicks{0};
};
