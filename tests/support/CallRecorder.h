// The record of display, 3-D and window calls that tests switch on, and failures they inject. The
// first use attaches the record to platform's call hook; the game never links it.
#pragma once

#include <string>
#include <vector>

#include "platform/CallHook.h"

namespace platform {

struct RecordedCall {
    std::string name;               // "Object::Method", e.g. "Device::SetRenderState"
    std::string args;               // the arguments that tell calls apart, decimal, space separated
    std::vector<std::string> texts; // text arguments (paths, argument vectors), when the call has them
};

void SetCallRecording(bool on);
bool IsCallRecording();
const std::vector<RecordedCall>& RecordedCalls();
// Only the names, in order; with a prefix, only the calls whose name starts with it.
std::vector<std::string> RecordedCallNames(const std::string& prefix = "");
void ClearRecordedCalls();

// The call named `name` fails with `result` after `skip` successful calls, `times` times in a row.
void InjectFailure(const std::string& name, HRESULT result, int skip = 0, int times = 1);
void ClearInjectedFailures();

} // namespace platform
