// The campaign's scenario list, brief texts and status file.
#include "session/Campaign.h"

Campaign::Campaign(const String& name) : mName(name)
{
    mCommanderStatus.fill(kNotLost);
}

Campaign::~Campaign() = default;

bool Campaign::ReadScenarioList(int32_t)
{
    return false;
}

bool Campaign::SaveCampaignStatus() const
{
    return false;
}

bool Campaign::ReadCampaignStatus()
{
    return false;
}

void Campaign::AdvanceScenario()
{
    ++mCurrentScenario;
    mReplay = 0;
    SaveCampaignStatus();
}
