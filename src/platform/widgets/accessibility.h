#pragma once
// The roles our controls play for screen readers on the desktop's accessibility
// bus: a panel is a group (named by its accessible name), a level meter a
// progress bar with a value, the main window a frame. Qt's own controls keep the
// roles Qt gives them (a message box is an alert). Window thread only.

#include <initializer_list>

class QLabel;
class QWidget;

namespace kavo::widgets {

// Registers the roles with Qt; once per process, before the first control of
// ours is asked for. Later calls do nothing.
void installAccessibleRoles();

// Captions drawn inside a group, whose words its controls' own names already say
// (a band selector's "SSB TX LSB" and its row of carriers): the group's accessible
// description goes on with them, after "On screen:", and each caption becomes a label
// for the group (its buddy). A reader speaks the loose text of a group each time the
// focus enters it, but not a label that labels something; the captions stay on screen
// and in the tree, where its review keys find them. The group is named on its own.
void describeGroupByCaptions(QWidget& group, std::initializer_list<QLabel*> captions);

}  // namespace kavo::widgets
