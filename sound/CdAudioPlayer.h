// Music from the CD: a play list of tracks and the end-of-track notification.
#pragma once

#include <vector>

class CdAudioPlayer {
public:
    CdAudioPlayer() = default;
    virtual ~CdAudioPlayer() = default;

    void AddToPlayList(int track) { mPlayList.push_back(track); }
    void ClearPlayList() { mPlayList.clear(); }
    int GetPlayListCount() const { return int(mPlayList.size()); }
    // No drive here: the track is remembered, nothing plays.
    bool PlayTrack(int track, int mode)
    {
        mTrack = track;
        mMode = mode;
        return true;
    }
    void Stop() { mTrack = 0; ++mStops; }
    void OnTrackEnd() { ++mTrackEnds; }

    unsigned mDeviceId = 0;
    std::vector<int> mPlayList;
    int mTrack = 0;
    int mMode = 0;
    int mStops = 0;
    int mTrackEnds = 0;
};
