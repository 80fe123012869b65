// Entry of the device chooser.
#include "pellicor/PellicorApp.h"
#include "platform/QuitSignals.h"

int main()
{
    platform::IgnoreBrokenPipes();
    PellicorApp app;
    app.InitInstance();
    return app.GetExitCode();
}
