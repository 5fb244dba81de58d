#pragma once

#include <string>

// The web document folders: the folder beside the program whose documents the web server serves,
// and the image folder below it that HTML texts of tests refer to. Both texts are set once at
// start-up, before any window that uses them opens, and only read afterwards.

// Relative to the program folder, ending with "/". "DocumentRoot/" at program start.
extern std::string DocumentRootFolder;
// Relative to the document root, ending with "/". "images/" at program start.
extern std::string ImageFolder;

// Program folder + DocumentRootFolder.
std::string DocumentRootPath();
// Program folder + DocumentRootFolder + ImageFolder: the folder handed to the image dialog.
std::string ImageFolderPath();
// The embedded browser reaches "DocumentRoot" only through the frames' own URL scheme, never
// through file URLs: a path below this base is the file of that path under the document root.
inline constexpr const char* DocumentRootBaseURL = "quiza://frame/";

// URLs of the two folders as the embedded browser sees them, percent-encoded exactly as it
// reports them.
std::string DocumentRootURL();
std::string ImageFolderURL();

// The text with every "\" replaced by "/".
std::string BackslashesToSlashes(const std::string& Text);
// 1-based byte position of Part in Text, compared without regard to case; 0 when absent.
int PosNoCase(const std::string& Part, const std::string& Text);
// The name with slashes; when it lies under ImageFolderURL, only the part after that URL.
std::string MakeImageNameRelative(const std::string& Name);
