#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace platform::db {

// Prepared ODBC statements of one connection, kept between runs of the same SQL text: preparing
// costs the driver a parse (SQLite) or a round trip (PostgreSQL) every time. A statement is taken
// out while it runs and given back afterwards, so that two runs of one text at once never share
// a handle. The connection clears the cache before it disconnects; a handle never outlives it.
class StatementCache {
 public:
  StatementCache() = default;
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // A statement (SQLHSTMT) prepared with this text, taken out of the cache; null when none is kept.
  void* Take(const std::string& sql);
  // Gives a statement prepared with this text back once it has run: its cursor is closed and its
  // parameters unbound. When the cache is full, or one of this text is kept already, it is freed.
  void Give(const std::string& sql, void* statement);
  // Frees the kept statement of this text, if any: one that will not run again (a table's insert
  // once the table is loaded) leaves its place to others.
  void Drop(const std::string& sql);
  // Frees every kept statement.
  void Clear();
  std::size_t Size();

  static constexpr std::size_t MaxStatements = 64;

 private:
  std::mutex lock_;
  std::map<std::string, void*> kept_;
};

}  // namespace platform::db
