// The interface's side of the simulation's notifications: each goes to the screen that shows it.
#pragma once

#include "world/InterfaceObserver.h"

class InterfaceLink : public InterfaceObserver {
public:
    // The one link, registered by the application.
    static InterfaceLink& Get();

    void OnOrdersChanged() override;
    void OnSelectionChanged() override;
    void OnStandingOrdersChanged(uint32_t platoonId) override;
    void OnTerrainReady() override;
    void OnMapPictureReady() override;
    void OnGameMessage(int32_t targetKind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                       const MessageArg& arg2) override;
    bool IsLoadScreenUp() const override;
    void ShowFatalMessage(const char* text) override;
    void ShowScreen(int32_t screen) override;
    void AdvanceLoadProgress(float steps) override;
    void ResetLoadProgress() override;
    void OnServerInfo(const GameServerInfo& info, uint32_t ping) override;
};
