#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/NovixFileNameList.h"

// Plain file work shared by all programs: low-level handles with transfers split into pieces,
// whole-file texts, folder listings, random values, the program's version text and the
// hidden-file rule. No function here throws or shows a message: failure is a false result,
// an empty text or nothing added to a list.

// ---- File handles ----
// A handle is a POSIX file descriptor. The open functions store it only on success.

bool FileHandleOpenRead(int& Handle, const std::string& FileName);
// Opens for reading only a plain file reached without a link: a link at the name (never
// followed), a folder, a device or a pipe opens nothing.
bool FileHandleOpenReadPlain(int& Handle, const std::string& FileName);
// Opens for writing, creating the file or truncating it to zero length.
bool FileHandleCreate(int& Handle, const std::string& FileName);
// How a file that receives data is made. Every way creates the file exclusively and never
// follows a link at the name, so nothing planted there (a link, another user's file) receives
// the data.
enum class NovixFileCreateMode {
  Replace,         // what is at the name is deleted first; 0666 less the umask
  ReplacePrivate,  // as Replace, but readable and writable by the owner only (0600)
  Reserved,        // the name must be free (derived from a reserved temporary name); 0600
};
// Creates the file for writing as the mode says; false when it cannot be made (for Reserved:
// also when anything is already at the name).
bool FileHandleCreateExclusive(int& Handle, const std::string& FileName, NovixFileCreateMode Mode);
// Mode 0: as FileHandleOpenRead; 1: as FileHandleCreate; 2: for writing, created when missing,
// never truncated, writing from the start. A null Mode means 0; any other mode opens nothing.
bool FileHandleOpenByMode(int& Handle, const std::string& FileName, const int* Mode);
bool FileHandleClose(int& Handle);
// One write; true only when all bytes were written.
bool FileHandleWrite(int& Handle, const void* Data, std::uint32_t Count);
// One read; true only when exactly Count bytes came. ReadCount (when given) receives the bytes
// read, 0 when the read failed.
bool FileHandleRead(int& Handle, void* Buffer, std::uint32_t Count,
                    std::uint32_t* ReadCount = nullptr);
// As above, split into pieces of FileHandleChunkSize.
bool FileHandleWriteChunked(int& Handle, const void* Data, std::uint32_t Count);
bool FileHandleReadChunked(int& Handle, void* Buffer, std::uint32_t Count,
                           std::uint32_t* ReadCount = nullptr);
bool FileHandleSeek(int& Handle, std::uint32_t Position);
bool FileHandleTell(int& Handle, std::uint32_t& Position);
// The position is unchanged afterwards. False for a file too large for 32 bits.
bool FileHandleGetSize(int& Handle, std::uint32_t& Size);
// Size minus position; false when the position lies beyond the end.
bool FileHandleGetRemaining(int& Handle, std::uint32_t& Count);
// fstat's result: 0 on success.
int FileHandleStat(int& Handle, struct stat& Status);

inline constexpr std::uint32_t FileHandleChunkSize = 0x7C00;

// The system calls behind FileHandleRead and FileHandleWrite, replaceable so that tests can
// watch piece sizes and force short reads or failed writes. A null function restores the
// default (::read, ::write). Each setter returns the function that was in place.
using NovixFileReadFunction = ssize_t (*)(int Handle, void* Buffer, std::size_t Count);
using NovixFileWriteFunction = ssize_t (*)(int Handle, const void* Data, std::size_t Count);
NovixFileReadFunction SetFileHandleReadFunction(NovixFileReadFunction Function);
NovixFileWriteFunction SetFileHandleWriteFunction(NovixFileWriteFunction Function);

// ---- Whole files ----

// The whole file as one text; false for a missing file, a failed read or a file holding a zero
// byte. The text is set to "" first and keeps what was read before a failure.
bool ReadWholeFileText(std::string& Text, const std::string& FileName);
// Creates or truncates the file and writes the text's bytes unchanged.
bool WriteWholeFileText(const std::string& Text, const std::string& FileName);
// Writes the text's bytes into a file made as FileHandleCreateExclusive makes it.
bool WriteWholeFileText(const std::string& Text, const std::string& FileName,
                        NovixFileCreateMode Mode);

// ---- Folder listings ----
// Full paths are the folder, "/" unless it ends with one, and the entry's name. Entries come in
// the system's order. A folder that is missing or unreadable adds nothing. Symbolic links count
// as what they point to (dangling ones are skipped); each real folder is listed once: under its
// own path when the listing reaches it without a link (a link to it is then not followed),
// otherwise under the first link that reaches it, so no listing can loop or grow through links.

// Every subfolder at any depth, depth-first pre-order. Hidden folders below the top level are
// always skipped; at the top level only when SkipHidden is true.
void ListSubfolders(NovixFileNameListClass& List, const std::string& Folder, bool SkipHidden);
// Every file (not folder) of the folder itself whose name matches Mask.
void ListFolderFiles(NovixFileNameListClass& List, const std::string& Folder,
                     const std::string& Mask, bool SkipHidden);
// The matching files of the folder, then those of every non-hidden subfolder, in the order of
// ListSubfolders.
void ListFolderFilesRecursive(NovixFileNameListClass& List, const std::string& Folder,
                              const std::string& Mask, bool SkipHidden);

// Matches a file name against a mask with "*" and "?", ignoring case; "*.*" (any mask ending
// in ".*") also matches a name without a dot. A hidden name also matches when its part after
// the leading "." does, so a mask finds a file whether it is hidden or not.
bool MatchesFileMask(const std::string& Name, const std::string& Mask);

// ---- Hidden files ----
// A hidden file or folder is one whose name starts with "."; hiding and showing is a rename.

// True when the last component of the path starts with "." (and is not "." or "..").
bool IsHiddenFile(const std::string& Path);
// The path with its last component hidden (a leading "." added) or shown (leading dots removed).
std::string HiddenFilePath(const std::string& Path, bool Hidden);
// Renames the file or folder to its hidden or shown name. True when it already was in that
// state. Never replaces an existing file. NewPath (when given) receives the resulting path.
bool SetHiddenFile(const std::string& Path, bool Hidden, std::string* NewPath = nullptr);

// ---- Random values ----
// Drawn from the kernel's random source: not guessable, full range.

std::uint32_t RandomSeedValue();
std::uint32_t RandomValue();
std::uint8_t RandomByte();

// ---- Program file and version ----

// The running program's file, e.g. "/opt/quiza/Quiza".
std::string ProgramFilePath();
// The folder of the running program's file, ending with "/".
std::string ProgramFolderPath();
// The version text of the given program file: the build's version when the file is the running
// program, otherwise "".
std::string ReadFileVersionOf(const std::string& FileName);
// The running program's version text.
std::string ReadFileVersion();
