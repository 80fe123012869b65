#include "objects/PlatoonVoice.h"

#include "core/Random.h"
#include "objects/GameObject.h"
#include "objects/WorldSound.h"
#include "world/GameServices.h"
#include "objects/BattleRules.h"

LaggedFibonacciRandom& PlatoonVoice::GameRandom()
{
    return ::GameRandom();
}

bool PlatoonVoice::IsLocalPlatoon(const GameObject& platoon)
{
    const BattleRules* rules = GameBattleRules();
    return rules != nullptr && platoon.mOwner == rules->mLocalForce;
}

char PlatoonVoice::SideLetter()
{
    const BattleRules* rules = GameBattleRules();
    return rules != nullptr && rules->GetLocalFaction() == 2 ? 'c' : 'v';
}

std::string PlatoonVoice::Name(const char* code)
{
    return std::string(1, SideLetter()) + "a_" + code;
}

void PlatoonVoice::Fill(std::string& name, char c)
{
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

std::string PlatoonVoice::GenericAcknowledgement()
{
    std::string name = Name("ga#.wav");
    Fill(name, Digit(1, 8));
    return name;
}

std::string PlatoonVoice::WorkDone(const char* code)
{
    std::string name = Name(OneInThree() ? "gd#.wav" : code);
    Fill(name, Digit(1, 2));
    return name;
}

void PlatoonVoice::Play(const std::string& name)
{
    WorldSound::PlayVoice(name.c_str());
}
