// Ctrl+C and a polite kill end hvhost the normal way in every state: the views are closed and
// the module is finalised and unloaded as on a normal quit.
#pragma once

namespace hvhost {

// Installs the handlers of SIGINT and SIGTERM (once, after the application object exists). The
// handler only notes the signal; whichever event loop runs (the main one or a modal box's)
// reads it and ends every loop. A second signal ends the process at once.
void QuitOnSignals();
// A quit signal came: starts and loops that have not begun should not.
bool QuitRequested();
// Every modal box is closed and every event loop ends, nested ones included; loops started
// afterwards return at once until the main loop has ended.
void EndEverything();

}  // namespace hvhost
