/*
 * Keeps one prepared ODBC statement handle per SQL text in a mutex-guarded map. Take removes a
 * handle so that only its caller uses it. Give resets the handle and keeps it if there is room,
 * and otherwise frees it. Drop and Clear free handles after the lock is released.
 */
#include "platform/db/StatementCache.h"

#include <sql.h>
#include <sqlext.h>

namespace platform::db {

StatementCache::~StatementCache() {
  Clear();
}

void* StatementCache::Take(const std::string& sql) {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto found = kept_.find(sql);
  if (found == kept_.end())
    return nullptr;
  void* statement = found->second;
  kept_.erase(found);
  return statement;
}

void StatementCache::Give(const std::string& sql, void* statement) {
  const auto handle = static_cast<SQLHSTMT>(statement);
  // Both resets must succeed. A handle whose cursor or parameters could not be cleared is freed,
  // not kept.
  const bool reset = SQL_SUCCEEDED(SQLFreeStmt(handle, SQL_CLOSE)) &&
                     SQL_SUCCEEDED(SQLFreeStmt(handle, SQL_RESET_PARAMS));
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // emplace fails when this text is already kept, and then the second handle is freed. At 64
    // kept handles, any new one is freed.
    if (reset && kept_.size() < MaxStatements && kept_.emplace(sql, statement).second)
      return;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, handle);
}

void StatementCache::Drop(const std::string& sql) {
  if (void* statement = Take(sql))
    SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(statement));
}

void StatementCache::Clear() {
  std::map<std::string, void*> kept;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    // Swapping under the lock lets the driver frees run outside it.
    kept.swap(kept_);
  }
  for (const auto& [sql, statement] : kept)
    SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(statement));
}

std::size_t StatementCache::Size() {
  const std::lock_guard<std::mutex> guard(lock_);
  return kept_.size();
}

}  // namespace platform::db
