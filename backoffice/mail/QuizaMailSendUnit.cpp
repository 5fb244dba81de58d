/*
 * Sends every waiting notice letter and records each result in the database, showing progress and
 * a log. On first show, FormShow loads the letters whose pass code is 0 into Letters. Send then
 * runs ConnectAndSendAll: it opens one SMTP connection, calls SendLetter for each letter, and
 * SendLetter calls MarkLetter to store the letter as sent or failed. SendButtonAction_ is the
 * dialog's state: while it is CancelSendAction the send loop keeps going. Because the loop calls
 * processEvents between letters, a click on "Остановить" can change that state mid-run.
 * NextLetter_ lets a later run carry on after the letters already handled.
 */
#include "backoffice/mail/QuizaMailSendUnit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
#include <thread>

#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/shell/QuizaKeyedWrite.h"
#include "backoffice/shell/QuizaPersonGender.h"
#include "core/QuizaMainDataModule.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "http/HTTPText.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/text/TextConvert.h"
#include "platform/ui/TerminationSignals.h"

namespace {

// Strips only spaces, tabs, CR and LF from both ends; text made only of these gives an empty
// string, for example "  a b \n" becomes "a b".
std::string Trim(const std::string& Text) {
  const auto First = Text.find_first_not_of(" \t\r\n");
  if (First == std::string::npos)
    return {};
  const auto Last = Text.find_last_not_of(" \t\r\n");
  return Text.substr(First, Last - First + 1);
}

// Fills the one "%s" of a design caption.
std::string FormatOne(const std::string& Format, const std::string& Value) {
  // Replaces only the first "%s"; a format without one comes back unchanged, for example "x %s y"
  // with "Z" gives "x Z y".
  const auto At = Format.find("%s");
  if (At == std::string::npos)
    return Format;
  return Format.substr(0, At) + Value + Format.substr(At + 2);
}

// Converts to windows-1251 before encoding, so the link carries the bytes the web server decodes;
// characters that windows-1251 lacks are handled by the Question policy instead of failing.
std::string FormUrl(const std::string& Utf8Value) {
  const std::string Bytes = platform::Utf8ToCp1251(Utf8Value, platform::Unmappable::Question);
  return URLEncode(Bytes.c_str());
}

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

// Lets clicks, repaints and label changes be handled while the send run blocks the dialog's own
// event handling.
void ProcessPendingEvents() {
  QCoreApplication::processEvents();
}

// Passed to TQuizaSMTPSender::Connect as the time allowed for reaching the server.
constexpr long kConnectTimeoutMs = 60000;

// Each letter's mark is its own short transaction, stored as soon as the letter went: a letter
// sent but not yet marked would be sent again after an interrupted run, so the marks are not
// gathered into longer ones. When the mail server answers at once, the marks follow each other
// with almost no time between them, and a web server waiting for the write lock (on SQLite it
// tries again every few milliseconds) would find it taken each time until the run ends. So after
// a tenth of a second of marks in a row, the lock is left free for longer than such a try takes
// to come round.
constexpr auto kMarksInARow = std::chrono::milliseconds(100);
// Also the gap that ends a row: a mark that starts at least 25 ms after the last one ended begins
// a new row. For example, with a mark every 10 ms, the 100 ms limit is passed after about ten
// marks; MarkLetter then sleeps 25 ms and starts counting again.
constexpr auto kMarkPause = std::chrono::milliseconds(25);

// The SMTP login: the user name of the settings, or, while "Автоматически определить имя
// пользователя из адреса email" is ticked (the stored name is empty), the user part of the
// sender's address.
std::string MailSMTPLoginName(const QuizaSetupHeaderClass& Setup) {
  // Falls back to the address only when the trimmed user name is empty; the user part is what
  // SplitMailAddr returns for the trimmed MailAddr, and it is trimmed again.
  const std::string Name = Trim(Setup.MailSMTPUserName);
  if (!Name.empty())
    return Name;
  std::string User;
  std::string Host;
  SplitMailAddr(Trim(Setup.MailAddr), User, Host);
  return Trim(User);
}

// Gives "Name <address>" or the bare address when the name is empty; used for the progress label
// and the log lines.
std::string RecipientText(const QuizaMailMessageHeaderType& Letter) {
  return Letter.Person_FullName.empty() ? Letter.EMail
                                        : Letter.Person_FullName + " <" + Letter.EMail + ">";
}

}  // namespace

// LoadLetterList passes PersonAuth_XEmail as the extra address and Person_EMail as the main one,
// so a personal override wins over the person's address.
std::string ChooseMailAddress(const std::string& ExtraAddress, const std::string& MainAddress) {
  const std::string Extra = Trim(ExtraAddress);
  return Extra.empty() ? Trim(MainAddress) : Extra;
}

// The default case still fills a subject but returns false; SendLetter then stops before sending
// or marking, so a letter of that model stays waiting.
bool MakeMailSubject(int Model, std::string& Subject) {
  switch (Model) {
    case MailMessModelLogin:
      Subject = "[ZolvTest]:Параметры для входа";
      return true;
    case MailMessModelPlan:
      Subject = "[ZolvTest]:Плановое тестирование";
      return true;
    default:
      Subject = "[ZolvTest]:Сообщение системы";
      return false;
  }
}

// Compares the key that PersonGenderKey derives; any other value, including an empty gender, gets
// the neutral form.
std::string MakeMailSalutation(const std::string& Gender) {
  const std::string Key = PersonGenderKey(Gender);
  if (Key == "F")
    return "Уважаемая";
  if (Key == "M")
    return "Уважаемый";
  return "Уважаемый(-ая)";
}

std::string MakeMailBaseAddress(const std::string& WebServerAddr,
                                const std::string& WebServerPort) {
  std::string Base = "http://" + WebServerAddr;
  const std::string Port = Trim(WebServerPort);
  if (!Port.empty())
    Base += ":" + Port;
  return Base;
}

// Both models share the salutation head and the closing tail and differ in the link. The login
// model links to /Person with PersonId and PersonAuthCode, and the plan model links to
// /Person_Test with TestId added first. SendLetter does not reach the empty result, because
// MakeMailSubject rejects other models.
std::string MakeMailLetterBody(const QuizaMailMessageHeaderType& Letter,
                               const std::string& BaseAddress) {
  const std::string Head =
      MakeMailSalutation(Letter.Person_Gender) + " " + Letter.Person_FullName + "\n\n";
  const std::string Tail =
      "Желаем Вам приятной работы!\n"
      "---\n"
      "Это сообщение сгенерировано автоматически и не нуждается в ответе\n\n";
  if (Letter.MailMess_Model == MailMessModelLogin) {
    return Head +
           "Вы подключены к системе корпоративного тестирования знаний сотрудников\n"
           "Для входа в свой персональный кабинет пользователя, воспользуйтесь ссылкой:\n"
           "\n" +
           BaseAddress + "/Person?PersonId=" + FormUrl(Letter.Person_Id) +
           "&PersonAuthCode=" + FormUrl(Letter.PersonAuth_Code) +
           "\n"
           "\n"
           "В своем персональном кабинете вы можете ознакомиться с перечнем доступных тестов.\n"
           "\n" +
           Tail;
  }
  if (Letter.MailMess_Model == MailMessModelPlan) {
    return Head +
           "Вы включены в план прохождения теста в системе корпоративного тестирования знаний "
           "сотрудников\n"
           "Для прохождения теста, воспользуйтесь ссылкой:\n"
           "\n" +
           BaseAddress + "/Person_Test?TestId=" + FormUrl(Letter.Test_Id) +
           "&PersonId=" + FormUrl(Letter.Person_Id) +
           "&PersonAuthCode=" + FormUrl(Letter.PersonAuth_Code) +
           "\n"
           "\n"
           "В своем персональном кабинете вы можете ознакомиться с полным перечнем "
           "запланированых тестов.\n"
           "Для входа в кабинет из режима тестирования воспользуйтесь кнопкой [В кабинет] в "
           "левом верхнем углу\n"
           "\n" +
           Tail;
  }
  return {};
}

// SendButton and SendInfoButton are not bound to one action: each click triggers whatever action
// is current. The one button therefore works as Send, Stop or Exit as the state changes.
TQuizaMailSendForm::TQuizaMailSendForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("Отправка подготовленной почты");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  BeginSendAction = new QAction("Отправить", this);
  CancelSendAction = new QAction("Остановить", this);
  ExitSendAction = new QAction("Выход", this);
  FullInfoAction = new QAction("Подробнее", this);
  ShortInfoAction = new QAction("Скрыть", this);
  connect(BeginSendAction, &QAction::triggered, this, [this] { BeginSendActionExecute(); });
  connect(CancelSendAction, &QAction::triggered, this, [this] { CancelSendActionExecute(); });
  connect(ExitSendAction, &QAction::triggered, this, [this] { ExitSendActionExecute(); });
  connect(FullInfoAction, &QAction::triggered, this, [this] { FullInfoActionExecute(); });
  connect(ShortInfoAction, &QAction::triggered, this, [this] { ShortInfoActionExecute(); });

  TopPanel = new QWidget(this);
  TopPanel->setFixedHeight(150);
  SendProcessLabel = new QLabel("Отравляется письмо для : %s", TopPanel);
  SendProcessLabel->setAlignment(Qt::AlignCenter);
  SendProcessProgressBar = new QProgressBar(TopPanel);
  SendProcessProgressBar->setTextVisible(false);
  SendButton = new QPushButton(TopPanel);
  QFont Big = SendButton->font();
  Big.setBold(true);
  Big.setPointSize(Big.pointSize() + 4);
  SendButton->setFont(Big);
  SendButton->setMinimumHeight(40);
  SendButton->setDefault(true);
  SendInfoButton = new QPushButton(TopPanel);
  SendInfoLabel = new QLabel("Количество неотправленых писем: %s", TopPanel);
  NotToSendMessagesLabel = new QLabel("Нет сообщений  для отправки", TopPanel);
  NotToSendMessagesLabel->setStyleSheet("color: grey");
  NotToSendMessagesLabel->hide();
  connect(SendButton, &QPushButton::clicked, this, [this] {
    if (SendButtonAction_ != nullptr)
      SendButtonAction_->trigger();
  });
  connect(SendInfoButton, &QPushButton::clicked, this, [this] {
    if (SendInfoButtonAction_ != nullptr)
      SendInfoButtonAction_->trigger();
  });

  auto* TopLayout = new QVBoxLayout(TopPanel);
  TopLayout->addWidget(SendProcessLabel);
  TopLayout->addWidget(SendProcessProgressBar);
  TopLayout->addWidget(SendButton);
  auto* InfoRow = new QHBoxLayout();
  InfoRow->addWidget(SendInfoLabel, 1);
  InfoRow->addWidget(NotToSendMessagesLabel);
  InfoRow->addWidget(SendInfoButton);
  TopLayout->addLayout(InfoRow);

  BottomPanel = new QWidget(this);
  SendInfoRichEdit = new QTextEdit(BottomPanel);
  SendInfoRichEdit->setReadOnly(true);
  auto* BottomLayout = new QVBoxLayout(BottomPanel);
  BottomLayout->setContentsMargins(4, 0, 4, 4);
  BottomLayout->addWidget(SendInfoRichEdit);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(TopPanel);
  Layout->addWidget(BottomPanel, 1);
  resize(470, 279);

  // The design captions are the formats; the labels start empty.
  SendProcessFormat = SendProcessLabel->text().toStdString();
  SendInfoFormat = SendInfoLabel->text().toStdString();
  SendProcessLabel->clear();
  SendInfoLabel->clear();
}

// Ends any SMTP session still open and releases the loaded letters.
TQuizaMailSendForm::~TQuizaMailSendForm() {
  SMTPSender.Disconnect();
  FreeLetterList(Letters);
}

// FormShow runs only on the first show, so showing the dialog again neither reloads the list nor
// resets the counters.
void TQuizaMailSendForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (!Shown_) {
    Shown_ = true;
    FormShow();
  }
}

void TQuizaMailSendForm::reject() {
  // Esc or the window's close box during a run stops the run after the letter in progress.
  if (SendButtonAction_ == CancelSendAction)
    CancelSendActionExecute();
  QDialog::reject();
}

// Also sets the dialog's state: ConnectAndSendAll keeps sending only while this is
// CancelSendAction.
void TQuizaMailSendForm::SetSendButtonAction(QAction* Action) {
  SendButtonAction_ = Action;
  SendButton->setText(Action->text());
}

void TQuizaMailSendForm::SetSendInfoButtonAction(QAction* Action) {
  SendInfoButtonAction_ = Action;
  SendInfoButton->setText(Action->text());
}

void TQuizaMailSendForm::SetProcessLabel(const std::string& Text, const char* Color, bool Bold) {
  SendProcessLabel->setText(Q(Text));
  SendProcessLabel->setStyleSheet(
      QString("color: %1; font-weight: %2").arg(Color).arg(Bold ? "bold" : "normal"));
}

void TQuizaMailSendForm::Log(const std::string& Text) {
  AppendLogLine(Text);
}

// The minimum height is the height without the log panel, so the collapsed dialog cannot shrink
// further. With no letters, the button becomes Exit and the bar is set to 1 of 1, so it shows full
// instead of empty.
void TQuizaMailSendForm::FormShow() {
  LettersLeft = 0;
  NextLetter_ = 0;
  SetSendInfoButtonAction(FullInfoAction);
  SetSendButtonAction(BeginSendAction);
  SavedHeight = height();
  setMinimumHeight(SavedHeight - BottomPanel->height());
  ClearLog();
  Log("Подготовка к отправке выполнена");
  HideLogPanel();
  LoadLetterList(Letters);
  LettersLeft = static_cast<int>(Letters.size());
  SendProcessProgressBar->setMaximum(LettersLeft);
  SendProcessProgressBar->setValue(0);
  UpdateCountLabel();
  if (LettersLeft <= 0) {
    SetSendButtonAction(ExitSendAction);
    SendProcessProgressBar->setMaximum(1);
    SendProcessProgressBar->setValue(1);
  }
}

// Saves the full height before hiding, so ShowLogPanel can restore it.
void TQuizaMailSendForm::HideLogPanel() {
  SavedHeight = height();
  const int Rest = height() - BottomPanel->height();
  BottomPanel->hide();
  resize(width(), Rest);
}

void TQuizaMailSendForm::ShowLogPanel() {
  BottomPanel->show();
  resize(width(), SavedHeight);
}

void TQuizaMailSendForm::ShowSendingTo(const std::string& Text) {
  SetProcessLabel(FormatOne(SendProcessFormat, Text), "black", false);
}

// At zero, the count label shows NotToSendMessagesLabel's text instead of a count of 0.
void TQuizaMailSendForm::UpdateCountLabel() {
  if (LettersLeft <= 0)
    SendInfoLabel->setText(NotToSendMessagesLabel->text());
  else
    SendInfoLabel->setText(Q(FormatOne(SendInfoFormat, std::to_string(LettersLeft))));
}

void TQuizaMailSendForm::ClearLog() {
  SendInfoRichEdit->clear();
}

// Escaped because QTextEdit::append reads rich text; without it, a name holding "<" or "&" would
// be read as markup.
void TQuizaMailSendForm::AppendLogLine(const std::string& Text) {
  SendInfoRichEdit->append(Q(Text).toHtmlEscaped());
}

// Clearing the vector destroys each letter through its unique_ptr.
void TQuizaMailSendForm::FreeLetterList(QuizaMailMessageHeaderArrayClass& List) {
  List.clear();
}

// Joins each waiting message with its person and auth rows; only rows with pass code 0, not yet
// handled, are read. If either data module is missing, the list stays empty. A failing query stops
// reading quietly and keeps the rows read so far.
void TQuizaMailSendForm::LoadLetterList(QuizaMailMessageHeaderArrayClass& List) {
  FreeLetterList(List);
  if (QuizaMailDataModule == nullptr || QuizaMainDataModule == nullptr)
    return;
  try {
    platform::db::Query& Q = QuizaMailDataModule->MailToSendQuery;
    Q.SetConnection(&QuizaMainDataModule->MainConnection);
    Q.SetSQL(
        "select p.Person_FullName, p.Person_Id, p.Person_Gender, p.Person_EMail, "
        "a.PersonAuth_Code, a.PersonAuth_XEmail, m.Test_Id, m.Plan_Id, m.MailMess_Model, "
        "m.MailMess_DateTime, m.MailMess_SubId, m.MailMess_PassCode from QZ_Person p, "
        "QZ_MailMess m, QZ_PersonAuth a where p.Person_Id = m.Person_Id AND m.Person_Id = "
        "a.Person_Id AND m.MailMess_PassCode = 0");
    platform::db::Dataset Rows = Q.Open();
    for (Rows.First(); !Rows.Eof(); Rows.Next()) {
      auto Letter = std::make_unique<QuizaMailMessageHeaderType>();
      Letter->MailMess_Model = static_cast<int>(Rows.AsInteger("MailMess_Model"));
      Letter->MailMess_PassCode = static_cast<int>(Rows.AsInteger("MailMess_PassCode"));
      Letter->EMail =
          ChooseMailAddress(Rows.AsString("PersonAuth_XEmail"), Rows.AsString("Person_EMail"));
      Letter->Person_FullName = Rows.AsString("Person_FullName");
      Letter->Person_Gender = Rows.AsString("Person_Gender");
      Letter->PersonAuth_Code = Rows.AsString("PersonAuth_Code");
      Letter->Test_Id = Rows.AsString("Test_Id");
      Letter->Plan_Id = Rows.AsString("Plan_Id");
      Letter->MailMess_DateTime = Rows.AsString("MailMess_DateTime");
      Letter->MailMess_SubId = static_cast<int>(Rows.AsInteger("MailMess_SubId"));
      Letter->Person_Id = Rows.AsString("Person_Id");
      List.push_back(std::move(Letter));
    }
  } catch (...) {
    // What was read so far is kept.
  }
}

// The message row is found by its date-time and sub-id; the stored date-time string is bound as a
// DateTime when it parses, else as the raw string. A failed write sets MarkFailed_, which ends the
// send loop after this letter and skips the pause.
void TQuizaMailSendForm::MarkLetter(const QuizaMailMessageHeaderType& Letter, int Code) {
  if (QuizaMailDataModule == nullptr || QuizaMainDataModule == nullptr)
    return;
  try {
    platform::db::Query& Q = QuizaMailDataModule->MailToSendQuery;
    Q.SetConnection(&QuizaMainDataModule->MainConnection);
    Q.SetSQL(
        "update QZ_MailMess set MailMess_PassCode=?,MailMess_PassDateTime=? where "
        "MailMess_DateTime = ? and MailMess_SubId = ?");
    platform::db::Value Key = Letter.MailMess_DateTime;
    if (auto Stamp = platform::db::DateTime::Parse(Letter.MailMess_DateTime))
      Key = *Stamp;
    Q.SetParams({Code, platform::db::DateTime::Now(), Key, Letter.MailMess_SubId});
    // A gap of at least kMarkPause since the last mark means the lock was already free long
    // enough, so a new row of marks starts here. The first mark always starts a row, because
    // LastMarkEnded_ begins at the clock's epoch.
    if (std::chrono::steady_clock::now() - LastMarkEnded_ >= kMarkPause)
      MarksBegan_ = std::chrono::steady_clock::now();
    ExecuteByKey(Q);
  } catch (const std::exception& E) {
    // A lost mark would send the letter again next time: say so.
    MarkFailed_ = true;
    Log(FormatOne("Ошибка записи результата отправки сообщения для %s", RecipientText(Letter)) +
        ": " + E.what());
    SetProcessLabel("Ошибка записи результата отправки в базу данных", "red", true);
  }
  // The pause comes once the mark is stored: a letter that went and is not yet marked would go
  // again if the back office were killed meanwhile.
  if (!MarkFailed_ && std::chrono::steady_clock::now() - MarksBegan_ >= kMarksInARow) {
    std::this_thread::sleep_for(kMarkPause);
    MarksBegan_ = std::chrono::steady_clock::now();
  }
  LastMarkEnded_ = std::chrono::steady_clock::now();
}

// An empty address or a model without a subject returns false with nothing sent and nothing
// marked, so the letter stays waiting for a later run. A send error is marked MailMessPassFailed
// and logged without the exception's text. The loop ignores the return value.
bool TQuizaMailSendForm::SendLetter(const QuizaMailMessageHeaderType& Letter) {
  bool Ok = !Letter.EMail.empty();
  QuizaMailLetterText Message;
  std::string Recipient;
  if (Ok) {
    Message.SenderName = "ZolvTest";
    Message.SenderAddress = SetupHeader.MailAddr;
    Recipient = RecipientText(Letter);
    Message.RecipientName = Letter.Person_FullName;
    Message.RecipientAddress = Letter.EMail;
    ShowSendingTo(Recipient);
  }
  if (Ok)
    Ok = MakeMailSubject(Letter.MailMess_Model, Message.Subject);
  if (!Ok)
    return false;
  // Built from the current settings for each letter; the body's links start with this base.
  const std::string Base =
      MakeMailBaseAddress(GetWebServerAddr(SetupHeader), SetupHeader.WebServerPort);
  Message.Body = MakeMailLetterBody(Letter, Base);
  try {
    SMTPSender.Send(Message.SenderAddress, Message.RecipientAddress, BuildMailMessageText(Message));
  } catch (const std::exception&) {
    Log(FormatOne("Ошибка отправки сообщения для %s", Recipient));
    SetProcessLabel("Ошибка отправки", "red", true);
    MarkLetter(Letter, MailMessPassFailed);
    return false;
  }
  Log(FormatOne("Отправлено успешно сообщение для %s", Recipient));
  MarkLetter(Letter, MailMessPassSent);
  return true;
}

// Needs a sender address containing "@"; a login is used only when a password is set. It connects
// once, reports the kind of failure, then sends until one of the loop's conditions ends the run.
// It returns whether the connection was made, not whether the letters went.
bool TQuizaMailSendForm::ConnectAndSendAll(QuizaMailMessageHeaderArrayClass& List) {
  bool Ok = true;
  MarkFailed_ = false;
  const std::string MailAddr = GetMailAddr(SetupHeader);
  const std::string Host = GetMailSMTPServerAddr(SetupHeader);
  if (MailAddr.empty() || MailAddr.find('@') == std::string::npos) {
    Log("Ошибка : Невыполнена настройка почтового адреса рассылки");
    Ok = false;
  } else {
    SMTPSender.Host = Host;
    SMTPSender.Port = SetupHeader.GetMailSMTPServerPort();
    SMTPSender.UseLogin = !SetupHeader.MailSMTPPassword.empty();
    SMTPSender.UserName = SMTPSender.UseLogin ? MailSMTPLoginName(SetupHeader) : std::string();
    SMTPSender.Password = SMTPSender.UseLogin ? SetupHeader.MailSMTPPassword : std::string();
  }
  if (Ok) {
    // Connect is the default kind, so a non-SMTP exception, or a Connect that returns without
    // connecting, is reported as a server that does not answer.
    TQuizaSMTPFailure Failure = TQuizaSMTPFailure::Connect;
    try {
      SMTPSender.Connect(kConnectTimeoutMs);
    } catch (const TQuizaSMTPError& E) {
      Failure = E.Kind;
    } catch (const std::exception&) {
    }
    // Success is judged by the sender's state, not by whether an exception came.
    Ok = SMTPSender.Connected();
    if (Ok) {
      Log(FormatOne("Соединения c почтовым севером '%s' успешно", Host));
    } else if (Failure == TQuizaSMTPFailure::LoginRefused) {
      SetProcessLabel("Ошибка отправки (почтовый сервер отклонил имя пользователя или пароль)",
                      "red", true);
      // Only the user name goes into the log; the password never does.
      Log(FormatOne("Ошибка авторизации на почтовом сервере '%s'", Host) + " (" +
          SMTPSender.UserName + ")");
    } else if (Failure == TQuizaSMTPFailure::TLSRequired) {
      SetProcessLabel("Ошибка отправки (почтовый сервер не поддерживает защищенное соединение)",
                      "red", true);
      Log(
          FormatOne("Почтовый сервер '%s' не предлагает защищенное соединение (STARTTLS): "
                    "пароль не может быть передан открытым текстом",
                    Host));
    } else {
      SetProcessLabel("Ошибка отправки (неотвечает почтовый сервер)", "red", true);
      Log(FormatOne("Ошибка соединения c почтовым севером '%s'", Host));
    }
  }
  // Lets the label and log changes above be painted before the loop or the return.
  ProcessPendingEvents();
  if (Ok) {
    // A signal (logout) stops the run as "Остановить" does, also one that came while the last
    // letter was sent and that the event loop has not handled yet.
    while (SendButtonAction_ == CancelSendAction && NextLetter_ < List.size() && !MarkFailed_ &&
           !platform::TerminationSignalCame()) {
      // Every letter handled, sent, failed or skipped, moves the progress bar and lowers
      // LettersLeft, so the count reaches zero even when some letters stay waiting.
      SendLetter(*List[NextLetter_]);
      ++NextLetter_;
      ProcessPendingEvents();
      SendProcessProgressBar->setValue(SendProcessProgressBar->value() + 1);
      --LettersLeft;
      UpdateCountLabel();
    }
  }
  ProcessPendingEvents();
  // Disconnect ends the session with QUIT; it is skipped when the connection never opened.
  if (SMTPSender.Connected())
    SMTPSender.Disconnect();
  return Ok;
}

// CancelSendAction is set first because it is the loop's run condition. Afterwards, a count of
// zero offers Exit. Otherwise the button offers Send again, and a new run resumes at NextLetter_.
// The green label is withheld after a failed mark, so that the red error stays visible.
void TQuizaMailSendForm::BeginSendActionExecute() {
  SetSendButtonAction(CancelSendAction);
  ConnectAndSendAll(Letters);
  if (LettersLeft <= 0) {
    if (!MarkFailed_)
      SetProcessLabel("Нет сообщений к отправке", "green", true);
    SetSendButtonAction(ExitSendAction);
  } else {
    SetSendButtonAction(BeginSendAction);
  }
}

// Only changes the state; the loop sees it at its next check, so the letter in progress is still
// sent and marked.
void TQuizaMailSendForm::CancelSendActionExecute() {
  Log("Прервано пользователем");
  SetSendButtonAction(BeginSendAction);
  SetProcessLabel("Прервано пользователем", "black", true);
}

// Calls the base reject directly, bypassing the override's check for a running send.
void TQuizaMailSendForm::ExitSendActionExecute() {
  QDialog::reject();
}

// The info button then offers to hide the log again.
void TQuizaMailSendForm::FullInfoActionExecute() {
  ShowLogPanel();
  SetSendInfoButtonAction(ShortInfoAction);
}

void TQuizaMailSendForm::ShortInfoActionExecute() {
  HideLogPanel();
  SetSendInfoButtonAction(FullInfoAction);
}

// The dialog lives on the stack, so after exec returns its destructor disconnects and frees the
// letters.
void ShowMailSendForm() {
  QWidget* Owner = QApplication::activeWindow();
  TQuizaMailSendForm Form(Owner);
  Form.exec();
}
