#pragma once

// The web server program: start-up in its fixed order (processor chain, command line, settings,
// database, core data, window, test library scan, port, listening socket, tray icon), then the
// window's message loop. Returns the exit code: 0 after the window closed (or a termination
// signal closed it), 1 after any failed start-up step.
int QuizaServMain(int argc, char** argv);

// The application title of the web server.
inline constexpr const char* QuizaServApplicationTitle = "ZolvTest - Сервер";
