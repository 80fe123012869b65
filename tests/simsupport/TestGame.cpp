#include "tests/simsupport/TestGame.h"

TestGame gTestGame;

namespace {

MessageList* TestReportLines()
{
    return gTestGame.mReportLines.get();
}

} // namespace

TestGame::TestGame()
{
    Install();
}

TestGame::~TestGame()
{
    // The battle's parts go while the simulation still reaches this program's, then the
    // program's own; the simulation is left with none.
    mBattle = Battle();
    mSoundManager.reset();
    mModelKitManager.reset();
    mLanguageManager.reset();
    mPathManager.reset();
    mSettings.reset();
    mReportLines.reset();
    gGameServices = UnmadeGameServices();
}

void TestGame::Install()
{
    GameServices services = UnmadeGameServices();
    services.settings = &mSettings;
    services.paths = &mPathManager;
    services.languages = &mLanguageManager;
    services.modelKits = &mModelKitManager;
    services.sounds = &mSoundManager;
    services.accelerationScale = &mAccelerationScale;
    services.speedScale = &mSpeedScale;
    services.state = &mState;
    services.viewMode = &mViewMode;
    services.flags = &mFlags;
    services.deactivated = &mDeactivated;
    services.reportLines = TestReportLines;
    gGameServices = services;
    UseBattle(mBattle);
}
