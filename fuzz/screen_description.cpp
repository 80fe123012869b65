// Screen descriptions as the data folders hold them: any bytes, read by the game's whole factory, then
// drawn and clicked.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "common/renderer/Surface.h"
#include "screens/UIManager.h"
#include "ui/VContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    UIManager manager;
    manager.Init();
    // Twice: the second root retires the first.
    for (int pass = 0; pass < 2; ++pass) {
        std::istringstream in(text);
        manager.LoadScreenDescription(in, "fuzz");
        if (manager.GetCurrentWidget() != nullptr)
            __builtin_trap(); // a load leaves nothing half-made behind
    }
    if (VContainer* root = manager.GetRoot()) {
        // The tree's text form reads back the same.
        std::ostringstream once;
        root->Write(once);
        std::istringstream in(once.str());
        std::unique_ptr<VComponent> made(manager.CreateWidget(root->GetClassName().GetText()));
        auto* copy = dynamic_cast<VContainer*>(made.get());
        if (copy == nullptr)
            __builtin_trap();
        copy->Init();
        if (!copy->LoadFromStream(in, "fuzz"))
            __builtin_trap();
        std::ostringstream twice;
        copy->Write(twice);
        if (twice.str() != once.str())
            __builtin_trap();

        static Surface target(64, 48);
        manager.Draw(&target);
        for (int x : {-40000, -1, 0, 5, 30, 63, 70000}) {
            const LPARAM at = MakeLParam(x, x / 2);
            manager.HandleWindowMessage(WM_MOUSEMOVE, 0, at);
            manager.HandleWindowMessage(WM_LBUTTONDOWN, 0, at);
            manager.HandleWindowMessage(WM_MOUSEMOVE, 0, MakeLParam(x - 7, x));
            manager.HandleWindowMessage(WM_LBUTTONUP, 0, at);
        }
        manager.SetSlot(root, WidgetManager::kSlotFocus);
        manager.HandleWindowMessage(WM_KEYDOWN, VK_TAB, 0);
        manager.HandleWindowMessage(WM_CHAR, 'q', 0);
        manager.Draw(&target);
    }
    return 0;
}
