#include "session/NetworkLink.h"

int NetworkLink::DisconnectTextLine(int32_t reason)
{
    // The table has nine lines and its first is the host's own leaving (the game text it sends):
    // a time-out reads as a lost connection, both version reasons share one line, and a full game
    // takes the line no reason of its own reaches.
    switch (reason) {
    case kReasonNoAnswer: return kReasonConnectionLost;
    case kReasonHostTooOld: return kReasonClientTooOld;
    case kReasonGameFull: return kReasonHostTooOld;
    default: return reason >= kReasonConnectionLost && reason <= kReasonMapDiffers ? reason : -1;
    }
}
