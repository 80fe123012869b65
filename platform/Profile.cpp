// Our own reader and writer of section/key settings files.
#include "platform/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace {

constexpr size_t kMaxFileBytes = 1 << 20;

std::string Trim(const std::string& text)
{
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    size_t end = text.size();
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(start, end - start);
}

bool SameName(const std::string& a, const char* b)
{
    return b != nullptr && a.size() == std::strlen(b) &&
           std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> ReadLines(const char* fileName)
{
    std::vector<std::string> lines;
    std::ifstream in;
    if (fileName == nullptr || !platform::OpenInput(in, fileName, false))
        return lines;
    std::string line;
    size_t total = 0;
    while (std::getline(in, line) && total < kMaxFileBytes) {
        total += line.size() + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool IsSection(const std::string& line, std::string* name)
{
    const std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[')
        return false;
    const size_t close = trimmed.find(']');
    if (close == std::string::npos)
        return false;
    if (name != nullptr)
        *name = Trim(trimmed.substr(1, close - 1));
    return true;
}

bool SplitKey(const std::string& line, std::string* key, std::string* value)
{
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    *key = Trim(line.substr(0, equals));
    *value = Trim(line.substr(equals + 1));
    return true;
}

bool FindValue(const char* section, const char* key, const char* fileName, std::string* value)
{
    bool inSection = false;
    for (const std::string& line : ReadLines(fileName)) {
        std::string name;
        if (IsSection(line, &name)) {
            inSection = SameName(name, section);
            continue;
        }
        std::string lineKey;
        if (inSection && SplitKey(line, &lineKey, value) && SameName(lineKey, key))
            return true;
    }
    return false;
}

bool WriteLines(const char* fileName, const std::vector<std::string>& lines)
{
    const std::string host = platform::HostPath(fileName);
    if (host.empty())
        return false;
    const std::string temporary = host + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
        close(fd);
        return false;
    }
    bool ok = true;
    for (const std::string& line : lines)
        ok = ok && std::fprintf(file, "%s\r\n", line.c_str()) >= 0;
    ok = (std::fclose(file) == 0) && ok;
    // Replacing the file keeps a reader from ever seeing half of it.
    if (!ok || std::rename(temporary.c_str(), host.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName)
{
    std::string value;
    if (!FindValue(section, key, fileName, &value))
        return UINT(defaultValue);
    const char* text = value.c_str();
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    unsigned long long result = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        for (text += 2; std::isxdigit(static_cast<unsigned char>(*text)); ++text)
            result = std::min<unsigned long long>(result * 16 + (std::isdigit(static_cast<unsigned char>(*text))
                                                                     ? *text - '0'
                                                                     : std::tolower(*text) - 'a' + 10),
                                                  0xFFFFFFFFull);
    } else {
        for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
            result = std::min<unsigned long long>(result * 10 + unsigned(*text - '0'), 0xFFFFFFFFull);
    }
    const UINT magnitude = UINT(result);
    return negative ? UINT(0u - magnitude) : magnitude;
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* out,
                               DWORD size, const char* fileName)
{
    if (out == nullptr || size == 0)
        return 0;
    std::string value;
    if (!FindValue(section, key, fileName, &value))
        value = Trim(defaultValue != nullptr ? defaultValue : "");
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    const size_t length = std::min<size_t>(value.size(), size - 1);
    std::memcpy(out, value.data(), length);
    out[length] = '\0';
    return DWORD(length);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName)
{
    if (section == nullptr || fileName == nullptr)
        return FALSE;
    std::vector<std::string> lines = ReadLines(fileName);
    std::vector<std::string> result;
    bool inSection = false;
    bool sectionFound = false;
    bool written = false;
    for (const std::string& line : lines) {
        std::string name;
        if (IsSection(line, &name)) {
            if (inSection && !written && key != nullptr && value != nullptr) {
                // Keep the blank lines that separate sections after the new key.
                size_t insertAt = result.size();
                while (insertAt > 0 && Trim(result[insertAt - 1]).empty())
                    --insertAt;
                result.insert(result.begin() + long(insertAt), std::string(key) + "=" + value);
                written = true;
            }
            inSection = SameName(name, section);
            sectionFound = sectionFound || inSection;
            if (inSection && key == nullptr)
                continue; // the whole section goes
            result.push_back(line);
            continue;
        }
        if (inSection) {
            if (key == nullptr)
                continue;
            std::string lineKey, lineValue;
            if (SplitKey(line, &lineKey, &lineValue) && SameName(lineKey, key)) {
                if (value != nullptr && !written) {
                    result.push_back(std::string(key) + "=" + value);
                    written = true;
                }
                continue;
            }
        }
        result.push_back(line);
    }
    if (key != nullptr && value != nullptr && !written) {
        if (!(inSection && sectionFound)) {
            if (!result.empty() && !Trim(result.back()).empty())
                result.push_back("");
            result.push_back(std::string("[") + section + "]");
        }
        result.push_back(std::string(key) + "=" + value);
    }
    return WriteLines(fileName, result) ? TRUE : FALSE;
}

BOOL GetPrivateProfileStructA(const char* section, const char* key, void* data, UINT size, const char* fileName)
{
    std::string value;
    if (data == nullptr || !FindValue(section, key, fileName, &value))
        return FALSE;
    if (value.size() != (size_t(size) + 1) * 2)
        return FALSE;
    std::vector<unsigned char> bytes(size_t(size) + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char pair[3] = {value[2 * i], value[2 * i + 1], '\0'};
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return FALSE;
        bytes[i] = static_cast<unsigned char>(std::strtoul(pair, nullptr, 16));
    }
    unsigned char sum = 0;
    for (UINT i = 0; i < size; ++i)
        sum = static_cast<unsigned char>(sum + bytes[i]);
    if (sum != bytes[size])
        return FALSE;
    std::memcpy(data, bytes.data(), size);
    return TRUE;
}

BOOL WritePrivateProfileStructA(const char* section, const char* key, const void* data, UINT size,
                                const char* fileName)
{
    if (key == nullptr)
        return WritePrivateProfileStringA(section, nullptr, nullptr, fileName);
    if (data == nullptr)
        return WritePrivateProfileStringA(section, key, nullptr, fileName);
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    unsigned char sum = 0;
    for (UINT i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
        sum = static_cast<unsigned char>(sum + bytes[i]);
    }
    text += kDigits[sum >> 4];
    text += kDigits[sum & 15];
    return WritePrivateProfileStringA(section, key, text.c_str(), fileName);
}
