// The lines of a tool's text source, each with its '#' comment cut off, counted from 1.
#pragma once

#include <sstream>
#include <string>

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

private:
    std::istringstream mLines;
    int mNumber = 0;
};
