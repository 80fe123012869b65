// Our mixer behind the sound device: every playing secondary buffer is mixed into 22050 Hz
// stereo 16-bit frames, which go to SDL2 audio, to a thread of ours that drops them, or, under
// the driven clock, nowhere but to what tests capture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr int kMixRate = 22050;

// Mixes the next `frames` frames (interleaved left, right) of every playing secondary buffer:
// cursors move, notification events are set, buffers that reach their end stop. The output
// calls it; under the driven clock AdvanceClock does.
void MixSound(int16_t* out, int frames);

// While on, every frame mixed is kept for the test to take.
void SetSoundCapture(bool on);
std::vector<int16_t> TakeCapturedSound();

// The output devices that the enumeration reports instead of SDL's (or the one headless
// device); an empty list leaves only the primary driver entry. Cleared, the real list returns.
void SetSoundDeviceList(const std::vector<std::string>& names);
void ClearSoundDeviceList();

// Secondary buffers that exist (all, or only the playing ones).
int CountSoundBuffers(bool playingOnly);

// Where mixed frames go while a device is open: "sdl:<driver>", "thread", "driven clock", or
// empty when no device is open.
std::string SoundOutputName();

// The output behind the devices (SoundOutput.cpp): opened with the first device, closed with
// the last. An empty name is the default device.
void OpenSoundOutput(const std::string& deviceName);
void CloseSoundOutput();
// The names of the output devices (the headless one, SDL's, or the list a test set).
std::vector<std::string> ListSoundDevices();

} // namespace platform
