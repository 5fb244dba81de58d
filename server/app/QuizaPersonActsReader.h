#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/db/Dataset.h"

// One employee's acts read in pieces, each piece a short read under the application lock that
// other pages can come between. Which acts the page holds is fixed when the reading begins: the
// highest act number of each of his tests then (an act stored meanwhile is numbered past it, or
// is of a test he had no act of), so that acts stored while the page is read change nothing and
// no act is read twice or left out. Each step needs the employee's page module, that is, the lock.
class QuizaPersonActsReaderClass {
 public:
  enum class StepType { More, Done, Failed };
  enum class BeginType { Bounded, Unbounded, Failed };

  // The highest act number of each of his tests and the number of his acts, now. Failed when the
  // module is missing or the query fails (as the page's other reads would: it is not tried again);
  // Unbounded when a number is none (another program's value): his acts are then read at once.
  BeginType Begin(const std::string& PersonId);
  long long Count() const { return Count_; }

  // Reads at most about Rows acts more (acts of one number are read together), their
  // descriptions filled; Done once every act up to the bounds is read; Failed when a query fails
  // or the numbers do not go forward.
  StepType Next(std::size_t Rows);

  // The acts read, once Done, in no order (QuizaOrderPersonActs orders them, with no lock); the
  // reader is left empty.
  platform::db::Dataset Take();

 private:
  // Moves the rows of Piece from From up to To that are within the bounds to the acts read.
  void Keep(platform::db::Dataset& Piece, std::size_t From, std::size_t To);
  bool Within(const platform::db::Dataset& Piece, std::size_t Row) const;

  std::string PersonId_;
  std::map<std::string, std::int64_t> Highest_;
  std::int64_t Upto_ = 0;
  std::int64_t After_ = 0;
  bool Started_ = false;
  long long Count_ = 0;
  platform::db::Dataset Acts_;
};

// Orders an employee's acts as his page shows them: newest first, then by test and act number
// (bytes of the test's id), a total order however each engine sorts its texts, so that the page
// is the same whether his acts were read at once or in pieces. The rows are moved.
platform::db::Dataset QuizaOrderPersonActs(platform::db::Dataset& Rows);
