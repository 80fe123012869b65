/*
 * Turns script text into a byte string through one entry point, Assemble. Lines are read one by
 * one, names become numbers through the tables in session/, and globals and groups of programs
 * gather in memory; then jump labels are replaced by instruction indices, and only after that are
 * the bytes laid out. The last program read is the current one, so locals, labels and instructions
 * attach to it and must follow its program line. OperandOf decides both how an operand is parsed
 * and how it is written, which keeps the two ends in step.
 */
#include "tools/ScriptAssembler.h"

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "session/ScriptActionTable.h"
#include "session/ScriptOpcodes.h"

namespace scriptassembler {

namespace {

// Case and blanks do not count: "set commander" names "Set Commander".
std::string Key(const std::string& text)
{
    std::string key;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c)))
            key += char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// The number of the action the text names; -1 for none.
int32_t ActionNumber(const std::string& name)
{
    const std::string key = Key(name);
    for (int32_t number = 0; number < kScriptActionCount; ++number) {
        const ScriptActionInfo* action = FindScriptAction(number);
        // Actions without a name are passed over; they can still be called by number. If two names
        // reduce to the same key, the lower number wins.
        if (action->mName != nullptr && key == Key(action->mName))
            return number;
    }
    return -1;
}

// Base 0 takes decimal, hex with 0x and octal with a leading 0. The range runs from INT32_MIN up
// to UINT32_MAX so that bit patterns can be written unsigned: 0xFFFFFFFF is stored as -1. The
// whole text must be used up, and value keeps its old content on failure.
bool ParseInt(const std::string& text, int32_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0' || parsed < INT32_MIN || parsed > int64_t(UINT32_MAX))
        return false;
    value = int32_t(uint32_t(uint64_t(parsed)));
    return true;
}

// The declared type the word names, or its number; -1000 for neither.
int TypeNumber(const std::string& word)
{
    const std::string key = Key(word);
    for (const scriptcode::ValueTypeInfo& type : scriptcode::kValueTypes)
        if (key == Key(type.mName))
            return type.mType;
    // Numbers are not checked against the table. -1000 marks failure, so that number itself cannot
    // be given as a type.
    int32_t value = 0;
    return ParseInt(word, value) ? value : -1000;
}

// Lowest byte first whatever the host's byte order: 260 gives 04 01 00 00. The shift works on the
// unsigned bits, so negative values keep their pattern and -1 gives four FF bytes.
void PutI32(std::string& out, int32_t value)
{
    const uint32_t bits = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        out += char((bits >> (8 * i)) & 0xFF);
}

// Of integer, real and text, only the one that OperandOf(opcode) selects is filled and written.
// The line is kept because an undefined label is noticed only after the whole source has been
// read.
struct Instruction {
    int32_t opcode = 0;
    int32_t integer = 0;
    float real = 0.0f;
    std::string text;
    std::string label; // a jump target still to resolve
    int line = 0;
};

struct Program {
    int32_t event = 0;
    std::vector<int32_t> locals;
    std::vector<Instruction> code;
    // Label names keep their case, unlike keywords and opcode names, and belong to one program, so
    // two programs may use the same label.
    std::map<std::string, int32_t> labels;
};

// The quoted text of a PushText, escapes resolved.
bool ParseText(const std::string& rest, std::string& text)
{
    if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"')
        return false;
    for (size_t i = 1; i + 1 < rest.size(); ++i) {
        char c = rest[i];
        if (c == '\\') {
            // The last character is the closing quote, so a backslash right before it has nothing
            // left to escape: "a\" is refused.
            if (i + 2 >= rest.size())
                return false;
            c = rest[++i];
            // Only n changes its meaning; after a backslash any other character stands for itself,
            // which covers \" and \\.
            c = c == 'n' ? '\n' : c;
        }
        text += c;
    }
    return true;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

bool Assemble(const std::string& source, std::string& bytes, std::string& error)
{
    std::vector<int32_t> globals;
    std::vector<std::vector<Program>> groups;
    std::istringstream in(source);
    std::string raw;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNumber;
        // A '#' inside a quoted text is part of the text.
        bool quoted = false;
        // Inside quotes a backslash skips the next character, so that \" does not end the quoted
        // part and expose a later '#'.
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && quoted)
                ++i;
            else if (raw[i] == '"')
                quoted = !quoted;
            else if (raw[i] == '#' && !quoted) {
                raw.resize(i);
                break;
            }
        }
        const std::string line = Trim(raw);
        if (line.empty())
            continue;
        const size_t blank = line.find_first_of(" \t");
        std::string word = line.substr(0, blank);
        std::string rest = blank == std::string::npos ? "" : Trim(line.substr(blank));
        const std::string key = Key(word);
        // Looked up anew for each line, since adding a group or program can move the vectors'
        // elements. It is null right after a group line, so a program line has to come before any
        // local or instruction.
        Program* program = groups.empty() || groups.back().empty() ? nullptr : &groups.back().back();
        if (key == "global" || key == "local") {
            const int type = TypeNumber(rest);
            if (type == -1000)
                return fail("unknown type " + rest);
            if (key == "global")
                globals.push_back(type);
            else if (program == nullptr)
                return fail("local outside a program");
            else
                program->locals.push_back(type);
            continue;
        }
        if (key == "group") {
            groups.emplace_back();
            continue;
        }
        if (key == "program") {
            int32_t event = -1;
            for (const scriptcode::EventInfo& info : scriptcode::kEvents)
                if (Key(rest) == Key(info.mName))
                    event = info.mEvent;
            // Names go first; a number is parsed only when no name matched.
            if (event < 0 && !ParseInt(rest, event))
                return fail("unknown event " + rest);
            // A source with a single group may leave out the group line.
            if (groups.empty())
                groups.emplace_back();
            groups.back().push_back(Program{event, {}, {}, {}});
            continue;
        }
        if (program == nullptr)
            return fail("instruction outside a program");
        if (rest.empty() && word.size() > 1 && word.back() == ':') {
            const std::string label = word.substr(0, word.size() - 1);
            // The count of instructions so far is the index of the next one: after three
            // instructions the label is 3. A label at the end of a program gets the index just
            // past its last instruction.
            if (!program->labels.emplace(label, int32_t(program->code.size())).second)
                return fail("label " + label + " defined twice");
            continue;
        }
        Instruction instruction;
        instruction.line = lineNumber;
        if (key == "op") {
            const size_t split = rest.find_first_of(" \t");
            if (!ParseInt(rest.substr(0, split), instruction.opcode))
                return fail("bad opcode number");
            rest = split == std::string::npos ? "" : Trim(rest.substr(split));
        } else {
            instruction.opcode = -1;
            for (const scriptcode::OpcodeInfo& info : scriptcode::kOpcodes)
                if (key == Key(info.mName))
                    instruction.opcode = info.mOpcode;
            if (instruction.opcode < 0)
                return fail("unknown instruction " + word);
        }
        const bool jump = instruction.opcode == scriptcode::Jump || instruction.opcode == scriptcode::JumpIfFalse;
        switch (scriptcode::OperandOf(instruction.opcode)) {
        case ScriptValue::kInteger:
            // ParseInt stores the number as a side effect of these conditions, so a numeric
            // operand falls through all three branches already set. Numbers are tried before
            // names: "Jump 10" goes to index 10 even if a label is called 10.
            if (instruction.opcode == scriptcode::CallAction && !ParseInt(rest, instruction.integer)) {
                const int32_t action = ActionNumber(rest);
                if (action < 0)
                    return fail("unknown action " + rest);
                instruction.integer = action;
            } else if (jump && !ParseInt(rest, instruction.integer)) {
                if (rest.empty())
                    return fail("jump without a target");
                instruction.label = rest;
            } else if (instruction.opcode != scriptcode::CallAction && !ParseInt(rest, instruction.integer)) {
                return fail("bad integer operand " + rest);
            }
            break;
        case ScriptValue::kFloat: {
            char* end = nullptr;
            instruction.real = std::strtof(rest.c_str(), &end);
            // Empty text needs its own test, because strtof then leaves end at the terminator,
            // just as after a complete number.
            if (rest.empty() || *end != '\0')
                return fail("bad float operand " + rest);
            break;
        }
        case ScriptValue::kText:
            if (!ParseText(rest, instruction.text))
                return fail("bad text operand " + rest);
            break;
        case ScriptValue::kNone:
            if (!rest.empty())
                return fail("operand after " + word);
            break;
        }
        program->code.push_back(instruction);
    }
    // Labels resolve once the whole program is read: a jump may go forward.
    for (auto& group : groups)
        for (Program& program : group)
            for (Instruction& instruction : program.code) {
                if (instruction.label.empty())
                    continue;
                const auto found = program.labels.find(instruction.label);
                if (found == program.labels.end()) {
                    // Puts the jump's own line into the message; lineNumber stands at the end of
                    // the source by now.
                    lineNumber = instruction.line;
                    return fail("label " + instruction.label + " is not defined");
                }
                instruction.integer = found->second;
            }
    // The caller's bytes are first touched here, so a failed call leaves them as they were.
    bytes.clear();
    PutI32(bytes, int32_t(globals.size()));
    for (int32_t type : globals)
        PutI32(bytes, type);
    int32_t programs = 0;
    for (const auto& group : groups)
        programs += int32_t(group.size());
    PutI32(bytes, int32_t(groups.size()));
    // The total over all groups comes before the groups, each of which then repeats its own count.
    // One program with event 0, no globals or locals and a single instruction without operand
    // takes eight words, 32 bytes.
    PutI32(bytes, programs);
    for (const auto& group : groups) {
        PutI32(bytes, int32_t(group.size()));
        for (const Program& program : group) {
            PutI32(bytes, program.event);
            PutI32(bytes, int32_t(program.locals.size()));
            for (int32_t type : program.locals)
                PutI32(bytes, type);
            PutI32(bytes, int32_t(program.code.size()));
            for (const Instruction& instruction : program.code) {
                PutI32(bytes, instruction.opcode);
                switch (scriptcode::OperandOf(instruction.opcode)) {
                case ScriptValue::kInteger: PutI32(bytes, instruction.integer); break;
                // The float's bit pattern is written, not its rounded value: 1.0 gives 00 00 80
                // 3F.
                case ScriptValue::kFloat: PutI32(bytes, int32_t(std::bit_cast<uint32_t>(instruction.real))); break;
                case ScriptValue::kText:
                    // The length counts bytes after the escapes are resolved; no terminator
                    // follows the text.
                    PutI32(bytes, int32_t(instruction.text.size()));
                    bytes += instruction.text;
                    break;
                case ScriptValue::kNone: break;
                }
            }
        }
    }
    error.clear();
    return true;
}

} // namespace scriptassembler
