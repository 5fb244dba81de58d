#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "http/HTTPStream.h"

// Input over a copy of a byte string that tells how much was taken.
class TestInStream : public HTTPInStreamClass {
 public:
  explicit TestInStream(std::string Data, std::uint32_t MaxPerRead = 0xFFFFFFFFu)
      : Data(std::move(Data)), MaxPerRead(MaxPerRead) {}
  std::uint32_t Read(void* Buffer, std::uint32_t Count) override {
    ++Calls;
    const std::size_t n = std::min<std::size_t>({Count, MaxPerRead, Data.size() - Position});
    std::memcpy(Buffer, Data.data() + Position, n);
    Position += n;
    return static_cast<std::uint32_t>(n);
  }
  std::string Rest() const { return Data.substr(Position); }

  std::string Data;
  std::size_t Position = 0;
  std::uint32_t MaxPerRead;
  int Calls = 0;
};

// Output that keeps every byte, NUL included, and takes at most Capacity bytes in all.
class TestOutStream : public HTTPOutStreamClass {
 public:
  explicit TestOutStream(std::size_t Capacity = static_cast<std::size_t>(-1))
      : Capacity(Capacity) {}
  std::uint32_t Write(const void* Buffer, std::uint32_t Count) override {
    ++Calls;
    const std::size_t n = std::min<std::size_t>(Count, Capacity - Data.size());
    Data.append(static_cast<const char*>(Buffer), n);
    return static_cast<std::uint32_t>(n);
  }

  std::string Data;
  std::size_t Capacity;
  int Calls = 0;
};

// Reads a stream to its end.
inline std::string ReadAll(HTTPInStreamClass& Stream, std::uint32_t Chunk = 7) {
  std::string all;
  char buffer[64];
  for (;;) {
    const std::uint32_t n = Stream.Read(buffer, std::min<std::uint32_t>(Chunk, sizeof buffer));
    if (n == 0)
      break;
    all.append(buffer, n);
  }
  return all;
}
