#pragma once
// Enter (or the keypad's Enter) on a button that has the keyboard presses
// it, as Space does: Qt buttons outside a dialog take only Space.
#include <QWidget>

namespace velt {

// Gives every button inside Window (push and tool buttons) that conduct.
void EnterPressesButtons(QWidget& Window);

}  // namespace velt
