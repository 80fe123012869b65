/*
 * Builds voice file names from a side letter, a code and random digits: Name makes the prefix,
 * Digit draws a digit, Fill puts it in place of '#', and Play hands the result to WorldSound.
 */
#include "objects/PlatoonVoice.h"

#include "core/Random.h"
#include "objects/GameObject.h"
#include "objects/WorldSound.h"
#include "objects/BattleRules.h"

bool PlatoonVoice::IsLocalPlatoon(const GameObject& platoon)
{
    const BattleRules* rules = BattleRulesOf(platoon.GetBattle());
    return rules != nullptr && platoon.mOwner == rules->mLocalForce;
}

char PlatoonVoice::SideLetter(const BattleParts& battle)
{
    const BattleRules* rules = BattleRulesOf(battle);
    return rules != nullptr && rules->GetLocalFaction() == 2 ? 'c' : 'v';
}

std::string PlatoonVoice::Name(const BattleParts& battle, const char* code)
{
    return std::string(1, SideLetter(battle)) + "a_" + code;
}

void PlatoonVoice::Fill(std::string& name, char c)
{
    // A name without '#' stays as it is, so a code with no placeholder can be passed too.
    if (const size_t at = name.find('#'); at != std::string::npos)
        name[at] = c;
}

char PlatoonVoice::Digit(int lo, int hi)
{
    return char('0' + LocalRandom().RangeInt(lo, hi));
}

bool PlatoonVoice::OneInThree()
{
    return LocalRandom().RangeInt(1, 3) == 1;
}

std::string PlatoonVoice::GenericAcknowledgement(const BattleParts& battle)
{
    std::string name = Name(battle, "ga#.wav");
    Fill(name, Digit(1, 8));
    return name;
}

std::string PlatoonVoice::WorkDone(const BattleParts& battle, const char* code)
{
    // The digit is filled in either way: for faction 2 the generic case gives ca_gd1.wav or
    // ca_gd2.wav.
    std::string name = Name(battle, OneInThree() ? "gd#.wav" : code);
    Fill(name, Digit(1, 2));
    return name;
}

void PlatoonVoice::Play(const std::string& name)
{
    WorldSound::PlayVoice(name.c_str());
}
