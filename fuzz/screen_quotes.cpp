// The screen quotes file: any bytes; the quote changes only to a pair the file holds, and a count
// below one keeps the quote that was there.
#include <cstdint>
#include <sstream>
#include <string>

#include "session/RulesEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RulesEngine rules;
    rules.mQuoteText = "previous quote";
    rules.mQuoteAttribution = "previous author";
    std::istringstream in(bytes);
    rules.ReadScreenQuotes(in, "fuzz");
    const bool changed = rules.mQuoteText != "previous quote" || rules.mQuoteAttribution != "previous author";
    if (changed && (bytes.find(rules.mQuoteText.GetText()) == std::string::npos ||
                    bytes.find(rules.mQuoteAttribution.GetText()) == std::string::npos))
        __builtin_trap();
    // A count of at least one needs a digit other than 0 somewhere.
    if (changed && bytes.find_first_of("123456789") == std::string::npos)
        __builtin_trap();
    return 0;
}
