#pragma once

#include <string>

#include "platform/db/Connection.h"

// What the server adds to a database made by an earlier version, at start-up: the index of one
// employee's acts in the order of their numbers, which his page reads. Made only when missing; on
// a large database it takes as long as the index needs, once.
//
// False, with Failure set, when it could not be made now (another session holds the acts): the
// pages work without it, more slowly, and the next start tries again.
bool QuizaServUpgradeSchema(platform::db::Connection& Connection, std::string* Failure);
