#include "platform/db/TextBlocks.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace platform::db {

struct TextChunk {
  // The blocks in it that are held, plus one while its arena still lays blocks into it.
  std::atomic<std::size_t> live;
};

namespace {

// Large enough that a read of a few hundred thousand rows maps a few hundred chunks, small
// enough that a text kept from a released read holds little.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
// Texts from this size on get a block of their own.
constexpr std::size_t kLongestInChunk = kChunkBytes / 16;

std::size_t BlockBytes(std::size_t size) {
  const std::size_t bytes = sizeof(TextBlock) + size + 1;
  return (bytes + alignof(TextBlock) - 1) / alignof(TextBlock) * alignof(TextBlock);
}

TextBlock* Lay(void* where, std::string_view text, TextChunk* chunk) {
  auto* block = static_cast<TextBlock*>(where);
  new (&block->holders) std::atomic<std::uint32_t>(1);
  block->size = static_cast<std::uint32_t>(text.size());
  block->chunk = chunk;
  char* to = reinterpret_cast<char*>(block + 1);
  if (!text.empty())
    std::memcpy(to, text.data(), text.size());
  to[text.size()] = '\0';
  return block;
}

void ReleaseChunk(TextChunk* chunk) {
  if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
    munmap(chunk, kChunkBytes);
}

}  // namespace

TextBlock* NewTextBlock(std::string_view text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::bad_alloc();
  void* where = std::malloc(BlockBytes(text.size()));
  if (!where)
    throw std::bad_alloc();
  return Lay(where, text, nullptr);
}

void HoldText(TextBlock* block) {
  block->holders.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseText(TextBlock* block) {
  if (block->holders.fetch_sub(1, std::memory_order_acq_rel) != 1)
    return;
  if (TextChunk* chunk = block->chunk)
    ReleaseChunk(chunk);
  else
    std::free(block);
}

TextArena::~TextArena() {
  if (chunk_)
    ReleaseChunk(chunk_);
}

TextBlock* TextArena::New(std::string_view text) {
  if (text.size() >= kLongestInChunk)
    return NewTextBlock(text);
  const std::size_t bytes = BlockBytes(text.size());
  if (!chunk_ || used_ + bytes > kChunkBytes) {
    void* mapped =
        mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
      throw std::bad_alloc();
    if (chunk_)
      ReleaseChunk(chunk_);
    chunk_ = new (mapped) TextChunk{1};
    used_ = (sizeof(TextChunk) + alignof(TextBlock) - 1) / alignof(TextBlock) * alignof(TextBlock);
  }
  chunk_->live.fetch_add(1, std::memory_order_relaxed);
  TextBlock* block = Lay(reinterpret_cast<char*>(chunk_) + used_, text, chunk_);
  used_ += bytes;
  return block;
}

}  // namespace platform::db
