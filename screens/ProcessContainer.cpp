// Game screens: routed game messages and the tick go down to the screens among the children.
#include "screens/ProcessContainer.h"

#include "app/GameApp.h"
#include "common/renderer/Renderer.h"
#include "core/FileName.h"
#include "core/PathManager.h"
#include "platform/Files.h"

const String& ProcessContainer::GetClassName() const
{
    static const String kName("ProcessContainer");
    return kName;
}

ProcessContainer* ProcessContainer::Of(VComponent* widget)
{
    return widget != nullptr && widget->GetKind() == kKindScreen ? dynamic_cast<ProcessContainer*>(widget) : nullptr;
}

Surface* ProcessContainer::ScenarioPicture(const String& name)
{
    if (gGameApp.mPathManager == nullptr || name.Length() == 0 || !FileName::IsBareFileName(name.GetText()))
        return nullptr;
    const String path = gGameApp.mPathManager->GetScenariosFolder() + name;
    if (GetFileAttributesA(path.GetText()) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    return gRenderer.GetSurface(path.GetText(), 0);
}

void ProcessContainer::OnGameMessage(int32_t kind, const MessageArg& target, int32_t symbol, const MessageArg& arg1,
                                     const MessageArg& arg2)
{
    // The count is read once: a screen that adds children while it hears a message does not
    // pass it to them.
    const int count = GetChildCount();
    for (int i = count - 1; i >= 0; --i)
        if (ProcessContainer* screen = Of(GetChild(i)))
            screen->OnGameMessage(kind, target, symbol, arg1, arg2);
}

void ProcessContainer::Tick(float dt)
{
    const int count = GetChildCount();
    for (int i = count - 1; i >= 0; --i)
        if (ProcessContainer* screen = Of(GetChild(i)))
            screen->Tick(dt);
}
