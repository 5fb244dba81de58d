#pragma once

namespace platform::db {

// What a thread does around its waits for the database server. A thread that holds a lock which
// work without the database also needs (the web server's page lock) gives it up for the wait and
// takes it again after, so that a database that stops answering holds up only the work that
// needs it.
class DatabaseWaitHandler {
 public:
  virtual ~DatabaseWaitHandler() = default;
  // The thread is about to wait for the database server.
  virtual void Leaving() = 0;
  // The wait is over; returns once the thread may go on.
  virtual void Back() = 0;
};

// Sets the calling thread's handler (nullptr: none, the default).
void SetThreadDatabaseWaitHandler(DatabaseWaitHandler* handler);

// One wait for the database server (a statement, a commit, a reopen), told to the calling thread's
// handler for the life of the object. A wait inside another is not told again.
class DatabaseWait {
 public:
  DatabaseWait();
  ~DatabaseWait();
  DatabaseWait(const DatabaseWait&) = delete;
  DatabaseWait& operator=(const DatabaseWait&) = delete;

 private:
  DatabaseWaitHandler* handler_ = nullptr;
};

}  // namespace platform::db
