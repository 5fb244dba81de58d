#pragma once

// The setup program: the install folder from the command line, the start-up checks (exit code
// 255 when one fails), then the backdrop and the wizard. Without a display (none set, one that
// cannot be opened, or the offscreen platform) it says so on standard error and ends with exit
// code 255.
int QuizaSetupMain(int argc, char** argv);
