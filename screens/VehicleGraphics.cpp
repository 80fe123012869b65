// The "set_vehicle_graphics" property.
#include "screens/VehicleGraphics.h"

#include <string>

#include "ui/Parser.h"

namespace screens {

bool ParseVehicleGraphics(const char* line, String* names, int count)
{
    Parser parser(line);
    const char* first = parser.NextToken();
    if (first == nullptr || !Parser::EndsWith(first, "set_vehicle_graphics"))
        return false;
    int stored = 0;
    for (const char* word = parser.NextToken(); word != nullptr; word = parser.NextToken()) {
        // stored stops at count, so a count of 0 stores nothing. Slots past the last name given
        // keep what the caller had in them, so the caller clears them if that matters.
        if (stored == count)
            continue;
        const std::string name(word);
        names[stored++] = name.substr(0, kMaxGraphicName).c_str();
    }
    return true;
}

} // namespace screens
