#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace company_db {

// What the ODBC driver itself takes to hand over the rows of the back office's reads: the same
// texts with the same values through the same driver, on a connection of its own, every value
// read into bound buffers and kept nowhere. The driver is read each of the ways it allows that
// might be the cheapest (typed or text bindings, row arrays of several sizes, the driver's own
// options), and the fastest way is its limit.
class DriverAloneTimes {
 public:
  // Connections to the data source the connection is open to (its name), one per set of driver
  // options.
  DriverAloneTimes(platform::db::Connection& Conn, const std::string& DataSource);
  ~DriverAloneTimes();
  DriverAloneTimes(const DriverAloneTimes&) = delete;
  DriverAloneTimes& operator=(const DriverAloneTimes&) = delete;

  struct Measure {
    double Milliseconds = 0;
    std::size_t Rows = 0;  // of every read together
    std::string Way;       // how the fastest way read them
  };
  // Runs the reads one after the other in every way; the fastest way's time. Every way's time goes
  // to standard error under What. With GivenBack, the heap gives its free memory back to the
  // system before each way, as a window's closing does: the driver maps its buffers again.
  Measure Run(const std::vector<platform::db::Query>& Reads, const std::string& What,
              bool GivenBack = false);
  // The reads once more in the fastest way of the last Run; its milliseconds. A window timed in
  // turn with it meets the same moments of a shared machine, where the fastest of every way's
  // single run would be the luckiest of ten.
  double RunFastest(const std::vector<platform::db::Query>& Reads, bool GivenBack = false);

  struct Way {
    bool Typed = false;
    std::size_t RowArray = 1;
  };

 private:
  struct Session;
  std::vector<std::unique_ptr<Session>> Sessions_;
  std::size_t FastestSession_ = 0;
  Way FastestWay_;
};

}  // namespace company_db
