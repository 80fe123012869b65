#include "core/FrameSplit.h"

#include "platform/GlContext.h"

FrameSplit gFrameSplit;

const char* FrameSplit::GetName(Part part)
{
    static const char* const kNames[kPartCount] = {"simulation", "terrain", "objects", "effects", "interface"};
    return part >= 0 && part < kPartCount ? kNames[part] : "";
}

void FrameSplit::SubmitDrawing(Part part) const
{
    if (part == kSimulation)
        return;
    // The interface draws over the view on the card too: its draws wait for the present unless
    // the split asks for the card's time.
    if (mWaitForCard)
        platform::gl::FinishDraws();
    else if (part != kInterface)
        platform::gl::SubmitDraws();
}

void FrameSplit::EndFrame()
{
    for (size_t i = 0; i < mCurrent.size(); ++i) {
        mLast[i] = mCurrent[i];
        mTotal[i] += mCurrent[i];
        mCurrent[i] = 0;
    }
    ++mFrames;
    mWaitForCard = false;
}

void FrameSplit::ResetTotals()
{
    mTotal.fill(0);
    mFrames = 0;
}

FrameSplit::Turns::Turns(FrameSplit& split, Part first)
    : mSplit(split), mRunning(first), mStart(Now()), mMark(SteadyNow())
{
}

void FrameSplit::Turns::Turn(Part part)
{
    const int64_t now = SteadyNow();
    mSteady[size_t(mRunning)] += now - mMark;
    mMark = now;
    mRunning = part;
}

FrameSplit::Turns::~Turns()
{
    mSplit.SubmitDrawing(mRunning);
    mSteady[size_t(mRunning)] += SteadyNow() - mMark;
    if (sClock == kWallClock) {
        for (size_t i = 0; i < mSteady.size(); ++i)
            mSplit.Add(Part(i), mSteady[i]);
        return;
    }
    const int64_t total = Now() - mStart;
    int64_t steady = 0;
    for (const int64_t part : mSteady)
        steady += part;
    if (steady <= 0) {
        mSplit.Add(mRunning, total);
        return;
    }
    // Each part its share; what the rounding leaves goes to the last one, so that the parts add up.
    int64_t given = 0;
    for (size_t i = 0; i < mSteady.size(); ++i) {
        if (Part(i) == mRunning || mSteady[i] == 0)
            continue;
        const auto share = int64_t(double(total) * double(mSteady[i]) / double(steady));
        mSplit.Add(Part(i), share);
        given += share;
    }
    mSplit.Add(mRunning, total - given);
}
