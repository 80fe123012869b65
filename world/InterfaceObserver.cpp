// The one registered interface observer.
#include "world/InterfaceObserver.h"

namespace {

InterfaceObserver* gInterfaceObserver = nullptr;

} // namespace

InterfaceObserver* GetInterfaceObserver()
{
    return gInterfaceObserver;
}

void SetInterfaceObserver(InterfaceObserver* observer)
{
    gInterfaceObserver = observer;
}
