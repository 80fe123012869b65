// The device chooser's resources: its two dialogs, the system-menu text and the icon.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Dialog.h"

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_PELLICOR_DIALOG = 102;
constexpr int IDD_NOTICE = 103;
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
// A notice with an OK button: the text in lines of at most kNoticeLineLength characters, broken
// at blanks where it has them, each line one label.
constexpr size_t kNoticeLineLength = 56;
DialogResource NoticeDialogResource(const std::string& text);
// The text of a string resource; empty for an id we do not have.
const char* LoadResourceString(int id);
// Icon 128, drawn here: a screen on its stand beside a loudspeaker. The caller destroys it.
HICON CreateAppIcon();
