// The platoon's spoken reports: file names by the local player's side, placeholder digits, the
// generic forms, and the one way they are played.
#pragma once

#include <string>

class BattleParts;
class GameObject;

namespace PlatoonVoice {

// The platoon belongs to the local player's force of its battle.
bool IsLocalPlatoon(const GameObject& platoon);
// "ca_" + code when the local player's faction is 2, else "va_" + code.
std::string Name(const BattleParts& battle, const char* code);
// 'c' when the local player's faction is 2, else 'v'.
char SideLetter(const BattleParts& battle);
// The first '#' of name becomes c.
void Fill(std::string& name, char c);
// Voices play for the local player's platoons alone, so their choices take this machine's own
// numbers (LocalRandom), never the game generator's.
// An acknowledgement digit lo-hi.
char Digit(int lo, int hi);
// One time in three.
bool OneInThree();
// The generic acknowledgement "ga#" with a digit 1-8.
std::string GenericAcknowledgement(const BattleParts& battle);
// The report of finished work: code (its '#' a digit 1-2), or one time in three the generic
// "gd#" with a digit 1-2.
std::string WorkDone(const BattleParts& battle, const char* code);
// Plays the name from the current language's voice folder as a 2-D sound at the voice volume,
// unless that sound is already playing.
void Play(const std::string& name);

// Plays what make() names for the local player's platoon; for any other platoon nothing is
// drawn or played.
template <typename MakeName>
void Report(const GameObject& platoon, MakeName make)
{
    if (IsLocalPlatoon(platoon))
        Play(make());
}

} // namespace PlatoonVoice
