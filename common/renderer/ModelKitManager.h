// The shared model kits, loaded by kit file name.
#pragma once

class ModelKit;

class ModelKitManager {
public:
    ModelKitManager() = default;
    virtual ~ModelKitManager() = default;

    // A shared kit, or null when the kit file is missing (no model reader yet).
    ModelKit* GetKit(const char*) { return nullptr; }
};
