// The mission-loading screen.
#include "screens/EnterBriefing.h"

const String& EnterBriefing::GetClassName() const
{
    static const String kName("EnterBriefing");
    return kName;
}
