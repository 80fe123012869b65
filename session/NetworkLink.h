// NetworkLink: the network node as the session sees it: why a connection ended or a game could
// not be joined, and the line of the disconnect texts that tells the player.
#pragma once

#include <cstdint>

class NetworkLink {
public:
    // Why a connection ended or a game could not be joined: the value a disconnect message
    // carries, the client's reason, and the number the player's notice (symbol 95) shows.
    enum DisconnectReason : int32_t {
        kReasonNoAnswer = 0,       // a time-out or a step out of order
        kReasonConnectionLost = 1, // ended without a reason given: the host went
        kReasonClientTooOld = 2,   // older than the host accepts, or a malformed request
        kReasonHostTooOld = 3,     // the host is older than this game accepts
        kReasonWrongPassword = 4,
        kReasonLateEntry = 5, // the game had gone past its set-up
        kReasonNotSeated = 6, // the host started without a place for the player
        kReasonMapMissing = 7,
        kReasonMapDiffers = 8,
        kReasonGameFull = 9, // every player's place is taken
    };
    // The line of NetworkDisconnectText.txt that says the reason to the player; -1 for none.
    static int DisconnectTextLine(int32_t reason);
};
