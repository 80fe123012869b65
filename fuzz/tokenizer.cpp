// The text tokenizer over any bytes: long lines, stray quotes, unclosed comments.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/TextTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    TextTokenizer tokenizer(in);
    size_t count = 0;
    while (tokenizer.NextToken()) {
        if (std::strlen(tokenizer.GetTokenText()) >= size_t(TextTokenizer::kLineSize))
            std::abort();
        const String rest = tokenizer.GetRestOfLine();
        if (rest.Length() >= TextTokenizer::kLineSize)
            std::abort();
        // Every token takes at least one byte of input, so the walk must end.
        if (++count > size + 1)
            std::abort();
        if (count % 7 == 0 && !tokenizer.IsPushedBack()) {
            const String token = tokenizer.GetToken();
            tokenizer.PushBack();
            if (!tokenizer.NextToken() || !(tokenizer.GetToken() == token))
                std::abort();
        }
    }
    return 0;
}
