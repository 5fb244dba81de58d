#pragma once

#include <string>

// The administration requests of the web server: a status report and a reload of the settings
// and the test folder, both asked for with the settings' administration password. Called under
// the application lock.

// True when the settings' password, without blanks at either end, is not empty and equals the
// text byte for byte. The comparison takes the same time wherever the texts differ.
bool CheckAdminPassword(const std::string& Password);

// "\r\nServer status:\r\n----------------\r\n\r\n" and the seven status lines; always true.
bool MakeServerStatus(std::string& Text);
// Appends the seven status lines (date and time, version, test counts), each ending with CR LF.
void AppendServerStatus(std::string& Text);

// Reads "quiza.ini.xml" of the working folder (its defaults when there is none) and scans the
// test folder it names, both into temporaries; only when both succeed are the settings, the test
// folder and the three test lists replaced and the employee-page module freed. The report then
// starts "\r\nServer reloaded:\r\n". False, with everything as it was, on any failure.
bool ReloadServer(std::string& Text);

// The current local date and time as the server's reports and log show it.
std::string QuizaServDateTimeText();
