#pragma once
// Dialog templates as data: every control with its id, kind, rectangle in dialog units, text
// and style. One builder (DialogBuilder) turns a template into widgets.

#include <cstdint>
#include <vector>

constexpr int IDC_STATIC = -1;

enum class ControlKind {
    Static,          // text
    Bitmap,          // a picture, from a bitmap resource or set by the window
    Frame,           // a line or frame without text
    Edit,            // single-line, or multi-line with the Multiline style
    PushButton,      //
    OwnerDrawButton, // a picture button
    GroupBox,        // a titled frame drawn behind the controls it groups
    ListBox,         //
    ListView,        // icon view
    Slider,          // horizontal, 0..100
    Spin,            // horizontal up-down arrows
    Animation,       // plays an animation resource
    ComboBox,        // a drop-down list; the window fills in its items
    CheckBox,        // a box with its text beside it
};

namespace ControlStyle {
enum : std::uint32_t {
    Hidden = 1u << 0,
    Disabled = 1u << 1,
    TabStop = 1u << 2,
    Border = 1u << 3,
    AutoHScroll = 1u << 4,
    Multiline = 1u << 5,
    VScroll = 1u << 6,
    WantReturn = 1u << 7,
    Centre = 1u << 8,
    Sunken = 1u << 9,
    DefaultButton = 1u << 10,
    Sorted = 1u << 11,
    ExtendedSel = 1u << 12,
    Notify = 1u << 13,
    Transparent = 1u << 14,
    NoColumnHeader = 1u << 15,
    ShowSelAlways = 1u << 16,
    IconView = 1u << 17,
    ArrowKeys = 1u << 18,
    SetBuddyInt = 1u << 19,
    Password = 1u << 20, // an edit that shows dots for what is typed
};
}

namespace DialogStyle {
enum : std::uint32_t {
    ModalFrame = 1u << 0,
    Caption = 1u << 1,
    SysMenu = 1u << 2,
    MinimizeBox = 1u << 3,
    SizingBorder = 1u << 4,
    AppWindow = 1u << 5, // has its own taskbar entry
    Centre = 1u << 6,
};
}

struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct DialogControl {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Static;
    DialogRect rect;
    const char* text = "";
    std::uint32_t style = 0;
    int resource = 0; // bitmap shown by a Bitmap control, 0 for none
};

// What a screen reader says for a control, and its tooltip (none when null).
struct ControlHelp {
    int id = IDC_STATIC;
    const char* name = "";
    const char* tip = nullptr;
};

struct DialogTemplate {
    int id = 0;
    const char* caption = "";
    int width = 0;
    int height = 0;
    std::uint32_t style = 0;
    const char* fontName = "";
    int pointSize = 8;
    std::vector<DialogControl> controls;
    std::vector<ControlHelp> help = {};

    const DialogControl* Find(int controlId) const
    {
        for (const DialogControl& control : controls)
            if (control.id == controlId)
                return &control;
        return nullptr;
    }
};
