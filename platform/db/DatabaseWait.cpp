/*
 * Tells the thread's handler about each outermost database wait only: Leaving when the first wait
 * begins, and Back when that same wait object is destroyed.
 */
#include "platform/db/DatabaseWait.h"

namespace platform::db {

namespace {

thread_local DatabaseWaitHandler* threadHandler = nullptr;
thread_local int waitDepth = 0;

}  // namespace

void SetThreadDatabaseWaitHandler(DatabaseWaitHandler* handler) {
  threadHandler = handler;
}

DatabaseWait::DatabaseWait() {
  if (waitDepth++ == 0 && threadHandler != nullptr) {
    // The handler is kept so that Back goes to the one told Leaving, even if the thread's handler
    // changes meanwhile.
    handler_ = threadHandler;
    handler_->Leaving();
  }
}

DatabaseWait::~DatabaseWait() {
  --waitDepth;
  if (handler_ != nullptr)
    handler_->Back();
}

}  // namespace platform::db
