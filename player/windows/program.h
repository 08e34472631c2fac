// The program's start: the application object and its title, the main window, the
// hidden about window, the file named on the command line, and the message loop.
#ifndef ORVANE_PROGRAM_H
#define ORVANE_PROGRAM_H

// Runs the player until its main window closes; returns the exit code.
int RunOrvanePlayer(int argc, char **argv);

#endif
