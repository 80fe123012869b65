// Entry of the device chooser.
#include "pellicor/PellicorApp.h"

int main()
{
    PellicorApp app;
    app.InitInstance();
    return app.GetExitCode();
}
