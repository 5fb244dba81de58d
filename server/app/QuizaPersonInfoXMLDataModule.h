#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/xml/XmlDocument.h"

// The employee's own page: the sign-in check every employee request makes, and the document
// "PersonInfo" (the employee, their acts, their planned tests done and waiting, and the current
// tests) that "qzpsn2html.xsl" turns into the page. Used only under the application lock.

class TQuizaPersonInfoXMLDataModule {
 public:
  // Prepares the statements on the connection and takes a snapshot of the current tests.
  explicit TQuizaPersonInfoXMLDataModule(platform::db::Connection& MainConnection);
  TQuizaPersonInfoXMLDataModule(const TQuizaPersonInfoXMLDataModule&) = delete;
  TQuizaPersonInfoXMLDataModule& operator=(const TQuizaPersonInfoXMLDataModule&) = delete;

  // Each Open fetches every row and closes its statement at once, so that a reader never holds
  // the database against the back office's writers.
  platform::db::Query PersonInfoSimpleADOQuery;
  platform::db::Query ActInfoADOQuery;
  // The same acts, at most a number of them (ReadPersonActsUpTo).
  platform::db::Query PersonActsFirstQuery;
  platform::db::Query PersonAuthQuery;
  // Whether an employee id can sign in at all: asked only after a refused code.
  platform::db::Query PersonKnownQuery;
  // One employee's acts read in pieces (QuizaPersonActsReaderClass): the highest act number of
  // each of his tests, the acts of a range of numbers, and the acts of one number.
  platform::db::Query PersonActBoundsQuery;
  platform::db::Query PersonActsPieceQuery;
  platform::db::Query PersonActsOfNumberQuery;
  platform::db::Query PersonPlanWaitADOQuery;
  platform::db::Query PersonPlanActADOQuery;
  // TEST_ID, TEST_DESC, TEST_STEPCOUNT, TEST_RATINGCOUNT, TEST_FILEPATH of every current test,
  // in the order of the test library when the module was made.
  platform::db::Dataset TestClientDataSet;
};

// The module; null until first use.
extern TQuizaPersonInfoXMLDataModule* QuizaPersonInfoXMLDataModule;

// Creates the module over the program's main connection when there is none, or makes it again
// after RenewPersonInfoModule; false when it cannot be created (no connection).
bool GetPersonInfoModule();
void FreePersonInfoModule();
// The test library was read again: the module is made again at its next use. A page waiting for
// the database inside the module meanwhile (a reload runs then) goes on with it until then.
void RenewPersonInfoModule();

// True when the employee exists, has an access record and the code is theirs (compared by the
// database). Empty texts and database errors refuse; the dispatcher tells a database error
// apart by the connection's failure count and answers it as one.
bool CheckPersonAccess(const std::string& PersonId, const std::string& PersonAuthCode);

// The same check, telling what it found: the sign-in slowing counts a wrong code on the employee
// and an id that names no employee with an access record on the client's address. Empty texts
// are Refused without a query; Failed is a database error.
enum class QuizaPersonAccessType { Passed, Refused, UnknownPerson, Failed };
QuizaPersonAccessType CheckPersonAccessOutcome(const std::string& PersonId,
                                               const std::string& PersonAuthCode);

// Appends the root "PersonInfo" to the empty document and fills it. False when the module is
// missing, the employee has no access record or a query fails; the document then keeps what was
// added and is not to be used. Errors inside the record writer are raised.
bool BuildPersonInfoXml(platform::XmlDocument& Doc, const std::string& PersonId);
// The same, for a page made in pieces: without WithActs, "PersonTestActs" is left empty, his acts
// being read in pieces (QuizaPersonActsReaderClass) and written with WritePersonTestActs.
bool BuildPersonInfoXml(platform::XmlDocument& Doc, const std::string& PersonId, bool WithActs);
// The same, with his acts read already (by ReadPersonActsUpTo): they are moved from Acts.
bool BuildPersonInfoXml(platform::XmlDocument& Doc, const std::string& PersonId,
                        platform::db::Dataset& Acts);
// His acts, when he has no more than Most, in one query with a limit of one more: the rows the
// whole read gives, in no order (the page orders them). Acts is left empty when he has more; false
// when the module is missing or the query fails.
bool ReadPersonActsUpTo(const std::string& PersonId, std::size_t Most,
                        std::optional<platform::db::Dataset>& Acts);
// Adds the acts' descriptions (from the test library) to acts in the page's order.
void FillPersonActDescriptions(platform::db::Dataset& Rows);
// Appends one "PersonTestAct" per act of Rows from From, at most Count, in their order, as the
// document's "PersonTestActs" holds them. Errors of the writer are raised.
void WritePersonTestActs(platform::XmlDocument& Doc, const platform::XmlNode& Acts,
                         platform::db::Dataset& Rows, std::size_t From, std::size_t Count);
