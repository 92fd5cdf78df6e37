#pragma once
// The roles our controls play for screen readers on the desktop's accessibility
// bus: a panel is a group (named by its accessible name), a level meter a
// progress bar with a value, the main window a frame. Qt's own controls keep the
// roles Qt gives them (a message box is an alert). Window thread only.

namespace kavo::widgets {

// Registers the roles with Qt; once per process, before the first control of
// ours is asked for. Later calls do nothing.
void installAccessibleRoles();

}  // namespace kavo::widgets
