// The device chooser's resources as its resource script describes them.
#include "pellicor/PellicorResources.h"

#include <sstream>
#include <vector>

// Builds the chooser's dialogs as plain data and paints its icon in memory. The two fixed dialogs
// are tables whose rows give a control's kind, id, text, left, top, width and height. The notice
// is computed instead: its text is broken into lines first, then the labels are stacked and the
// button and dialog height follow from where the stack ends. The functions share no state, so they
// may be called in any order.
DialogResource MainDialogResource()
{
    DialogResource d;
    d.id = IDD_PELLICOR_DIALOG;
    d.title = "Quendril Pellicor";
    d.width = 245;
    d.height = 137;
    // The group box ends at 7 + 103 = 110, so the buttons at 113 lie just below it.
    d.controls = {
        {ControlKind::kDefPushButton, IDOK, "OK", 32, 113, 50, 14},
        {ControlKind::kPushButton, IDCANCEL, "Cancel", 97, 113, 50, 14},
        {ControlKind::kComboBox, IDC_RENDERER, "", 70, 15, 134, 56},
        {ControlKind::kComboBox, IDC_SOUND, "", 70, 40, 134, 56},
        {ControlKind::kLabel, IDC_STATIC, "Renderer", 29, 17, 30, 8},
        {ControlKind::kLabel, IDC_STATIC, "Sound", 37, 42, 22, 8},
        {ControlKind::kCheckBox, IDC_MIPMAPPING, "Use MIP Mapping", 70, 64, 73, 10},
        {ControlKind::kPushButton, IDC_DEFAULTS, "Defaults", 163, 113, 50, 14},
        {ControlKind::kCheckBox, IDC_ANTIALIAS, "Use Antialiasing", 70, 83, 73, 10},
        {ControlKind::kGroupBox, IDC_STATIC, "", 14, 7, 216, 103},
    };
    return d;
}

DialogResource AboutDialogResource()
{
    DialogResource d;
    d.id = IDD_ABOUTBOX;
    d.title = "About Pellicor";
    d.width = 217;
    d.height = 58;
    d.controls = {
        {ControlKind::kIcon, IDC_STATIC, "", 11, 17, 20, 20},
        {ControlKind::kLabel, IDC_STATIC, "Quendril Pellicor Version 1.0", 40, 10, 135, 8},
        {ControlKind::kLabel, IDC_STATIC, "Chooses the display and sound devices of Quendril", 40, 25, 170, 8},
        {ControlKind::kDefPushButton, IDOK, "OK", 178, 7, 32, 14},
    };
    return d;
}

DialogResource NoticeDialogResource(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // The 1 counts the joining blank: a line of 50 takes a word of 5 (56 in all), while a word
        // of 6 would make 57 and starts a new line.
        if (!line.empty() && line.size() + 1 + word.size() > kNoticeLineLength) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // A word longer than a line (a path) is cut.
        while (line.size() > kNoticeLineLength) {
            // A word of 130 gives two full lines and leaves 18 characters in line, which the next
            // words may join.
            lines.push_back(line.substr(0, kNoticeLineLength));
            line.erase(0, kNoticeLineLength);
        }
    }
    // Text without any word gives no label at all, only the button.
    if (!line.empty())
        lines.push_back(line);
    DialogResource d;
    d.id = IDD_NOTICE;
    d.title = "Quendril Pellicor";
    d.width = 245;
    constexpr int kTop = 10, kStep = 10;
    int y = kTop;
    for (const std::string& shown : lines) {
        // A label's '&' marks its access key: one shown is doubled.
        std::string label;
        // Doubling comes after the line breaking, so the length limit counts characters as shown,
        // not the extra '&'.
        for (const char c : shown)
            label += c == '&' ? "&&" : std::string(1, c);
        d.controls.push_back({ControlKind::kLabel, IDC_STATIC, label, 12, y, 221, 8});
        y += kStep;
    }
    d.controls.push_back({ControlKind::kDefPushButton, IDOK, "OK", 97, y + 6, 50, 14});
    // Three lines stand at 10, 20 and 30 and leave y at 40, so the button goes to 46 and the
    // height is 67.
    d.height = y + 6 + 14 + 7;
    return d;
}

const char* LoadResourceString(int id)
{
    return id == IDS_ABOUTBOX ? "&About Pellicor..." : "";
}

HICON CreateAppIcon()
{
    constexpr int kSize = 32;
    constexpr uint32_t kClear = 0x00000000;
    constexpr uint32_t kFrame = 0xFF202830;
    constexpr uint32_t kGlass = 0xFF3A78C8;
    constexpr uint32_t kShine = 0xFF9CC8F0;
    constexpr uint32_t kSpeaker = 0xFFE0A020;
    std::vector<uint32_t> pixels(kSize * kSize, kClear);
    // The right and bottom edges are excluded and nothing is clipped, so corners must stay within
    // 0..kSize. Later fills cover earlier ones, which is why the case comes before the picture and
    // the picture before the glint.
    auto fill = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels[size_t(y * kSize + x)] = colour;
    };
    fill(1, 4, 23, 21, kFrame);     // the screen's case
    fill(3, 6, 21, 19, kGlass);     // the picture
    fill(4, 7, 9, 9, kShine);       // a glint
    fill(10, 21, 14, 25, kFrame);   // the neck
    fill(5, 25, 19, 27, kFrame);    // the foot
    fill(25, 12, 28, 18, kSpeaker); // the loudspeaker's magnet
    // Each step is one column, two pixels taller than the last: column 28 spans rows 11 to 18,
    // column 31 rows 8 to 21. A fifth step would leave the icon.
    for (int i = 0; i < 4; ++i)     // and its cone, widening outwards
        fill(28 + i, 11 - i, 29 + i, 19 + i, kSpeaker);
    return CreateIconFromPixels(kSize, kSize, pixels.data());
}
