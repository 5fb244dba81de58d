/*
 * Builds the texts of the archive reader's exceptions, each class deriving its text from the level
 * above. Messages default or fall back so What never returns an empty string.
 */
#include "server/core/ZipFileException.h"

#include <utility>

ZipFileBaseException::~ZipFileBaseException() = default;

std::string ZipFileBaseException::What() const {
  return "Unknown exception";
}

ZipFileBaseMessException::ZipFileBaseMessException(std::string Message)
    : Message_(std::move(Message)) {}

std::string ZipFileBaseMessException::What() const {
  // An empty message falls back to the base text "Unknown exception".
  return Message_.empty() ? ZipFileBaseException::What() : Message_;
}

ZipFileMessCodeException::ZipFileMessCodeException(const std::string& Message, int Code)
    : ZipFileBaseMessException(Message), Code_(Code) {}

std::string ZipFileMessCodeException::What() const {
  // For example, ("ZLib uncompress error", -3) reads "ZLib uncompress error (ErrorCode: -3)".
  return ZipFileBaseMessException::What() + " (ErrorCode: " + std::to_string(Code_) + ")";
}

ZipFileOutOfMemoryException::ZipFileOutOfMemoryException()
    : ZipFileBaseMessException("Out of memory") {}

// An explicitly empty message is replaced as well, so I/O exceptions never show the base fallback.
ZipFileIOException::ZipFileIOException(const std::string& Message)
    : ZipFileBaseMessException(Message.empty() ? "I/O exception" : Message) {}

ZipFileIOFileNotFoundException::ZipFileIOFileNotFoundException()
    : ZipFileIOException("File not found") {}

// For example, the name "a/b.txt" gives "File not found (a/b.txt)".
ZipFileIOFileNotFoundException::ZipFileIOFileNotFoundException(const std::string& Name)
    : ZipFileIOException("File not found (" + Name + ")") {}
