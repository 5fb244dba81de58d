#pragma once

#include <string>

// The administration's device cookie of each web server (by address and port): the server sets
// it on a right password, and the window sends it back with every status and reload request, so
// that the administrator is checked at once while others send wrong passwords. Kept in a private
// file of the user (0600, in a folder of the user's own), never in the settings file the other
// programs read.
class QuizaServerAdminCookieStore {
 public:
  // The file: "webserver-admin-cookies" in the user's configuration folder of the program.
  static std::string FilePath();
  // The "Cookie" field value ("name=value") kept for the server; empty when none.
  static std::string Load(const std::string& Host, int Port);
  // Keeps the cookie of the server's "Set-Cookie" field value when it is the administration's
  // (only its name and value; a value that could break the request is refused). False when the
  // field is none of it or the file cannot be written.
  static bool Save(const std::string& Host, int Port, const std::string& SetCookie);
};
