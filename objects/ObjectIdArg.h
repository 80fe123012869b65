#pragma once

#include <cstdint>

class MessageArg;

// An object id as messages carry it: an unsigned value, or a signed one (-1 for none). False, and
// `out` untouched, for any other argument.
bool ReadObjectIdArg(const MessageArg& arg, uint32_t& out);
// The same, or the object itself in the argument: its id.
bool ReadObjectOrIdArg(const MessageArg& arg, uint32_t& out);
