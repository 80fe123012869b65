// A String holding a DOS-style game path, split into drive, directory, base name and extension.
#pragma once

#include "core/String.h"

// Drive ends at the first ':', directories are separated by '\', the extension follows the last
// '.'. Forward slashes mean nothing here; the platform layer maps the path when a file is opened.
class FileName : public String {
public:
    FileName() = default;
    FileName(const char* text) : String(text) {}
    FileName(const String& text) : String(text) {}
    FileName(const FileName& other) = default;
    ~FileName() override = default;

    FileName& operator=(const char* text)
    {
        String::operator=(text);
        return *this;
    }
    FileName& operator=(const String& text)
    {
        String::operator=(text);
        return *this;
    }
    FileName& operator=(const FileName& other)
    {
        String::operator=(other);
        return *this;
    }

    String GetDrive() const;
    String GetDirectory() const;
    String GetFileName() const;
    String GetBaseName() const;
    String GetExtension() const;

    void SetDrive(const String& drive);
    void SetDirectory(const String& directory);
    void SetFileName(const String& name);
    void SetBaseName(const String& baseName);
    void SetExtension(const String& extension);

    // True when a directory search finds the path (a matching wildcard pattern counts).
    bool Exists() const;
    // True when both files exist and this one was last written strictly earlier.
    bool IsOlderThan(const FileName& other) const;

    // The checks on names from outside (data files, packets, the command line), so that they
    // never reach outside the folders the game puts them in.
    // A file name alone: not empty, not ".", no "..", no "\", "/" or ":", no control character or DEL.
    static bool IsBareFileName(const char* name);
    // A relative path inside the data tree, opened as given: no leading separator, no drive, no
    // ".." component, no wildcard, no control character or DEL.
    static bool IsDataTreeName(const char* name);
};
