#include "core/FrameSplit.h"

FrameSplit gFrameSplit;

const char* FrameSplit::GetName(Part part)
{
    static const char* const kNames[kPartCount] = {"simulation", "terrain", "objects", "effects", "interface"};
    return part >= 0 && part < kPartCount ? kNames[part] : "";
}

void FrameSplit::EndFrame()
{
    for (size_t i = 0; i < mCurrent.size(); ++i) {
        mLast[i] = mCurrent[i];
        mTotal[i] += mCurrent[i];
        mCurrent[i] = 0;
    }
    ++mFrames;
}

void FrameSplit::ResetTotals()
{
    mTotal.fill(0);
    mFrames = 0;
}
