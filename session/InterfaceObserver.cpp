// The one registered interface observer.
#include "session/InterfaceObserver.h"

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
