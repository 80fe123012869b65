// The message symbols, named once, grouped by the receiver that handles them: one number can mean
// different things to different receivers, so each group keeps the names its receiver gives.
// Symbols run from 0 to 125 (kMessageSymbolCount); the numbers travel on the wire and in journals,
// so they never change.
#pragma once

#include <cstdint>

// Every object (GameObject and PhysicalObject handle these; a derived class sees them first).
namespace ObjectSymbol {
inline constexpr int32_t kPosition = 0;           // a: Vector3; a platoon told this places itself there
inline constexpr int32_t kPositionAlt = 1;        // a: Vector3, as kPosition (an Actor moves its weapons so)
inline constexpr int32_t kOrientation = 2;        // a: Quat
inline constexpr int32_t kWorldVelocity = 3;      // a: Vector3, world frame (also a round's launch velocity)
inline constexpr int32_t kBodyVelocity = 4;       // a: Vector3, body frame
inline constexpr int32_t kAngularVelocity = 5;    // a: Vector3
inline constexpr int32_t kScale = 6;              // a: Vector3
inline constexpr int32_t kHeading = 7;            // a: float radians, set at once (a vehicle's wanted heading is 43)
inline constexpr int32_t kDamage = 9;             // a: hit points lost (integer, already capped)
inline constexpr int32_t kCollision = 10;         // a: the attacker's id, or -1 for a crash of its own
inline constexpr int32_t kReloadResources = 12;   // none; a platoon makes its controller on 12 instead
inline constexpr int32_t kNearMiss = 19;          // a: the other object's id; a vehicle hands it to its controller
inline constexpr int32_t kUnitId = 20;            // a: the platoon id the object joins
inline constexpr int32_t kDestructionEffect = 24; // none
inline constexpr int32_t kActive = 25;            // a: integer flag; a platoon passes it to its vehicles
inline constexpr int32_t kUpdate = 27;            // a: dt (float)
} // namespace ObjectSymbol

// A vehicle (Actor); 19, 49 and 63 go on to its controller.
namespace VehicleSymbol {
inline constexpr int32_t kCreateWeapons = 16;  // none: the weapons of its template are made
inline constexpr int32_t kAttachWeapon = 17;   // a: weapon id, b: slot
inline constexpr int32_t kSetTarget = 36;      // a: object id, b: engage flag
inline constexpr int32_t kTargetPosition = 37; // a: Vector3
inline constexpr int32_t kDropTarget = 40;     // none; sent to every user of a target that goes away
inline constexpr int32_t kDesiredHeading = 43; // a: float radians to turn to (the object's own heading is 7)
inline constexpr int32_t kLift = 44;           // a: float
inline constexpr int32_t kGoal = 45;           // b: Vector3 or none; the controller drives to it
inline constexpr int32_t kDrive = 46;          // a, b: floats of the drive vector
inline constexpr int32_t kManualStop = 47;     // none (to a platoon, 47 is the end of an order)
inline constexpr int32_t kCancel = 49;         // none: the controller drops its orders
inline constexpr int32_t kFireOrder = 63;      // a: Vector3 point; the controller's
inline constexpr int32_t kUnlist = 64;         // none: leaves the list of jamming radars
inline constexpr int32_t kList = 65;           // none: joins the list of jamming radars
inline constexpr int32_t kToggleList = 66;     // none
inline constexpr int32_t kCamouflage = 67;     // a: integer flag
inline constexpr int32_t kFortify = 68;        // a: integer flag
inline constexpr int32_t kDisengage = 88;      // none: its target is no longer engaged (to a platoon: kUndesignate)
} // namespace VehicleSymbol

// A weapon.
namespace WeaponSymbol {
inline constexpr int32_t kFireAt = 41; // a: target object id; the server sends it to clients as a message of its own
inline constexpr int32_t kFire = 42;   // a: Vector3 point or none
} // namespace WeaponSymbol

// A round a weapon or an aircraft launches (Projectile, Missile, Bomb), and a muzzle flash.
namespace RoundSymbol {
inline constexpr int32_t kValues = 21;       // a: Quat of the round's values
inline constexpr int32_t kShooter = 22;      // a: the launcher's id (a muzzle flash: its weapon's id)
inline constexpr int32_t kTargetObject = 38; // a: object id
inline constexpr int32_t kTargetGround = 39; // a: Vector3
inline constexpr int32_t kClearTarget = 40;  // none
} // namespace RoundSymbol

// A bridge; 90 to a bridgelayer is its animation.
namespace BridgeSymbol {
inline constexpr int32_t kPlace = 76;   // none: back at its place (also when a saved game is restored)
inline constexpr int32_t kSetSpan = 90; // a: integer 1 or float length, b: integer flag
} // namespace BridgeSymbol

// A bridgelayer; 90 to a bridge is its span.
namespace BridgelayerSymbol {
inline constexpr int32_t kLay = 78;     // a: the bridge's id
inline constexpr int32_t kPickUp = 79;  // a: the bridge's id
inline constexpr int32_t kAnimate = 90; // a: integer direction, b: integer
} // namespace BridgelayerSymbol

// A minefield.
namespace MinefieldSymbol {
inline constexpr int32_t kClear = 23; // none; any side may send it, so the server lets it through
} // namespace MinefieldSymbol

// The close-air-support object (CAS); 70 to a force is the request it passes on.
namespace AircraftSymbol {
inline constexpr int32_t kRequest = 70;     // a: Vector3 target position
inline constexpr int32_t kStarted = 71;     // a: the aircraft's id
inline constexpr int32_t kOver = 72;        // a: integer, 1 when the strike was flown
inline constexpr int32_t kReleaseBomb = 73; // a: Vector3 position, b: Vector3 velocity
} // namespace AircraftSymbol

// The orders a player or a script gives a platoon, and what its vehicles and controller tell it.
namespace PlatoonSymbol {
inline constexpr int32_t kCreateController = 12; // none (any other object reloads its resources on 12)
inline constexpr int32_t kCreateVehicles = 14;   // none
inline constexpr int32_t kContactGained = 30;    // a: seen object id, b: spotter id
inline constexpr int32_t kContactLost = 31;      // a: object id, b: spotter id
inline constexpr int32_t kOrderOver = 47;        // none; the network routers send the platoon's state with it
inline constexpr int32_t kAttack = 48;           // a: own platoon id, b: target id
inline constexpr int32_t kCancel = 49;           // none: its orders end
inline constexpr int32_t kMove = 50;             // a: Vector3 point, b: heading or none
inline constexpr int32_t kRally = 51;            // a: Vector3 point, b: heading or none
inline constexpr int32_t kPatrol = 52;           // a: Vector3 point
inline constexpr int32_t kDeployBridge = 53;     // a: Vector2 bank point, b: heading
inline constexpr int32_t kRetrieveBridge = 54;   // a: Vector2 point, b: the bridge's id
inline constexpr int32_t kLayMines = 55;         // a: Vector2 point, b: heading
inline constexpr int32_t kClearMines = 56;       // a: Vector2 point, b: the minefield's id
inline constexpr int32_t kMoveToObject = 57;     // a: object id, b: float or none
inline constexpr int32_t kRoam = 58;             // b: float or none
inline constexpr int32_t kFollow = 59;
inline constexpr int32_t kRoutePatrol = 60;
inline constexpr int32_t kBehaviour = 61;
inline constexpr int32_t kArtillery = 62;        // a: Vector3 point
inline constexpr int32_t kStopJamming = 64;      // none; passed to its vehicles (VehicleSymbol::kUnlist)
inline constexpr int32_t kStartJamming = 65;     // none; passed to its vehicles (VehicleSymbol::kList)
inline constexpr int32_t kToggleJamming = 66;    // none; passed to its vehicles
inline constexpr int32_t kCamouflage = 67;       // a: integer flag
inline constexpr int32_t kFortify = 68;          // a: integer flag
inline constexpr int32_t kHeight = 69;           // a: float or none
inline constexpr int32_t kFormation = 74;        // a: formation number
inline constexpr int32_t kRules = 75;            // a: rules of engagement
inline constexpr int32_t kTransferVehicle = 80;  // a: the other platoon's id, b: vehicle id
inline constexpr int32_t kAddVehicle = 81;       // a: vehicle id
inline constexpr int32_t kRemoveVehicle = 82;    // a: vehicle id (a wreck)
inline constexpr int32_t kSwapVehicles = 83;     // a, b: slot numbers
inline constexpr int32_t kTargetLost = 84;       // a: target id, b: the vehicle that lost it
inline constexpr int32_t kAddTarget = 85;        // a: platoon id, b: object id
inline constexpr int32_t kRemoveTarget = 86;     // a: platoon id, b: object id
inline constexpr int32_t kClearTargets = 87;     // a: platoon id; a wiped-out platoon sends it to itself
inline constexpr int32_t kUndesignate = 88;      // a: integer flag (to a vehicle: kDisengage)
inline constexpr int32_t kAddPending = 98;       // b: String template name of a bought vehicle
inline constexpr int32_t kRemovePending = 99;    // b: String template name
inline constexpr int32_t kSwapSetup = 102;       // a: integer
inline constexpr int32_t kCommander = 105;       // a: commander number
inline constexpr int32_t kScriptCommander = 117; // a: commander number, from a script
} // namespace PlatoonSymbol

// A force (target kind 2); 15, 30 and 31 go on to its controller.
namespace ForceSymbol {
inline constexpr int32_t kStartController = 15;   // none; the last of the mission-start sequence
inline constexpr int32_t kAddPlatoon = 18;        // a: platoon id
inline constexpr int32_t kContactGained = 30;     // a: object id, b: spotting platoon id
inline constexpr int32_t kContactLost = 31;       // a: object id, b: platoon id
inline constexpr int32_t kSpotted = 32;           // a: object id (a minefield seen)
inline constexpr int32_t kLost = 33;              // a: object id (a minefield gone)
inline constexpr int32_t kUnitDestroyed = 34;     // a: the destroyed object's id
inline constexpr int32_t kReport = 35;            // a: reporting vehicle id
inline constexpr int32_t kRequestStrike = 70;     // a: Vector3 target position (to the CAS object: kRequest)
inline constexpr int32_t kMinefield = 77;         // a: point, b: angle: a minefield is laid
inline constexpr int32_t kSelect = 89;            // a: platoon id
inline constexpr int32_t kPlace = 97;             // a: platoon id, b: point
inline constexpr int32_t kAddVehicle = 98;        // a: platoon id, b: String template name
inline constexpr int32_t kRemoveVehicle = 99;     // a: platoon id, b: String template name
inline constexpr int32_t kBuyWave = 100;          // none
inline constexpr int32_t kSellWave = 101;         // none
inline constexpr int32_t kCloseSetup = 102;       // a: integer flag (default units)
inline constexpr int32_t kSelectForSetup = 103;   // a: platoon id
inline constexpr int32_t kResetPurchases = 104;   // none
inline constexpr int32_t kCommanderEffects = 112; // a: integer
inline constexpr int32_t kOutcome = 118;          // a: Force::kWon or Force::kLost
} // namespace ForceSymbol

// The game itself (target kinds 3, 4 and 5: the router's game-level handler and the interface).
namespace GameSymbol {
inline constexpr int32_t kPreparePathfinding = 13; // none
inline constexpr int32_t kGameText = 91;           // a: String text shown in the control panel
inline constexpr int32_t kChat = 92;               // a: network id, b: String text
inline constexpr int32_t kPasswordPrompt = 93;     // none
inline constexpr int32_t kPassword = 94;           // a: String
inline constexpr int32_t kFatalError = 95;         // a: a disconnect reason, said to the player
inline constexpr int32_t kClearChat = 96;          // none
inline constexpr int32_t kPlayerReady = 106;       // a: network id, b: flag
inline constexpr int32_t kAddPlayer = 107;         // a: network id, b: String name
inline constexpr int32_t kRemovePlayer = 108;      // a: network id
inline constexpr int32_t kAssignSide = 109;        // a: network id, b: side 1 to 4
inline constexpr int32_t kLoadMission = 110;       // a: String mission file name or none
inline constexpr int32_t kMissionStatus = 111;     // a: network id, b: status
inline constexpr int32_t kNetworkOptionA = 113;    // a: flag (commanders)
inline constexpr int32_t kNetworkOptionB = 114;    // a: flag, b: value (briefing limit)
inline constexpr int32_t kTimeLimit = 115;         // a: flag, b: value
inline constexpr int32_t kForcePercentage = 116;   // a: force index, b: value
inline constexpr int32_t kObjectiveStatus = 119;   // a: objective id, b: flag
inline constexpr int32_t kLoadInterface = 120;     // none
inline constexpr int32_t kStartLoad = 121;         // a: String world file name
inline constexpr int32_t kLoadObjects = 122;       // a: String world file name
inline constexpr int32_t kLoadTerrain = 123;       // a: String world file name
inline constexpr int32_t kStartBattle = 124;       // none
inline constexpr int32_t kEndBattle = 125;         // none
} // namespace GameSymbol
