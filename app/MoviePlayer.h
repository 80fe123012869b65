// Plays the MPEG movies (intro and campaign end) full-width into the back buffer.
#pragma once

#include "core/FileName.h"
#include "platform/MediaStream.h"

class MoviePlayer {
public:
    // Starts COM for the thread.
    MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;
    // Closes the movie, then stops COM.
    virtual ~MoviePlayer();

    // The folder the movies are looked up in, with its trailing separator.
    void SetMovieFolder(const char* folder) { mMovieFolder = folder; }
    const FileName& GetMovieFolder() const { return mMovieFolder; }

    // Opens the movie folder + name for playing, stopped; false (and closed) on any failure.
    bool Open(const char* fileName);
    // Runs the open movie, from its start when it was already running; true without a movie.
    bool Play();
    bool Stop();
    bool Close();
    // Draws the frame due now, letterboxed, into the back buffer; at the end of the stream the
    // movie stops. False when the blit fails.
    bool DrawFrame();

    bool IsOpen() const { return mOpen != 0; }
    bool IsPlaying() const { return mOpen != 0 && mPlaying != 0; }

private:
    void ReleaseStreams();

    uint8_t mComReady = 0;
    uint8_t mOpen = 0;
    uint8_t mPlaying = 0;
    IAMMultiMediaStream* mMultiMediaStream = nullptr;
    IMediaStream* mVideoStream = nullptr;
    IDirectDrawMediaStream* mDirectDrawStream = nullptr;
    IDirectDrawStreamSample* mSample = nullptr;
    FileName mMovieFolder;
};
