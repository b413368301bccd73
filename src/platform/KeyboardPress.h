#pragma once
// Lets the keyboard reach a control that the pointer clicks through (a label or picture whose
// window reacts to the pointer over it): the control takes the focus in the tab order, and
// Space or Enter on it runs the action. The control draws its own focus mark.

#include <functional>

class QWidget;

void MakeKeyboardPressable(QWidget& control, std::function<void()> press);

// Draws a focus mark around the control, from its paint event, while it has the focus.
void PaintFocusMark(QWidget& control);
