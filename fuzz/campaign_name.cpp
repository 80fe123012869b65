// A campaign name from the set-up screen's name field: any bytes, typed one at a time or pasted,
// in the first language or another, through the field's filter and the campaign-name rule. A name
// the rule takes is one folder directly in the saved-games folder.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/DebugLog.h"
#include "platform/Files.h"
#include "screens/SinglePlayerSetup.h"
#include "session/Campaign.h"

namespace {

std::string CampaignText(const String& text)
{
    return text.GetText() != nullptr ? text.GetText() : "";
}

void CheckName(const std::string& name)
{
    if (!Campaign::IsValidName(name.c_str()))
        return;
    if (name.empty() || name == "." || name == ".." || name.size() > size_t(Campaign::kMaxNameLength) ||
        name.back() == '.' || name.back() == ' ')
        __builtin_trap();
    for (const char c : name)
        if (std::strchr("\\/:*?\"<>|", c) != nullptr || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            __builtin_trap();
    // Joined to the saved-games folder it names one entry of that folder.
    const char* save = "/nonexistent-quendril-fuzz/save\\";
    const std::string folder = platform::HostPath(save);
    if (platform::HostPath((std::string(save) + name).c_str()) != folder + name)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gDebugLog.SetDebuggerOutput(false);
    if (size == 0)
        return 0;
    const int language = (data[0] & 1) != 0 ? 1 : 0;
    // The field holds a C text: a zero byte ends what was given.
    std::string given;
    for (size_t i = 1; i < size && data[i] != 0; ++i)
        given += char(data[i]);
    // Typed: the filter runs over the whole text after each character.
    String typed("");
    for (const char c : given) {
        const std::string next = CampaignText(typed) + c;
        typed = SinglePlayerSetup::FilterName(next.c_str(), language);
    }
    // Pasted: one edit of many characters, filtered once; it must end where typing ends.
    const String pasted = SinglePlayerSetup::FilterName(given.c_str(), language);
    if (CampaignText(typed) != CampaignText(pasted))
        __builtin_trap();
    // The filter keeps what it kept.
    if (CampaignText(SinglePlayerSetup::FilterName(pasted.GetText(), language)) != CampaignText(pasted))
        __builtin_trap();
    CheckName(CampaignText(pasted));
    // A paste the field never reported reaches the rule unfiltered.
    CheckName(given);
    return 0;
}
