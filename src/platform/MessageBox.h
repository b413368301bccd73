#pragma once
// Every message box of the plug-in goes through MessageBox, so that batch runs and tests can
// answer it without a person.

#include "WindowTypes.h"

#include <functional>
#include <string>

constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;

// The caption of a box that names none.
inline constexpr const char* DefaultMessageBoxCaption = "ZUP Email";

struct MessageBoxRequest {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Shows a box modal over its owner window (see ModalLoop) and returns the button pressed. A box
// ended without a button (its window closed) and a box for a window that is gone answer with
// the escape button; a box without an owner blocks the whole application.
int MessageBox(HWND owner, const std::string& text, const std::string& caption = {}, UINT type = MB_OK);

// The button a box answers with when nobody presses one.
int DefaultButton(UINT type);
// The button a box answers with when it is ended without one: Cancel, No, or its only button.
int EscapeButton(UINT type);

// Tests install a handler that records and answers boxes; an empty one restores the default.
// Returns the handler it replaces.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
