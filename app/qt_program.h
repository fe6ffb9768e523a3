// The program from start to end on Qt: the Qt loop and boxes, the real socket, the window and
// its view, the window icon, SIGTERM and SIGINT as the close control. app/main.cpp starts the
// program through it, and so does the start-up bench's probe, which measures what runs.
#pragma once

#include <functional>
#include <string>

class QIcon;
class QWidget;
class TQM47f1;

struct ProgramStart {
    std::string settingsFile;   // empty: the one beside the program file
    std::string captureTarget;  // empty: no capture at start
    // Runs once the window is built, just before it is shown.
    std::function<void(TQM47f1& form, QWidget& window)> beforeShow;
};

// Runs the window until it closes and is destroyed; the program's exit status. Qt gets only
// the program name from `argv`: the command line is the caller's.
int runProgram(char* programName, const ProgramStart& start);

// The window icon: the logo at the sizes a desktop asks for.
QIcon programIcon();
