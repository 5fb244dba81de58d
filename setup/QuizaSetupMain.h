#pragma once

// The setup program: the install folder from the command line, the start-up checks (exit code
// 255 when one fails), then the backdrop and the wizard.
int QuizaSetupMain(int argc, char** argv);
