/*
 * Implements the byte-stream base classes and their wrappers. The base streams are empty: reading
 * gives 0 bytes and writing takes none. The wrappers adapt other sources: a NUL-terminated text, a
 * std::string target, a memory block, a byte-limited view of another stream, a counting forwarder,
 * and a join of several inputs read in turn. None of them owns what it points to, so the text,
 * block, string or inner stream must outlive the wrapper or be detached with Reset or Set first.
 * WriteFile reads the file with pread in pieces and hands each piece to the virtual Write, so
 * subclasses that only override Write still support it.
 */
#include "http/HTTPStream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The base input is empty, so a default HTTPInStreamClass reads as immediate end of data.
std::uint32_t HTTPInStreamClass::Read(void*, std::uint32_t) {
  return 0;
}

std::uint32_t HTTPInStreamClass::Available() {
  return 0;
}

std::uint32_t HTTPOutStreamClass::Write(const void*, std::uint32_t) {
  return 0;
}

std::uint32_t HTTPOutStreamClass::WriteFile(int File, std::uint64_t Offset, std::uint32_t Count) {
  // The file is copied through this stack buffer, so a Count of 40000 goes out as writes of 16384,
  // 16384 and 7232 bytes.
  unsigned char Piece[16 * 1024];
  std::uint32_t Total = 0;
  while (Total < Count) {
    const std::size_t Want = std::min<std::size_t>(Count - Total, sizeof(Piece));
    // pread takes an explicit offset and leaves the descriptor's own position untouched, so the
    // same file can be sent from several offsets.
    const ssize_t Got = ::pread(File, Piece, Want, static_cast<off_t>(Offset + Total));
    // An interrupted read is retried at the same offset.
    if (Got < 0 && errno == EINTR)
      continue;
    if (Got <= 0)
      break;  // the file ended early or cannot be read
    const auto Length = static_cast<std::uint32_t>(Got);
    const std::uint32_t Taken = Write(Piece, Length);
    // A sink that claims more than it was given is counted only up to the piece length.
    Total += std::min(Taken, Length);
    if (Taken < Length)
      break;
  }
  return Total;
}

// --- input from a text ---

HTTPInStreamWrapByStringClass::HTTPInStreamWrapByStringClass(const char* Text) {
  Set(Text);
}

HTTPInStreamWrapByStringClass::~HTTPInStreamWrapByStringClass() {
  Reset();
}

void HTTPInStreamWrapByStringClass::Reset() {
  Text_ = nullptr;
  Position_ = 0;
}

void HTTPInStreamWrapByStringClass::Set(const char* Text) {
  Reset();
  Text_ = Text;
}

std::uint32_t HTTPInStreamWrapByStringClass::Read(void* Buffer, std::uint32_t Count) {
  if (Count == 0 || Text_ == nullptr)
    return 0;
  auto* out = static_cast<char*>(Buffer);
  std::uint32_t n = 0;
  // Position_ stops on the NUL, so every later Read returns 0 until Set begins a new text.
  while (n < Count && Text_[Position_] != '\0')
    out[n++] = Text_[Position_++];
  return n;
}

// --- output into a string ---

HTTPOutStreamWrapByStringClass::HTTPOutStreamWrapByStringClass(std::string* Target) {
  Set(Target);
}

HTTPOutStreamWrapByStringClass::~HTTPOutStreamWrapByStringClass() {
  Reset();
}

void HTTPOutStreamWrapByStringClass::Reset() {
  Target_ = nullptr;
}

void HTTPOutStreamWrapByStringClass::Set(std::string* Target) {
  Target_ = Target;
}

std::uint32_t HTTPOutStreamWrapByStringClass::Write(const void* Buffer, std::uint32_t Count) {
  if (Target_ == nullptr || Count == 0)
    return 0;
  const auto* in = static_cast<const char*>(Buffer);
  // A NUL ends the write: a string holds text, never the byte 0.
  const void* nul = std::memchr(in, '\0', Count);
  // Writing "ab\0cd" with Count 5 appends "ab" and returns 2, which callers such as HTTPWriteStr
  // treat as a failed write.
  const std::uint32_t n =
      nul == nullptr ? Count : static_cast<std::uint32_t>(static_cast<const char*>(nul) - in);
  Target_->append(in, n);
  return n;
}

// --- input from a memory block ---

HTTPInStreamWrapByDataClass::HTTPInStreamWrapByDataClass(const void* Data, std::uint32_t Length) {
  Set(Data, Length);
}

HTTPInStreamWrapByDataClass::~HTTPInStreamWrapByDataClass() {
  Reset();
}

void HTTPInStreamWrapByDataClass::Reset() {
  Data_ = nullptr;
  Length_ = 0;
  Position_ = 0;
}

void HTTPInStreamWrapByDataClass::Set(const void* Data, std::uint32_t Length) {
  Reset();
  // A null block leaves the stream empty even when Length is non-zero.
  if (Data == nullptr)
    return;
  Data_ = static_cast<const unsigned char*>(Data);
  Length_ = Length;
}

std::uint32_t HTTPInStreamWrapByDataClass::Read(void* Buffer, std::uint32_t Count) {
  if (Count == 0 || Data_ == nullptr || Position_ >= Length_)
    return 0;
  // For example, with Length_ 10, Position_ 7 and Count 8, the read copies 3 bytes and later reads
  // return 0.
  const std::uint32_t n = std::min(Count, Length_ - Position_);
  std::memcpy(Buffer, Data_ + Position_, n);
  Position_ += n;
  return n;
}

std::uint32_t HTTPInStreamWrapByDataClass::Available() {
  return Data_ == nullptr || Position_ >= Length_ ? 0 : Length_ - Position_;
}

// --- input bounded to a number of bytes of another stream ---

HTTPInStreamWrapByStreamClass::~HTTPInStreamWrapByStreamClass() {
  Reset();
}

void HTTPInStreamWrapByStreamClass::Reset() {
  Source_ = nullptr;
  Limit_ = 0;
  Consumed_ = 0;
}

void HTTPInStreamWrapByStreamClass::Set(HTTPInStreamClass* Source, std::uint32_t Limit) {
  Reset();
  if (Source == nullptr)
    return;
  Source_ = Source;
  Limit_ = Limit;
}

std::uint32_t HTTPInStreamWrapByStreamClass::Read(void* Buffer, std::uint32_t Count) {
  if (Count == 0 || Source_ == nullptr)
    return 0;
  // With a limit of 10 and 7 bytes consumed, a request for 8 bytes asks the source for only 3.
  // Consumed_ still grows when there is no limit.
  if (Limit_ != HTTPStreamNoLimit) {
    if (Consumed_ >= Limit_)
      return 0;
    Count = std::min(Count, Limit_ - Consumed_);
  }
  // A source that claims more than was asked is cut to the count.
  const std::uint32_t n = std::min(Source_->Read(Buffer, Count), Count);
  Consumed_ += n;
  return n;
}

std::uint32_t HTTPInStreamWrapByStreamClass::Available() {
  if (Source_ == nullptr)
    return 0;
  const std::uint32_t There = Source_->Available();
  if (Limit_ == HTTPStreamNoLimit)
    return There;
  // The source's Available figure is capped by what remains under the limit, and is 0 once the
  // limit is reached.
  return Consumed_ >= Limit_ ? 0 : std::min(There, Limit_ - Consumed_);
}

// --- output forwarded to another stream ---

HTTPOutStreamWrapByStreamClass::~HTTPOutStreamWrapByStreamClass() {
  Reset();
}

void HTTPOutStreamWrapByStreamClass::Reset() {
  Sink_ = nullptr;
  Count_ = 0;
}

void HTTPOutStreamWrapByStreamClass::Set(HTTPOutStreamClass* Sink) {
  Reset();
  Sink_ = Sink;
}

std::uint32_t HTTPOutStreamWrapByStreamClass::Write(const void* Buffer, std::uint32_t Count) {
  if (Sink_ == nullptr)
    return 0;
  // Count_ adds only what the sink accepted, clamped to the request, so GetCount gives the body
  // bytes actually handed on.
  const std::uint32_t n = std::min(Sink_->Write(Buffer, Count), Count);
  Count_ += n;
  return n;
}

std::uint32_t HTTPOutStreamWrapByStreamClass::WriteFile(int File, std::uint64_t Offset,
                                                        std::uint32_t Count) {
  if (Sink_ == nullptr)
    return 0;
  // The call goes to the sink's own WriteFile, so a sink that overrides it is used, and otherwise
  // the base buffered loop calls the sink's Write.
  const std::uint32_t n = std::min(Sink_->WriteFile(File, Offset, Count), Count);
  Count_ += n;
  return n;
}

// --- input joining several streams ---

HTTPInStreamWrapByStreamJoinClass::HTTPInStreamWrapByStreamJoinClass(HTTPInStreamClass* S1,
                                                                     HTTPInStreamClass* S2,
                                                                     HTTPInStreamClass* S3,
                                                                     HTTPInStreamClass* S4,
                                                                     HTTPInStreamClass* S5) {
  // Null arguments are skipped by Add, so a join built with two streams holds exactly two.
  for (HTTPInStreamClass* s : {S1, S2, S3, S4, S5})
    Add(s);
}

HTTPInStreamWrapByStreamJoinClass::~HTTPInStreamWrapByStreamJoinClass() {
  Reset();
}

void HTTPInStreamWrapByStreamJoinClass::Reset() {
  Streams_.clear();
  Index_ = 0;
  Finished_ = false;
}

void HTTPInStreamWrapByStreamJoinClass::Add(HTTPInStreamClass* Stream) {
  if (Stream == nullptr)
    return;
  Streams_.push_back(Stream);
  // Adding clears Finished_, so a join that has run dry resumes with the new stream, because
  // Index_ already points past the old ones.
  Finished_ = false;
}

std::uint32_t HTTPInStreamWrapByStreamJoinClass::Read(void* Buffer, std::uint32_t Count) {
  if (Count == 0 || Streams_.empty() || Finished_)
    return 0;
  auto* out = static_cast<unsigned char*>(Buffer);
  std::uint32_t total = 0;
  while (total < Count) {
    // Running past the last stream marks the join finished, so later reads return 0 at once.
    if (Index_ >= Streams_.size()) {
      Finished_ = true;
      break;
    }
    const std::uint32_t want = Count - total;
    total += std::min(Streams_[Index_]->Read(out + total, want), want);
    // Short of the count: this stream is exhausted and is never asked again.
    if (total < Count)
      ++Index_;
  }
  // A read that filled its count exactly on the last stream leaves Index_ in range, so one more
  // read is needed to find the end.
  if (Index_ >= Streams_.size())
    Finished_ = true;
  return total;
}
