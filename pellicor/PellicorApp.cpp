// The device chooser's application object.
#include "pellicor/PellicorApp.h"

#include "pellicor/PellicorDialog.h"

bool PellicorApp::InitInstance()
{
    // The three-dimensional control look is what GTK draws anyway.
    PellicorDialog dialog;
    mDialogResult = dialog.DoModal();
    return false;
}
