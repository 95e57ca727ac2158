// Runs the event loop for a while, for the screenshot runs of the desktop host and the dialog
// gallery: both show real windows and wait for their timers and repaints without QtTest.
#pragma once

namespace hostsim {

// Processes events for ms milliseconds, sleeping briefly between rounds.
void PumpEvents(int ms);

}  // namespace hostsim
