// The lines of a tool's text source, each with its '#' comment cut off, counted from 1.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

class SourceLines {
public:
    explicit SourceLines(const std::string& text) : mLines(text) {}

    bool Next(std::string& line)
    {
        if (!std::getline(mLines, line))
            return false;
        ++mNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        return true;
    }
    int Number() const { return mNumber; }

    // Words separated by blanks; a word in double quotes may hold blanks ("Models/Vehicle
    // Textures", "Front Left Wheel"). False when a quote is not closed.
    static bool SplitWords(const std::string& line, std::vector<std::string>& words)
    {
        size_t at = 0;
        while (true) {
            at = line.find_first_not_of(" \t\r", at);
            if (at == std::string::npos)
                return true;
            if (line[at] == '"') {
                const size_t end = line.find('"', at + 1);
                if (end == std::string::npos)
                    return false;
                words.push_back(line.substr(at + 1, end - at - 1));
                at = end + 1;
                continue;
            }
            const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
            words.push_back(line.substr(at, end - at));
            at = end;
        }
    }

private:
    std::istringstream mLines;
    int mNumber = 0;
};
