#pragma once
// The suite's dark mode: used when the "dark" switch is given, or when the suite's "DarkMode"
// is on and the desktop prefers dark colours. Dark is Qt's Fusion style with a dark palette and
// radio buttons whose choice shows on it; light is the style the program started with.

// The desktop's colour-scheme preference: the freedesktop settings portal, else a GTK theme
// named dark, else the colour scheme of a KDE desktop.
bool DesktopPrefersDark();
inline bool UseDarkStyle(bool darkSwitch, bool suiteDarkMode, bool desktopDark)
{
  return darkSwitch || (suiteDarkMode && desktopDark);
}
// Must be called once before any window exists, so the start style can be restored.
void RememberStartStyle();
void ApplyStyle(bool dark);
