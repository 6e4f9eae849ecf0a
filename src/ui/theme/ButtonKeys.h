#pragma once

namespace quindle {

// Makes Enter (Return or the keypad's) press the button that has the keyboard focus, in every
// window of the application, as Windows users expect; Qt presses a focused button with Space only,
// outside dialogs. Installed once; calling it again changes nothing.
void pressFocusedButtonsWithEnter();

} // namespace quindle
