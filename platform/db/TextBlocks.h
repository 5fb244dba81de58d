#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::db {

struct TextChunk;

// A text too long to sit inside a value: kept once, shared by every copy of the value through its
// count of holders, and never changed. It lives on the heap, or in a chunk of a TextArena.
struct TextBlock {
  std::atomic<std::uint32_t> holders;
  std::uint32_t size;
  TextChunk* chunk;  // nullptr: the block is a heap allocation of its own
  // size bytes, then a terminator, follow the block.

  const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  std::string_view View() const { return {Text(), size}; }
};

// A new block holding `text`, with one holder, on the heap.
TextBlock* NewTextBlock(std::string_view text);
void HoldText(TextBlock* block);
// Drops one holder; the last one frees the block (and the chunk it ends).
void ReleaseText(TextBlock* block);

// The texts of one large read, laid one after the other in chunks mapped from the system: a read
// of hundreds of thousands of rows costs no allocation per text, and when the last value of a
// chunk goes, the chunk goes back to the system at once, whatever the heap keeps. A chunk lives as
// long as one of its texts is held, so an arena is only for texts that live and die together
// (the rows of one dataset). Used by one thread; its texts are held and released from any.
class TextArena {
 public:
  TextArena() = default;
  ~TextArena();
  TextArena(const TextArena&) = delete;
  TextArena& operator=(const TextArena&) = delete;

  // A new block holding `text`, with one holder. A long text gets a heap block of its own.
  TextBlock* New(std::string_view text);

 private:
  TextChunk* chunk_ = nullptr;
  std::size_t used_ = 0;
};

}  // namespace platform::db
