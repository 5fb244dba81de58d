#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The two byte-stream interfaces every reader and writer of the library works on, and the
// wrappers built on them. No wrapper owns what it points to.

// Input: Read places up to Count bytes in Buffer and returns how many; 0 means nothing more
// now (end of data, failure or a count of 0).
class HTTPInStreamClass {
 public:
  virtual ~HTTPInStreamClass() = default;
  virtual std::uint32_t Read(void* Buffer, std::uint32_t Count);
  // Bytes that reads can deliver now without waiting for the peer, as far as the stream knows
  // (0: none known); a reader may plan by it, never rely on it for the bytes themselves.
  virtual std::uint32_t Available();
};

// Output: Write returns the number of bytes taken; any shortfall is a failure to the callers.
class HTTPOutStreamClass {
 public:
  virtual ~HTTPOutStreamClass() = default;
  virtual std::uint32_t Write(const void* Buffer, std::uint32_t Count);
  // Writes Count bytes of an open file from Offset and returns how many were taken; fewer when
  // the file ends early or a write falls short. Here through a buffer and Write; a stream that
  // can hand file bytes to the system without copying them overrides it.
  virtual std::uint32_t WriteFile(int File, std::uint64_t Offset, std::uint32_t Count);
};

// The limit of HTTPInStreamWrapByStreamClass that means "no limit".
inline constexpr std::uint32_t HTTPStreamNoLimit = 0xFFFFFFFFu;

// Input from a NUL-terminated text; the NUL ends the stream and is never delivered.
class HTTPInStreamWrapByStringClass : public HTTPInStreamClass {
 public:
  explicit HTTPInStreamWrapByStringClass(const char* Text = nullptr);
  ~HTTPInStreamWrapByStringClass() override;
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override;
  virtual void Reset();
  void Set(const char* Text);

 private:
  const char* Text_ = nullptr;
  std::size_t Position_ = 0;
};

// Output appended to a string; a NUL byte ends every write (it is neither appended nor counted).
class HTTPOutStreamWrapByStringClass : public HTTPOutStreamClass {
 public:
  explicit HTTPOutStreamWrapByStringClass(std::string* Target = nullptr);
  ~HTTPOutStreamWrapByStringClass() override;
  std::uint32_t Write(const void* Buffer, std::uint32_t Count) override;
  virtual void Reset();
  void Set(std::string* Target);

 private:
  std::string* Target_ = nullptr;
};

// Input from a memory block, read once; NUL bytes are data like any other.
class HTTPInStreamWrapByDataClass : public HTTPInStreamClass {
 public:
  HTTPInStreamWrapByDataClass() = default;
  HTTPInStreamWrapByDataClass(const void* Data, std::uint32_t Length);
  ~HTTPInStreamWrapByDataClass() override;
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override;
  std::uint32_t Available() override;
  virtual void Reset();
  void Set(const void* Data, std::uint32_t Length);

 private:
  const unsigned char* Data_ = nullptr;
  std::uint32_t Length_ = 0;
  std::uint32_t Position_ = 0;
};

// Input from another stream, bounded to Limit bytes (HTTPStreamNoLimit: unbounded).
class HTTPInStreamWrapByStreamClass : public HTTPInStreamClass {
 public:
  HTTPInStreamWrapByStreamClass() = default;
  ~HTTPInStreamWrapByStreamClass() override;
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override;
  // What the source has now, within the limit.
  std::uint32_t Available() override;
  virtual void Reset();
  void Set(HTTPInStreamClass* Source, std::uint32_t Limit);
  bool HasSource() const { return Source_ != nullptr; }
  std::uint32_t GetLimit() const { return Limit_; }
  // What is still to be read within a limit.
  std::uint32_t GetLeft() const { return Consumed_ >= Limit_ ? 0 : Limit_ - Consumed_; }

 private:
  HTTPInStreamClass* Source_ = nullptr;
  std::uint32_t Limit_ = 0;
  std::uint32_t Consumed_ = 0;
};

// Output forwarded to another stream, counting what the sink took.
class HTTPOutStreamWrapByStreamClass : public HTTPOutStreamClass {
 public:
  HTTPOutStreamWrapByStreamClass() = default;
  ~HTTPOutStreamWrapByStreamClass() override;
  std::uint32_t Write(const void* Buffer, std::uint32_t Count) override;
  std::uint32_t WriteFile(int File, std::uint64_t Offset, std::uint32_t Count) override;
  virtual void Reset();
  void Set(HTTPOutStreamClass* Sink);
  std::uint32_t GetCount() const { return Count_; }

 private:
  HTTPOutStreamClass* Sink_ = nullptr;
  std::uint32_t Count_ = 0;
};

using HTTPInStreamVectorClass = std::vector<HTTPInStreamClass*>;

// Input that joins several streams one after another. A stream that delivers fewer bytes than
// asked counts as exhausted and is never asked again.
class HTTPInStreamWrapByStreamJoinClass : public HTTPInStreamClass {
 public:
  explicit HTTPInStreamWrapByStreamJoinClass(HTTPInStreamClass* S1 = nullptr,
                                             HTTPInStreamClass* S2 = nullptr,
                                             HTTPInStreamClass* S3 = nullptr,
                                             HTTPInStreamClass* S4 = nullptr,
                                             HTTPInStreamClass* S5 = nullptr);
  ~HTTPInStreamWrapByStreamJoinClass() override;
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override;
  virtual void Reset();
  void Add(HTTPInStreamClass* Stream);
  bool HasStreams() const { return !Streams_.empty(); }

 private:
  HTTPInStreamVectorClass Streams_;
  std::size_t Index_ = 0;
  bool Finished_ = false;
};
