#pragma once
// Turns a dialog template into widgets placed at the pixel rectangles of their dialog units.

#include "DialogTemplate.h"

#include <functional>
#include <vector>

class DialogUnits;
class QString;
class QWidget;

struct BuiltControl {
    const DialogControl* control;
    QWidget* widget;
};

// Returns a widget for the controls a window draws itself, or null for the standard one.
using ControlFactory = std::function<QWidget*(const DialogControl&, QWidget* parent)>;

// Sizes the dialog's client area and creates its controls in template order (later ones on
// top, as group boxes expect), each shown or hidden and enabled by its style.
std::vector<BuiltControl> BuildDialog(const DialogTemplate& dialogTemplate, QWidget& dialog,
                                      const DialogUnits& units, const ControlFactory& custom);

QWidget* CreateStandardControl(const DialogControl& control, QWidget* parent);

// A template text as a label shows it: "&&" is one ampersand, a lone "&" marks a mnemonic.
QString StaticText(const char* text);
