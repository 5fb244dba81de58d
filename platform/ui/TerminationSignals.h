#pragma once

// The signals that end a program from outside (SIGTERM at logout or shutdown, SIGHUP when its
// terminal goes, SIGINT for Ctrl+C) taken as the user's own close of the main window, so that the
// program ends the way closing it ends: work stopped and its files removed.

class QWidget;

namespace platform {

// From now on, SIGTERM, SIGHUP and SIGINT close Window on the window thread, from its event loop
// (also a nested one: a dialog's or a progress box's), as its close button does, but without a
// question: nobody is there to answer one at logout. A question box open at that moment is taken
// as not answered (its Cancel), any other modal dialog as its Cancel or Esc (reject), and Window
// is closed once no modal dialog stands, from the loop they leave to. Once a program.
void CloseOnTerminationSignals(QWidget* Window);

// True once one of those signals came (from the moment it came, before the event loop handles
// it): a window that would ask whether to save its edits drops
// them instead (never writing half-done edits unasked), and asks nothing.
bool TerminationSignalCame();

}  // namespace platform
