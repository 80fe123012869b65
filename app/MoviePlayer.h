// Plays the MPEG movies (intro and campaign end) into the back buffer.
#pragma once

#include "core/String.h"

class MoviePlayer {
public:
    MoviePlayer() = default;
    virtual ~MoviePlayer() = default;

    void SetMovieFolder(const char* folder) { mMovieFolder = folder; }
    const String& GetMovieFolder() const { return mMovieFolder; }
    // No decoder yet: a movie opens (so the state flow runs) but never starts.
    bool Open(const char* fileName)
    {
        mOpenMovie = fileName;
        mOpen = true;
        return true;
    }
    bool Start() { return false; }
    bool IsPlaying() const { return mOpen && mPlaying; }
    void Close()
    {
        mOpen = false;
        mPlaying = false;
        ++mCloses;
    }

    String mMovieFolder;
    String mOpenMovie;
    bool mOpen = false;
    bool mPlaying = false;
    int mCloses = 0;
};
