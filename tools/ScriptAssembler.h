// Assembles the text form of mission scripts into the world file's script layer bytes, for the
// tests, the fuzz corpus and the demo data set.
#pragma once

#include <string>

namespace scriptassembler {

// The text form, one item a line ('#' starts a comment):
//   global int|float|text|none     a global variable of that type
//   group                          starts a program group
//   program <event>                a program of the current group (event by number or name)
//   local int|float|text|none      a local of the current program
//   <label>:                       the next instruction's index
//   <Opcode> [operand]             by name (PushInt, Jump, CallAction...) or "op <n> [operand]";
//                                  jumps take a label or a number, CallAction an action number
//                                  or name, PushText a quoted text with \" \\ and \n escapes
// False, with the line and the reason in error, at the first thing it cannot assemble.
bool Assemble(const std::string& text, std::string& bytes, std::string& error);

} // namespace scriptassembler
