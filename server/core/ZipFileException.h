#pragma once

#include <string>

// Exceptions of the archive reader. They are a family of their own, so that the archive
// processor can tell a damaged archive from every other failure.

class ZipFileBaseException {
 public:
  ZipFileBaseException() = default;
  ZipFileBaseException(const ZipFileBaseException&) = default;
  ZipFileBaseException& operator=(const ZipFileBaseException&) = default;
  virtual ~ZipFileBaseException();
  virtual std::string What() const;
};

class ZipFileBaseMessException : public ZipFileBaseException {
 public:
  explicit ZipFileBaseMessException(std::string Message = {});
  std::string What() const override;

 protected:
  std::string Message_;
};

class ZipFileMessCodeException : public ZipFileBaseMessException {
 public:
  ZipFileMessCodeException(const std::string& Message, int Code);
  std::string What() const override;
  int GetCode() const { return Code_; }

 private:
  int Code_;
};

class ZipFileOutOfMemoryException : public ZipFileBaseMessException {
 public:
  ZipFileOutOfMemoryException();
};

class ZipFileIOException : public ZipFileBaseMessException {
 public:
  explicit ZipFileIOException(const std::string& Message = "I/O exception");
};

class ZipFileIOFileNotFoundException : public ZipFileIOException {
 public:
  ZipFileIOFileNotFoundException();
  explicit ZipFileIOFileNotFoundException(const std::string& Name);
};
