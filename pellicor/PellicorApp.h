// The device chooser's application object: it shows the main dialog and ends with it.
#pragma once

#include "platform/Dialog.h"

class PellicorApp {
public:
    // Shows the main dialog modally; false, so the program ends when the dialog closes.
    bool InitInstance();
    // 0 when the dialog was shown and closed, 1 when it could not be shown.
    int GetExitCode() const { return mDialogResult < 0 ? 1 : 0; }
    INT_PTR GetDialogResult() const { return mDialogResult; }

private:
    INT_PTR mDialogResult = 0;
};
