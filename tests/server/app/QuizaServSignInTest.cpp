// Sign-in defences played against by their own artefacts, over real sockets from several 127.x
// addresses and a real database (SQLite and PostgreSQL): device cookies bound to the code they
// were made with, addresses that signed in right before, ids that name nobody, the
// administration's cookie, and the key that signs them on a role that may only read and write rows.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "core/QuizaMainDataModule.h"
#include "http/HTTPText.h"
#include "platform/text/TextConvert.h"
#include "server/app/QuizaPersonInfoXMLDataModule.h"
#include "server/app/QuizaServDeviceCookie.h"
#include "server/app/QuizaServKnownAddress.h"
#include "server/app/QuizaServSignInThrottle.h"
#include "server/app/QuizaWebServApp.h"
#include "server/app/QuizaWebServPageThread.h"

using apptest::AppServer;
using apptest::AuthCode;
using apptest::CodeOf;
using apptest::ExchangeFrom;
using apptest::GetRequest;
using apptest::PersonId;
using apptest::PostRequest;
using servertest::HttpReply;

namespace {

using Throttle = QuizaServSignInThrottleClass;

std::string Utf8(const HttpReply& Reply) {
  return platform::Cp1251ToUtf8(Reply.Body);
}

std::string PersonTarget(const std::string& Id, const std::string& Code) {
  return "/Person?PersonId=" + Id + "&PersonAuthCode=" + Code;
}

// "Cookie: name=value\r\n" of a reply's "Set-Cookie", or empty.
std::string CookieOf(const HttpReply& Reply) {
  if (!Reply.HasField("Set-Cookie")) {
    return std::string();
  }
  const std::string Field = Reply.Field("Set-Cookie");
  return "Cookie: " + Field.substr(0, Field.find(';')) + "\r\n";
}

std::string GetWith(const std::string& Target, const std::string& Extra) {
  return "GET " + Target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + Extra + "\r\n";
}

Throttle::SettingsType Slowed(std::chrono::milliseconds Delay, std::chrono::milliseconds MaxWait) {
  Throttle::SettingsType Settings;
  Settings.FirstDelay = Settings.MaxDelay = Delay;
  Settings.MaxWait = MaxWait;
  Settings.AddressAllowance = Settings.AddressFailureAllowance = 0;
  return Settings;
}

// Senders, one connection after another each, until stopped; each reply is told to Count.
class Flood {
 public:
  Flood(int Senders, const std::function<void(int Sender, int N)>& Send) {
    for (int I = 0; I < Senders; ++I) {
      Threads_.emplace_back([this, I, Send] {
        for (int N = 0; Going_; ++N) {
          Send(I, N);
        }
      });
    }
  }
  ~Flood() { Stop(); }
  void Stop() {
    Going_ = false;
    QuizaServSignInThrottle().WakeAll();  // the attempts still waiting end at once
    for (std::thread& T : Threads_) {
      if (T.joinable()) {
        T.join();
      }
    }
  }

 private:
  std::atomic<bool> Going_ = true;
  std::vector<std::thread> Threads_;
};

// Waits until the throttle holds Count waiting attempts.
void AwaitWaiting(int Count) {
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (QuizaServSignInThrottle().Waiting() != Count && std::chrono::steady_clock::now() < Until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(QuizaServSignInThrottle().Waiting(), Count);
}

class SignIn : public ::testing::TestWithParam<quiza_test::DbEngine> {
 protected:
  void SetUp() override { App = std::make_unique<AppServer>(GetParam()); }
  void TearDown() override { App.reset(); }
  std::uint16_t Port() const { return App->Port(); }
  bool PostgreSQL() const { return GetParam() == quiza_test::DbEngine::PostgreSQL; }
  bool Refused(const HttpReply& Reply, const std::string& Target) const {
    return Reply.Code == 404 && Reply.Body == MakeAppErrorPage(Target, QuizaReasonSignInRefused);
  }
  bool Busy(const HttpReply& Reply, const std::string& Target) const {
    return Reply.Code == 503 && Reply.Body == MakeAppErrorPage(Target, QuizaReasonServerBusy, 503);
  }

  std::unique_ptr<AppServer> App;
};

// Browsers that signed in right carry their cookies while they send wrong codes: a cookie is
// valid only with the code it was made with, so their wrong codes share the id's one bound, as if
// they carried none. The employee's own browser is still checked at once meanwhile.
TEST_P(SignIn, CookiesOfRightSignInsAddNoGuesses) {
  constexpr int kBrowsers = 30;
  std::vector<std::string> Addresses;
  std::vector<std::string> Cookies;
  for (int I = 0; I < kBrowsers; ++I) {
    Addresses.push_back("127.0.2." + std::to_string(I + 1));
    const HttpReply Right = ExchangeFrom(Addresses.back().c_str(), Port(),
                                         GetRequest("/Person?" + AppServer::SignIn()));
    ASSERT_EQ(Right.Code, 200);
    Cookies.push_back(CookieOf(Right));
    ASSERT_FALSE(Cookies.back().empty());
  }
  constexpr std::chrono::milliseconds Delay(100);
  QuizaServSignInThrottle().SetSettings(Slowed(Delay, std::chrono::seconds(30)));
  const std::string Wrong = PersonTarget(PersonId, "WRONGCODE");
  std::atomic<int> Checked = 0;
  const auto Start = std::chrono::steady_clock::now();
  Flood Guesses(kBrowsers, [&](int Sender, int) {
    Checked += Refused(
        ExchangeFrom(Addresses[Sender].c_str(), Port(), GetWith(Wrong, Cookies[Sender])), Wrong);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The employee's browser, from an address of its own and from a guesser's.
  for (const int Browser : {0, 1}) {
    const auto Asked = std::chrono::steady_clock::now();
    const HttpReply Own = ExchangeFrom(Addresses[Browser].c_str(), Port(),
                                       GetWith("/Person?" + AppServer::SignIn(), Cookies[Browser]));
    EXPECT_EQ(Own.Code, 200) << Utf8(Own);
    EXPECT_LT(std::chrono::steady_clock::now() - Asked, std::chrono::seconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int Within = Checked;
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  Guesses.Stop();
  EXPECT_GE(Within, 2);
  // One check at once, then one per delay: the shared bound alone.
  EXPECT_LE(Within, 2 + Elapsed / Delay);
}

// A changed code voids every cookie of its id: a browser that carries its cookie with the new
// code waits in its address's lane, and one that carries the old code with it is refused once and
// from then on waits in the shared bound too; a right sign-in with the new code gives a cookie
// that holds again.
TEST_P(SignIn, AChangedCodeVoidsEveryCookieOfItsId) {
  const HttpReply First =
      ExchangeFrom("127.0.3.1", Port(), GetRequest("/Person?" + AppServer::SignIn()));
  const std::string Old = CookieOf(First);
  ASSERT_FALSE(Old.empty());
  App->Execute("update QZ_PersonAuth set PersonAuth_Code = 'NEWC0DE9' where Person_Id = '" +
               std::string(PersonId) + "'");
  QuizaServSignInThrottle().SetSettings(
      Slowed(std::chrono::seconds(60), std::chrono::milliseconds(300)));
  const std::string Wrong = PersonTarget(PersonId, "WRONGCODE");
  ASSERT_TRUE(Refused(ExchangeFrom("127.0.3.9", Port(), GetRequest(Wrong)), Wrong));
  // The address signed in right before, but with the old code: no own lane for the new one.
  const std::string New = PersonTarget(PersonId, "NEWC0DE9");
  EXPECT_TRUE(Busy(ExchangeFrom("127.0.3.2", Port(), GetWith(New, Old)), New));
  const std::string Stale = "/Person?" + AppServer::SignIn();
  EXPECT_TRUE(Refused(ExchangeFrom("127.0.3.1", Port(), GetWith(Stale, Old)), Stale));
  EXPECT_TRUE(Busy(ExchangeFrom("127.0.3.1", Port(), GetWith(Stale, Old)), Stale));
  // The failures are forgotten: the new code signs in and its cookie holds while the id is slowed.
  QuizaServSignInThrottle().SetSettings(
      Slowed(std::chrono::seconds(60), std::chrono::milliseconds(300)));
  const HttpReply Again = ExchangeFrom("127.0.3.2", Port(), GetRequest(New));
  ASSERT_EQ(Again.Code, 200);
  const std::string Fresh = CookieOf(Again);
  ASSERT_FALSE(Fresh.empty());
  ASSERT_TRUE(Refused(ExchangeFrom("127.0.3.9", Port(), GetRequest(Wrong)), Wrong));
  EXPECT_EQ(ExchangeFrom("127.0.3.3", Port(), GetWith(New, Fresh)).Code, 200);
  // A cleared code: no sign-in, no cookie, whatever it carries.
  App->Execute("delete from QZ_PersonAuth where Person_Id = '" + std::string(PersonId) + "'");
  QuizaServSignInThrottle().SetSettings(
      Slowed(std::chrono::seconds(60), std::chrono::milliseconds(300)));
  const HttpReply Cleared = ExchangeFrom("127.0.3.3", Port(), GetWith(New, Fresh));
  EXPECT_TRUE(Refused(Cleared, New)) << Utf8(Cleared);
  EXPECT_FALSE(Cleared.HasField("Set-Cookie"));
}

// An address from which the employee signed in right before is known for the id, kept in the
// database: while the id is slowed, the right code from there is checked at once without a
// cookie, also on a server that has only the database's word for it; a wrong code from there and
// the right code from an address never seen wait in the shared bound.
TEST_P(SignIn, AnAddressThatSignedInRightBeforeGoesInItsOwnLane) {
  ASSERT_EQ(ExchangeFrom("127.0.4.1", Port(), GetRequest("/Person?" + AppServer::SignIn())).Code,
            200);
  ASSERT_TRUE(QuizaServKnownAddress().Flush(std::chrono::seconds(10)));
  EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where A_Address = '127.0.4.1'"), 1);
  QuizaServSignInThrottle().SetSettings(
      Slowed(std::chrono::seconds(60), std::chrono::milliseconds(300)));
  const std::string Wrong = PersonTarget(PersonId, "WRONGCODE");
  ASSERT_TRUE(Refused(ExchangeFrom("127.0.4.9", Port(), GetRequest(Wrong)), Wrong));
  const std::string Right = "/Person?" + AppServer::SignIn();
  EXPECT_EQ(ExchangeFrom("127.0.4.1", Port(), GetRequest(Right)).Code, 200);
  EXPECT_TRUE(Busy(ExchangeFrom("127.0.4.2", Port(), GetRequest(Right)), Right));
  // Another server behind the balancer, or this one restarted: it reads the address from the
  // database.
  QuizaServKnownAddress().Forget();
  EXPECT_EQ(ExchangeFrom("127.0.4.1", Port(), GetRequest(Right)).Code, 200);
  // A wrong code from the known address proves nothing: it is checked in the shared bound.
  const HttpReply Guess = ExchangeFrom("127.0.4.1", Port(), GetRequest(Wrong));
  EXPECT_TRUE(Busy(Guess, Wrong)) << Utf8(Guess);
}

// From one address over many connections, wrong codes for 10 ids that exist and 10 that name
// nobody, sent alike: both get the same refusal page, the same share of refusals and of "busy",
// and together no more checks than the address's bound allows. Every id keeps an attempt
// waiting (the address may keep one per connection here), so the ids take their turns in a round;
// the shares are measured once each kind has had 30 checks, whatever the machine's speed.
TEST_P(SignIn, IdsThatNameNobodyAreAnsweredAsKnownIdsWithAWrongCode) {
  const std::vector<std::string> Known = App->AddEmployees(10);
  std::vector<std::string> Ids;
  for (int I = 0; I < 10; ++I) {
    Ids.push_back(Known[I]);
    Ids.push_back("P000000" + std::to_string(500 + I));  // nobody
  }
  constexpr std::chrono::milliseconds Delay(50);
  constexpr int kChecks = 30;  // of each kind
  Throttle::SettingsType Settings = Slowed(Delay, std::chrono::seconds(30));
  Settings.MaxWaitingPerAddress = 40;  // as many as the connections: the bound never binds
  QuizaServSignInThrottle().SetSettings(Settings);
  std::atomic<int> Refusals[2] = {0, 0};
  std::atomic<int> Busies[2] = {0, 0};
  std::atomic<int> Next = 0;
  std::atomic<bool> Measuring = true;
  const auto Start = std::chrono::steady_clock::now();
  Flood Probes(40, [&](int, int) {
    const int N = Next++ % static_cast<int>(Ids.size());
    const std::string Target = PersonTarget(Ids[N], "WRONGCODE");
    const HttpReply Reply = ExchangeFrom("127.0.5.1", Port(), GetRequest(Target));
    if (Refused(Reply, Target)) {
      ++Refusals[N % 2];
    } else if (Busy(Reply, Target)) {
      ++Busies[N % 2];
    } else if (Measuring) {  // the attempts the stop ends get no reply
      ADD_FAILURE() << Target << ": " << Reply.Code << " " << Utf8(Reply);
    }
  });
  const auto Until = Start + std::chrono::seconds(60);
  while ((Refusals[0] < kChecks || Refusals[1] < kChecks) &&
         std::chrono::steady_clock::now() < Until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int Checked[2] = {Refusals[0], Refusals[1]};
  const int Told[2] = {Busies[0], Busies[1]};
  const auto Elapsed = std::chrono::steady_clock::now() - Start;
  Measuring = false;
  Probes.Stop();
  const int Total = Checked[0] + Checked[1];
  std::cout << "refused " << Checked[0] << " / " << Checked[1] << ", busy " << Told[0] << " / "
            << Told[1] << " within " << Elapsed / std::chrono::milliseconds(1) << " ms\n";
  EXPECT_LE(Total, 2 + Elapsed / Delay);
  EXPECT_GE(Total, 2 * kChecks);
  for (int Kind = 0; Kind < 2; ++Kind) {
    // Alike within two checks, out of about sixty.
    EXPECT_LE(std::abs(Checked[Kind] - Checked[1 - Kind]), 2) << Checked[0] << " " << Checked[1];
    EXPECT_GT(Told[Kind], 0);
  }
  const double Share[2] = {double(Told[0]) / (Told[0] + Checked[0]),
                           double(Told[1]) / (Told[1] + Checked[1])};
  EXPECT_NEAR(Share[0], Share[1], 0.1);
}

// A hundred and fifty employees behind one company address (its NAT) take their tests for the
// first time within a short while: no cookie yet, the address not known for their ids. One in ten
// mistypes once and then sends the right code; two give up after three wrong codes each, their ids
// failing from there for the next 15 minutes. None of this is a guesser's work: every right code is
// answered with its page at once, never "busy", and the finished runs posted after it (by a
// browser that kept the cookie and by one that did not) are all stored.
TEST_P(SignIn, ColleaguesBehindOneAddressWhoMistypeSlowNobody) {
  // More would measure the page thread of a sanitizer build on a busy machine, not the throttle:
  // 15 mistypes and 6 wrong codes of those who give up are over the old single allowance of 10.
  constexpr int kEmployees = 150;
  // The colleagues signing in at once. The sign-ins of one address are checked one after another,
  // so on a slow machine a mistype's correction would be checked seconds after it, while ever more
  // colleagues come and mistype: the mistypes waiting for their corrections, not the people, would
  // pile up over the address's allowance. So a colleague comes only once the one kAtOnce before him
  // is done, as on a server that answers at once: at most 2 mistypes and the 2 who give up fail at
  // a time, whatever the machine's speed.
  constexpr int kAtOnce = 16;
  const std::vector<std::string> Ids = App->AddEmployees(kEmployees);
  // As the server ships with every delay a tenth: the 4.5 s in which they come stand for 45 s,
  // and a colleague sends the right code half a second after a mistype.
  Throttle::SettingsType Settings;
  Settings.FirstDelay /= 10;
  Settings.MaxDelay /= 10;
  QuizaServSignInThrottle().SetSettings(Settings);
  const char* Company = "127.0.0.7";
  std::mutex Lock;
  std::vector<double> Waits;  // ms, of each right code's page
  std::atomic<int> Busied = 0;
  std::atomic<int> Runs = 0;
  int Duration = 100;  // every run its own
  const auto Employee = [&](int N, int RunDuration) {
    const std::string& Id = Ids[N];
    const bool GivesUp = N == 1 || N == 2;
    const std::string Wrong = PersonTarget(Id, "WRONGC0D");
    for (int I = 0; I < (GivesUp ? 3 : N % 10 == 5 ? 1 : 0); ++I) {
      const HttpReply Reply = ExchangeFrom(Company, Port(), GetRequest(Wrong));
      Busied += Busy(Reply, Wrong);
      EXPECT_TRUE(Refused(Reply, Wrong)) << Id << ": " << Utf8(Reply);
      // The failure is counted before its reply: the address is never slowed.
      EXPECT_FALSE(QuizaServSignInThrottle().Failing(Throttle::AddressKey(Company))) << Id;
    }
    if (GivesUp) {
      return;
    }
    const std::string Right = PersonTarget(Id, CodeOf(Id));
    const auto Asked = std::chrono::steady_clock::now();
    const HttpReply Page = ExchangeFrom(Company, Port(), GetRequest(Right));
    const std::chrono::duration<double, std::milli> Waited =
        std::chrono::steady_clock::now() - Asked;
    Busied += Busy(Page, Right);
    EXPECT_EQ(Page.Code, 200) << Id << ": " << Utf8(Page);
    {
      const std::lock_guard<std::mutex> Guard(Lock);
      Waits.push_back(Waited.count());
    }
    if (N % 5 != 0) {
      return;
    }
    const std::string Body =
        std::string("TestId=") + apptest::ExamTestId + "&TestContentVer=" + apptest::ExamTestId +
        "&TestResult=" + URLEncode(apptest::ExamResult(apptest::ExamTestId, RunDuration).c_str()) +
        "&PersonId=" + Id + "&PersonAuthCode=" + CodeOf(Id);
    // Sent again, as the test page does, when it met another store's lock.
    HttpReply Run;
    for (int Try = 0; Try < 60; ++Try) {
      Run = ExchangeFrom(
          Company, Port(),
          PostRequest(Body, "/Person_TestResult", N % 10 == 0 ? CookieOf(Page) : std::string()));
      if (Run.Code != 503) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(Run.Code, 200) << Id << ": " << Utf8(Run);
    Runs += Run.Code == 200;
  };
  const auto Start = std::chrono::steady_clock::now();
  std::vector<std::thread> Arrivals;
  for (int N = 0; N < kEmployees; ++N) {
    if (N >= kAtOnce) {
      Arrivals[N - kAtOnce].join();
    }
    Arrivals.emplace_back(Employee, N, ++Duration);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  for (int N = std::max(0, kEmployees - kAtOnce); N < kEmployees; ++N) {
    Arrivals[N].join();
  }
  const std::chrono::duration<double, std::milli> Elapsed =
      std::chrono::steady_clock::now() - Start;
  std::sort(Waits.begin(), Waits.end());
  ASSERT_EQ(Waits.size(), static_cast<std::size_t>(kEmployees - 2));
  std::cout << "right codes: median " << Waits[Waits.size() / 2] << " ms, 99% "
            << Waits[Waits.size() * 99 / 100] << " ms, longest " << Waits.back() << " ms; busy "
            << Busied << "; all within " << Elapsed.count() << " ms\n";
  // No right code waited for a delay (the address was never slowed, above), and none was told
  // "busy": how long the page thread took is the machine's, printed only.
  EXPECT_EQ(Busied, 0);
  EXPECT_EQ(Runs, kEmployees / 5);
  EXPECT_EQ(App->Count("select count(*) from QZ_Act"), kEmployees / 5);
}

// A company behind one address signs in at once, each employee for the first time from there (no
// cookie, no address known for the id), one in ten after a mistype, while an outsider sends a wrong
// code on each of their ids from addresses of his own. The company's lane of each id has not
// failed: every employee waits his own id's next check and gets his page, however many sign in at
// once; none is told "busy".
TEST_P(SignIn, ACompanyBehindOneAddressSignsInWhileAnOutsiderFailsItsIds) {
  constexpr int kEmployees = 40;
  const std::vector<std::string> Ids = App->AddEmployees(kEmployees);
  // A delay every employee meets: the outsider's wrong codes put each id's next check that far
  // ahead, and the employees come within it.
  Throttle::SettingsType Settings;
  Settings.FirstDelay = Settings.MaxDelay = std::chrono::seconds(2);
  QuizaServSignInThrottle().SetSettings(Settings);
  const char* Company = "127.0.0.70";
  std::vector<std::future<bool>> Outsider;
  for (int N = 0; N < kEmployees; ++N) {
    Outsider.push_back(std::async(std::launch::async, [&, N] {
      const std::string Wrong = PersonTarget(Ids[N], "WRONGC0D");
      const std::string From = "127.0.9." + std::to_string(N + 1);
      return Refused(ExchangeFrom(From.c_str(), Port(), GetRequest(Wrong)), Wrong);
    }));
  }
  for (auto& Reply : Outsider) {
    EXPECT_TRUE(Reply.get());
  }
  std::atomic<int> Pages = 0;
  std::atomic<int> Busied = 0;
  std::latch Together(kEmployees);
  std::vector<std::thread> Employees;
  for (int N = 0; N < kEmployees; ++N) {
    Employees.emplace_back([&, N] {
      const std::string& Id = Ids[N];
      Together.arrive_and_wait();
      if (N % 10 == 5) {
        const std::string Wrong = PersonTarget(Id, "WRONGC0D");
        const HttpReply Reply = ExchangeFrom(Company, Port(), GetRequest(Wrong));
        Busied += Busy(Reply, Wrong);
        EXPECT_TRUE(Refused(Reply, Wrong)) << Id << ": " << Utf8(Reply);
      }
      const std::string Right = PersonTarget(Id, CodeOf(Id));
      const HttpReply Page = ExchangeFrom(Company, Port(), GetRequest(Right));
      Busied += Busy(Page, Right);
      Pages += Page.Code == 200;
    });
  }
  for (std::thread& T : Employees) {
    T.join();
  }
  std::cout << "employees' pages " << Pages << " of " << kEmployees << "; busy " << Busied << "\n";
  EXPECT_EQ(Busied, 0);
  EXPECT_EQ(Pages, kEmployees);
}

// A guesser behind one address who holds an id and code of his own sends wrong codes over several
// connections: one code on each of many other ids (known or naming nobody), or codes on five ids
// in turn. In a pause he makes his own id fail and then signs in right for the first time from
// there, in the address's bound; afterwards he signs in right again and again, with the cookie
// that set and without. His passed checks take off his own id's failures only: the others' are
// checked as if he held no id at all, 10 ids or 30 failures at once, then one per delay.
TEST_P(SignIn, AGuesserWithAnIdOfHisOwnIsHeldToTheAddressBound) {
  const std::vector<std::string> Ids = App->AddEmployees(50);
  const std::string& Own = Ids[0];
  constexpr std::chrono::milliseconds Delay(100);
  Throttle::SettingsType Settings;
  Settings.FirstDelay = Settings.MaxDelay = Delay;
  Settings.MaxWait = std::chrono::seconds(3);
  // As the server ships.
  ASSERT_EQ(Settings.AddressAllowance, 10);
  ASSERT_EQ(Settings.AddressFailureAllowance, 30);
  struct Shape {
    const char* Name;
    const char* Address;
    std::function<std::string(int N)> Id;  // of the Nth guess
    int Allowance;                         // the guesses checked at once
  };
  const Shape Shapes[] = {
      {"many ids", "127.0.0.8",
       [&](int N) {
         return N % 2 == 0 ? Ids[1 + N / 2 % 49] : "P00009" + std::to_string(1000 + N);
       },
       Settings.AddressAllowance},
      {"five ids", "127.0.0.9", [&](int N) { return Ids[1 + N % 5]; },
       Settings.AddressFailureAllowance},
  };
  for (const Shape& S : Shapes) {
    QuizaServSignInThrottle().SetSettings(Settings);
    std::atomic<int> Checked = 0;  // wrong codes for other ids
    std::atomic<int> Next = 0;
    std::atomic<bool> Paused = false;
    std::atomic<int> Sending = 0;  // guesses past the pause's check and not yet answered
    std::atomic<bool> Measuring = true;
    const auto Start = std::chrono::steady_clock::now();
    Flood Guesses(8, [&](int, int) {
      ++Sending;
      if (Paused) {
        --Sending;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return;
      }
      const std::string Target = PersonTarget(S.Id(Next++), "WRONGC0D");
      const HttpReply Reply = ExchangeFrom(S.Address, Port(), GetRequest(Target));
      --Sending;
      if (Refused(Reply, Target)) {
        ++Checked;
      } else if (!Busy(Reply, Target) && Measuring) {
        ADD_FAILURE() << S.Name << ": " << Target << ": " << Reply.Code << " " << Utf8(Reply);
      }
    });
    for (int I = 0; I < 1000 && Checked <= S.Allowance; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(Checked, S.Allowance) << S.Name;  // the address is slowed now
    Paused = true;
    // A guess that passed the check before the pause may still be on its way to the server.
    for (int I = 0; I < 3000 && Sending > 0; ++I) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The guesses sent before the pause have their turns first: the address keeps no more than a
    // few attempts waiting, and his own would be told "busy" behind them.
    AwaitWaiting(0);
    const std::string OwnWrong = PersonTarget(Own, "WRONGC0D");
    const std::string OwnRight = PersonTarget(Own, CodeOf(Own));
    const HttpReply Failed = ExchangeFrom(S.Address, Port(), GetRequest(OwnWrong));
    EXPECT_TRUE(Refused(Failed, OwnWrong)) << S.Name << ": " << Utf8(Failed);
    const HttpReply First = ExchangeFrom(S.Address, Port(), GetRequest(OwnRight));
    ASSERT_EQ(First.Code, 200) << S.Name << ": " << Utf8(First);
    const std::string Cookie = CookieOf(First);
    ASSERT_FALSE(Cookie.empty());
    Paused = false;
    // A count of sign-ins, not a time: a busy machine makes the flood before them longer.
    constexpr int kRounds = 10;
    int Signed = 0;
    for (int Round = 0; Round < kRounds; ++Round) {
      const HttpReply Again =
          ExchangeFrom(S.Address, Port(), GetWith(OwnRight, Round % 2 == 0 ? Cookie : ""));
      EXPECT_EQ(Again.Code, 200) << S.Name << " " << Round << ": " << Utf8(Again);
      Signed += Again.Code == 200;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int Within = Checked;
    const auto Elapsed = std::chrono::steady_clock::now() - Start;
    Measuring = false;
    Guesses.Stop();
    std::cout << S.Name << ": wrong codes checked " << Within << " within "
              << Elapsed / std::chrono::milliseconds(1) << " ms; own right sign-ins " << Signed
              << "\n";
    EXPECT_EQ(Signed, kRounds) << S.Name;
    // The allowance at once (the failure after it makes the address slowed), then one per delay.
    EXPECT_LE(Within, S.Allowance + 2 + Elapsed / Delay) << S.Name;
  }
}

// The administration's device cookie: a right password sets it, and with it the right password
// is answered at once at every try while 20 addresses flood wrong passwords, on the throttle's
// own delays.
TEST_P(SignIn, TheAdministratorsCookieIsCheckedAtOnceDuringAFlood) {
  const std::string Right = "AdminPassword=Secret+Pw";
  const HttpReply First =
      ExchangeFrom("127.0.6.1", Port(), PostRequest(Right, "/Admin_status.txt"));
  ASSERT_EQ(First.Code, 200);
  const std::string Field = First.Field("Set-Cookie");
  EXPECT_EQ(Field.rfind(std::string(QuizaServDeviceCookieClass::AdminName) + "=", 0), 0u) << Field;
  EXPECT_NE(Field.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(Field.find("; SameSite=Lax"), std::string::npos);
  const std::string Cookie = CookieOf(First);
  QuizaServSignInThrottle().SetSettings({});  // as the server ships
  std::atomic<int> Refusals = 0;
  Flood Guesses(20, [&](int Sender, int) {
    const std::string From = "127.0.7." + std::to_string(Sender + 1);
    const HttpReply Reply =
        ExchangeFrom(From.c_str(), Port(), PostRequest("AdminPassword=wrong", "/Admin_status.txt"));
    Refusals +=
        Reply.Body == MakeAppErrorPage("/Admin_status.txt", QuizaReasonAdminPasswordRefused);
  });
  for (int I = 0; I < 1000 && Refusals < 2; ++I) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int Try = 0; Try < 5; ++Try) {
    const auto Asked = std::chrono::steady_clock::now();
    const HttpReply Reply =
        ExchangeFrom("127.0.6.1", Port(), PostRequest(Right, "/Admin_status.txt", Cookie));
    EXPECT_EQ(Reply.Code, 200) << Utf8(Reply);
    EXPECT_LT(std::chrono::steady_clock::now() - Asked, std::chrono::seconds(2));
    EXPECT_FALSE(Reply.HasField("Set-Cookie"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  Guesses.Stop();
  EXPECT_GE(Refusals, 2);
}

// Two servers on one base that has no key table yet, whose first sign-ins come at the same moment:
// both end with the one key, and each accepts the other's cookies.
TEST_P(SignIn, TwoServersMakingTheKeyAtOnceAcceptEachOthersCookies) {
  for (int Round = 0; Round < 4; ++Round) {
    App->Execute("drop table QZ_A_Key");
    platform::db::Connection Db[2];
    QuizaServDeviceCookieClass Server[2];
    bool Loaded[2] = {false, false};
    std::string Failure[2];
    for (auto& Connection : Db) {
      Connection.Open({App->Db->dataSource(), "", ""});
    }
    std::latch Ready(2);
    std::vector<std::thread> Threads;
    for (int I = 0; I < 2; ++I) {
      Threads.emplace_back([&, I] {
        Ready.arrive_and_wait();
        Loaded[I] = Server[I].LoadKey(Db[I], &Failure[I]);
      });
    }
    for (std::thread& T : Threads) {
      T.join();
    }
    ASSERT_TRUE(Loaded[0]) << Failure[0];
    ASSERT_TRUE(Loaded[1]) << Failure[1];
    const auto Now = QuizaServDeviceCookieClass::Clock::now();
    const std::string Subject = QuizaServDeviceCookieClass::PersonSubject(PersonId);
    for (int I = 0; I < 2; ++I) {
      const std::string Value = Server[I].Make(Subject, AuthCode, Now);
      EXPECT_FALSE(Server[1 - I].Check(Subject, AuthCode, Value, Now).empty()) << Round;
    }
    EXPECT_EQ(App->Count("select count(*) from QZ_A_Key"), 1);
  }
}

// A server whose database role may only read and write rows (it cannot make tables) reads the
// key and the known addresses that exist and sets its cookies; one that may not read the key
// either says so in its log and sets none, and the sign-in itself still goes through.
TEST_P(SignIn, ARoleThatMayOnlyReadAndWriteRowsSetsTheCookie) {
  if (!PostgreSQL()) {
    GTEST_SKIP() << "a role's rights are PostgreSQL's";
  }
  static int Made = 0;
  const std::string Role = "qz_rows_" + std::to_string(::getpid()) + "_" + std::to_string(++Made);
  App->Execute("create role " + Role + " login");
  App->Execute("revoke create on schema public from public");
  App->Execute("grant usage on schema public to " + Role);
  App->Execute("grant select, insert, update, delete on all tables in schema public to " + Role);
  // The first server made the key; this one starts under the restricted role.
  ASSERT_EQ(App->Count("select count(*) from QZ_A_Key"), 1);
  const auto Reconnect = [&] {
    ASSERT_EQ(QuizaWebServPageThread().Run(
                  [&] {
                    FreePersonInfoModule();
                    FreeQuizaMainDataModule();
                    ASSERT_TRUE(ConnectDatabase(0, App->Db->dataSource(), Role, ""));
                  },
                  std::chrono::seconds(30), [] { return false; }),
              QuizaWebServPageThreadClass::OutcomeType::Done);
    QuizaServDeviceCookie().Forget();
    QuizaServKnownAddress().Forget();
  };
  Reconnect();
  const HttpReply Right =
      ExchangeFrom("127.0.8.1", Port(), GetRequest("/Person?" + AppServer::SignIn()));
  ASSERT_EQ(Right.Code, 200) << Utf8(Right);
  EXPECT_FALSE(CookieOf(Right).empty());
  ASSERT_TRUE(QuizaServKnownAddress().Flush(std::chrono::seconds(10)));
  EXPECT_EQ(App->Count("select count(*) from QZ_A_SignIn where A_Address = '127.0.8.1'"), 1);

  App->Execute("revoke all on QZ_A_Key from " + Role);
  Reconnect();
  const HttpReply Keyless =
      ExchangeFrom("127.0.8.2", Port(), GetRequest("/Person?" + AppServer::SignIn()));
  EXPECT_EQ(Keyless.Code, 200) << Utf8(Keyless);
  EXPECT_FALSE(Keyless.HasField("Set-Cookie"));
  bool Logged = false;
  for (const HTTPWebServLogEntryType& Entry : App->Sink_->Entries()) {
    Logged = Logged || (Entry.Text.rfind("Device cookie key not loaded: ", 0) == 0 &&
                        Entry.Text.find("permission denied") != std::string::npos);
  }
  EXPECT_TRUE(Logged);
}

// Sign-ins that would wait, from the address after one wrong code there has slowed it (or, with
// SlowFirst false, on ids that others' wrong codes slowed): "Count" on distinct ids that name
// nobody, over connections kept open after their replies, or closed. They
// are sent as a client that reads its replies sends them, at most kAhead ahead of their replies,
// so that however slow the machine the address never holds more connections than the room
// it is given: all but the few that wait are told "busy" at once, and those replies are read here.
struct WaitingSignInsType {
  std::vector<std::unique_ptr<servertest::Client>> Opened;
  int Busied = 0;   // told "busy"
  int Other = 0;    // answered otherwise, or closed unanswered
  int Waiting = 0;  // with no reply yet
};

std::string WaitingTarget(int Tag) {
  return PersonTarget("P9" + std::to_string(10000000 + Tag), "WRONGCOD");
}

WaitingSignInsType WaitingSignIns(std::uint16_t Port, const std::string& From, int Count, int Waits,
                                  int& Tag, bool KeepAlive = true, bool SlowFirst = true) {
  constexpr int kAhead = 16;
  if (SlowFirst) {
    const std::string First = PersonTarget("P8" + std::to_string(10000000 + Tag++), "WRONGCOD");
    ExchangeFrom(From.c_str(), Port, GetRequest(First));
  }
  WaitingSignInsType Sent;
  std::vector<std::size_t> Unanswered;
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Reads the replies as they come, until no more than Most are unanswered.
  const auto Answered = [&](std::size_t Most) {
    while (Unanswered.size() > Most && std::chrono::steady_clock::now() < Until) {
      std::vector<pollfd> Polled;
      for (std::size_t I : Unanswered) {
        Polled.push_back(pollfd{Sent.Opened[I]->Get(), POLLIN, 0});
      }
      if (::poll(Polled.data(), Polled.size(), 100) <= 0) {
        continue;
      }
      std::vector<std::size_t> Left;
      for (std::size_t P = 0; P < Polled.size(); ++P) {
        if (Polled[P].revents == 0) {
          Left.push_back(Unanswered[P]);
          continue;
        }
        HttpReply Reply;
        const bool Read =
            Sent.Opened[Unanswered[P]]->ReadReply(Reply, false, std::chrono::seconds(10));
        const bool Busy =
            Read && Reply.Code == 503 && Utf8(Reply).find("Сервер занят") != std::string::npos;
        (Busy ? Sent.Busied : Sent.Other) += 1;
      }
      Unanswered = std::move(Left);
    }
  };
  for (int I = 0; I < Count; ++I) {
    Answered(kAhead - 1);
    const std::string Target = WaitingTarget(Tag++);
    Sent.Opened.push_back(std::make_unique<servertest::Client>(Port, From));
    Sent.Opened.back()->Send(KeepAlive ? "GET " + Target +
                                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                             "keep-alive\r\n\r\n"
                                       : GetRequest(Target));
    Unanswered.push_back(Sent.Opened.size() - 1);
  }
  Answered(static_cast<std::size_t>(Waits));
  Sent.Waiting = static_cast<int>(Unanswered.size());
  return Sent;
}

// One address sends 300 sign-ins on distinct ids that name nobody while they would wait: it keeps
// a few of them waiting, not one per id, and the rest are told "busy" at once, whether the
// address is slowed by its own wrong code or is within its allowance and the ids were slowed by
// other addresses' wrong codes. Meanwhile its other requests are answered: a file, a right code
// with the cookie of an earlier sign-in (its own lane), and a right code without one (told
// "busy" at once while the address is slowed, its page while it is not).
TEST_P(SignIn, AnAddressKeepsAFewSignInsWaitingAndItsOtherRequestsAreAnswered) {
  struct Shape {
    const char* Name;
    const char* From;
    bool Slowed;  // by a wrong code of its own; else the ids by other addresses' wrong codes
  };
  servertest::WriteFile(App->DocRoot() / "quiza.js", "var quiza = 1;\n");
  const std::vector<std::string> Ids = App->AddEmployees(2);
  int Tag = 0;
  for (const Shape& S : {Shape{"slowed address", "127.0.6.1", true},
                         Shape{"ids slowed by others", "127.0.6.2", false}}) {
    SCOPED_TRACE(S.Name);
    const std::string From = S.From;
    const std::string Right = PersonTarget(Ids[0], CodeOf(Ids[0]));
    const HttpReply First = ExchangeFrom(From.c_str(), Port(), GetRequest(Right));
    ASSERT_EQ(First.Code, 200);
    const std::string Cookie = CookieOf(First);
    ASSERT_FALSE(Cookie.empty());
    // Delays no run of the test reaches: the attempts that wait get no turn, however slow the
    // machine makes the 300 sign-ins.
    Throttle::SettingsType Settings = Slowed(std::chrono::minutes(10), std::chrono::minutes(10));
    if (!S.Slowed) {
      const Throttle::SettingsType Usual;
      Settings.AddressAllowance = Usual.AddressAllowance;
      Settings.AddressFailureAllowance = Usual.AddressFailureAllowance;
      // As few as a slowed address's, so that the bound is seen within the connections a
      // client that reads its replies holds.
      Settings.MaxWaitingWithinAllowance = Settings.MaxWaitingPerAddress;
    }
    QuizaServSignInThrottle().SetSettings(Settings);
    if (!S.Slowed) {
      // The ids it will name failed from other addresses, as the server counts a wrong code.
      for (int I = 0; I < 300; ++I) {
        const std::string Id = "P9" + std::to_string(10000000 + Tag + I);
        QuizaServSignInThrottle().Failed(Throttle::PersonKey(Id), "127.0.7." + std::to_string(I),
                                         std::chrono::steady_clock::now());
      }
      ASSERT_FALSE(QuizaServSignInThrottle().Failing(Throttle::AddressKey(From)));
    }
    const auto Sent =
        WaitingSignIns(Port(), From, 300, Settings.MaxWaitingPerAddress, Tag, false, S.Slowed);
    AwaitWaiting(Settings.MaxWaitingPerAddress);
    EXPECT_EQ(Sent.Busied, 300 - Settings.MaxWaitingPerAddress);
    EXPECT_EQ(Sent.Other, 0);
    EXPECT_EQ(Sent.Waiting, Settings.MaxWaitingPerAddress);
    const auto Asked = std::chrono::steady_clock::now();
    EXPECT_EQ(ExchangeFrom(From.c_str(), Port(), GetRequest("/quiza.js")).Code, 200);
    EXPECT_EQ(ExchangeFrom(From.c_str(), Port(), GetWith(Right, Cookie)).Code, 200);
    const std::string Other = PersonTarget(Ids[1], CodeOf(Ids[1]));
    const HttpReply OtherReply = ExchangeFrom(From.c_str(), Port(), GetRequest(Other));
    if (S.Slowed) {
      EXPECT_TRUE(Busy(OtherReply, Other));
    } else {
      EXPECT_EQ(OtherReply.Code, 200);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - Asked, std::chrono::seconds(5));
    QuizaServSignInThrottle().WakeAll();
    AwaitWaiting(0);
  }
}

// The whole server held by waiting sign-ins, at a tenth of its size (200 connections, 64 per
// address): many addresses each keep a few waiting and the rest of their connections idle after
// "busy". New addresses are served all the while: right sign-ins (at least 95% answered with
// their page), runs posted in 10 pieces 30 ms apart and heads sent 200 ms after connecting (all
// answered).
TEST_P(SignIn, WaitingSignInsKeepNoNewAddressOut) {
  struct Shape {
    const char* Name;
    int Heavy;  // addresses with HeavyWaits waiting sign-ins each
    int HeavyWaits;
    int Light;  // addresses with 8 each
  };
  servertest::WriteFile(App->DocRoot() / "quiza.js", "var quiza = 1;\n");
  const std::vector<std::string> Ids = App->AddEmployees(40);
  int Tag = 0;
  int Round = 0;
  for (const Shape& S : {Shape{"8 x 32 + 10 x 8", 8, 32, 10}, Shape{"10 x 20", 10, 20, 0}}) {
    SCOPED_TRACE(S.Name);
    App->StopServer();
    HTTPWebServServerSocketClass::OptionsType Options;
    Options.MaxConnections = 200;
    Options.MaxConnectionsPerAddress = 64;
    App->StartServer(Options);
    Throttle::SettingsType Settings = Slowed(std::chrono::seconds(60), std::chrono::seconds(60));
    QuizaServSignInThrottle().SetSettings(Settings);
    std::vector<std::unique_ptr<servertest::Client>> Held;
    const auto Prefix = "127.1" + std::to_string(Round) + ".";
    for (int A = 0; A < S.Heavy + S.Light; ++A) {
      const std::string From = Prefix + std::to_string(1 + A) + ".1";
      const int Count = A < S.Heavy ? S.HeavyWaits : 8;
      auto Sent = WaitingSignIns(Port(), From, Count, Settings.MaxWaitingPerAddress, Tag);
      EXPECT_EQ(Sent.Busied, Count - Settings.MaxWaitingPerAddress) << From;
      EXPECT_EQ(Sent.Other, 0) << From;
      for (auto& C : Sent.Opened) {
        Held.push_back(std::move(C));
      }
    }
    AwaitWaiting((S.Heavy + S.Light) * Settings.MaxWaitingPerAddress);

    const std::string New = "127.2" + std::to_string(Round) + ".";
    std::vector<std::future<int>> Codes;
    for (int I = 0; I < 20; ++I) {
      const std::string From = New + "1." + std::to_string(1 + I);
      const std::string& Id = Ids[Round * 20 + I];
      Codes.push_back(std::async(std::launch::async, [this, From, Id] {
        return ExchangeFrom(From.c_str(), Port(), GetRequest(PersonTarget(Id, CodeOf(Id)))).Code;
      }));
    }
    std::vector<std::future<bool>> Slow;
    for (int I = 0; I < 8; ++I) {
      Slow.push_back(std::async(std::launch::async, [this, New, I] {
        servertest::Client C(Port(), New + "2." + std::to_string(1 + I));
        const std::string Form = "TestId=NOPE";
        const std::string Request =
            "POST /Person_TestResult HTTP/1.0\r\nContent-type: "
            "application/x-www-form-urlencoded\r\nContent-length: " +
            std::to_string(Form.size()) + "\r\n\r\n" + Form;
        const std::size_t Piece = Request.size() / 10 + 1;
        for (std::size_t At = 0; At < Request.size(); At += Piece) {
          C.Send(Request.substr(At, Piece));
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        HttpReply Reply;
        return C.ReadReply(Reply, false, std::chrono::seconds(20)) && Reply.Code != 503 &&
               Reply.Code != 500;
      }));
      Slow.push_back(std::async(std::launch::async, [this, New, I] {
        servertest::Client C(Port(), New + "3." + std::to_string(1 + I));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        C.Send("GET /quiza.js HTTP/1.0\r\n\r\n");
        HttpReply Reply;
        return C.ReadReply(Reply, false, std::chrono::seconds(20)) && Reply.Code == 200;
      }));
    }
    int Pages = 0;
    for (auto& Code : Codes) {
      Pages += Code.get() == 200;
    }
    EXPECT_GE(Pages, 19);
    for (std::size_t I = 0; I < Slow.size(); ++I) {
      EXPECT_TRUE(Slow[I].get()) << (I % 2 == 0 ? "slow post " : "late head ") << I / 2;
    }
    QuizaServSignInThrottle().WakeAll();
    Held.clear();
    ++Round;
  }
}

INSTANTIATE_TEST_SUITE_P(Db, SignIn, quiza_test::AllDbEngines(), quiza_test::DbEngineParamName());

}  // namespace
