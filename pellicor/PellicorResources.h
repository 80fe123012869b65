// The device chooser's resources: its two dialogs, the system-menu text and the icon.
#pragma once

#include "platform/Dialog.h"

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_PELLICOR_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128;
constexpr int IDC_RENDERER = 1000;
constexpr int IDC_SOUND = 1001;
constexpr int IDC_DEFAULTS = 1006;
constexpr int IDC_MIPMAPPING = 1010;
constexpr int IDC_ANTIALIAS = 1012;
// The about box's command in the system menu; the system uses the low four bits.
constexpr UINT IDM_ABOUTBOX = 16;

DialogResource MainDialogResource();
DialogResource AboutDialogResource();
// The text of a string resource; empty for an id we do not have.
const char* LoadResourceString(int id);
// Icon 128, drawn here: a screen on its stand beside a loudspeaker. The caller destroys it.
HICON CreateAppIcon();
