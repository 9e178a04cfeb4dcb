// Signals that ask the program to close (a logout, Ctrl+C, a service stop) become the close button.
#pragma once

// Installs the handlers of SIGTERM, SIGINT and SIGHUP (the last two only when they are not ignored
// already, as under nohup). The first such signal is handed to the main window as a press of its close
// button at the next pump; a second one ends the process at once.
void os_close_signals_install();
// Whether a close signal waits for a window to take it.
bool os_close_signal_pending();
