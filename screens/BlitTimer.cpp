#include "screens/BlitTimer.h"

#include <mutex>

#include "common/renderer/Renderer.h"

bool BlitTimer::Start(uint32_t periodMs, Surface* surface)
{
    if (IsRunning())
        return false;
    mSurface = surface;
    return MultimediaTimer::Start(periodMs);
}

void BlitTimer::Tick()
{
    // The main thread may be rebuilding the buffers: touch them only under the surface lock.
    std::lock_guard<std::mutex> lock(gRenderer.GetSurfaceMutex());
    if (mSurface != nullptr && gRenderer.GetFrontBuffer() != nullptr)
        mSurface->BlitFastClip(gRenderer.GetFrontBuffer(), 0, 0);
    ++mTicks;
}
