/*
 * Runs the control window: a status or reload click reads the password, address and port from the
 * settings, builds the shown URL and starts one QuizaServerAdminRequest with the kept cookie.
 * Success, failure and cancel all pass through FinishAdminRequest, which enables the buttons again
 * and hides Stop; then the URL is cleared and the request is freed. The password goes out as a
 * windows-1251 form body, and the answer comes back through the same code page and is shown with
 * CRLF line breaks.
 */
#include "backoffice/webserver/QuizaWebServerAdminFormUnit.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstdint>
#include <exception>

#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/webserver/QuizaServerAdminCookie.h"
#include "core/QuizaSetupHeader.h"
#include "platform/base/Messages.h"
#include "platform/text/TextConvert.h"

// Cleared here when the window it points to closes or is destroyed.
TQuizaWebServerAdminForm* QuizaWebServerAdminForm = nullptr;

const char* const QuizaNoWebAdminPasswordText = "Не указан пароль сервера в настройках";

namespace {

constexpr const char* RequestErrorText = "Ошибка запроса";
constexpr const char* NoErrorObjectText = "(ошибка операции)";

// Blanks and control characters off both ends, as the settings dialog trims.
std::string Trimmed(const std::string& Text) {
  std::size_t Begin = 0;
  std::size_t End = Text.size();
  // Only bytes up to the blank are cut, so bytes above 127 (UTF-8 letters) stay: "  abc \n" gives
  // "abc".
  while (Begin < End && static_cast<unsigned char>(Text[Begin]) <= ' ')
    ++Begin;
  while (End > Begin && static_cast<unsigned char>(Text[End - 1]) <= ' ')
    --End;
  return Text.substr(Begin, End - Begin);
}

// The answer's line breaks as carriage return and line feed.
std::string ToCrLf(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size() + Text.size() / 16);
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    // CRLF, a lone CR and a lone LF each become one CRLF: "a\rb\nc\r\nd" gives "a\r\nb\r\nc\r\nd".
    if (C == '\r') {
      Out += "\r\n";
      if (I + 1 < Text.size() && Text[I + 1] == '\n')
        ++I;
    } else if (C == '\n') {
      Out += "\r\n";
    } else {
      Out += C;
    }
  }
  return Out;
}

}  // namespace

std::string MakeServerAdminRequestBody(const std::string& Password) {
  // The server reads form values in windows-1251, so the bytes sent are that code page's.
  const std::string Bytes = platform::Utf8ToCp1251(Password, platform::Unmappable::Question);
  static const char Hex[] = "0123456789abcdef";
  std::string Body = "AdminPassword=";
  for (unsigned char C : Bytes) {
    // Only ASCII letters and digits stay as they are; "a b%" gives "AdminPassword=a+b%25", and a
    // byte 0xE9 gives "%e9".
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9')) {
      Body += static_cast<char>(C);
    } else if (C == ' ') {
      Body += '+';
    } else {
      Body += '%';
      // C is unsigned, so the high and the low half each index 0 to 15 of Hex.
      Body += Hex[C >> 4];
      Body += Hex[C & 0x0F];
    }
  }
  return Body;
}

std::string MakeServerAdminServerPart(const std::string& Addr, int Port) {
  std::string Part = "http://" + Addr;
  const auto Port16 = static_cast<std::uint16_t>(Port);
  if (Port16 != 80)
    Part += ":" + std::to_string(Port16);
  return Part;
}

TQuizaWebServerAdminForm::TQuizaWebServerAdminForm(QWidget* Owner) : QWidget(Owner) {
  // Closing frees the window, and its destructor frees ServerReq, which abandons a request still
  // under way.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Администрирование сервера");
  resize(520, 360);

  auto* Layout = new QVBoxLayout(this);
  auto* TopPanel = new QWidget(this);
  TopPanel->setMinimumWidth(443);
  auto* TopLayout = new QHBoxLayout(TopPanel);
  ServerRestartButton = new QPushButton("Перезапуск", TopPanel);
  ServerStatusButton = new QPushButton("Статус", TopPanel);
  ServerAdminErrorLabel = new QLabel(TopPanel);
  ServerAdminErrorLabel->setStyleSheet("color: red;");
  RequestCancelButton = new QPushButton("Стоп", TopPanel);
  TopLayout->addWidget(ServerRestartButton);
  TopLayout->addWidget(ServerStatusButton);
  TopLayout->addWidget(ServerAdminErrorLabel, 1);
  TopLayout->addWidget(RequestCancelButton);
  Layout->addWidget(TopPanel);

  auto* LogGroup = new QGroupBox(" Журнал операции ", this);
  auto* LogLayout = new QVBoxLayout(LogGroup);
  LogMemo = new QPlainTextEdit(LogGroup);
  LogMemo->setReadOnly(true);
  LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LogLayout->addWidget(LogMemo);
  Layout->addWidget(LogGroup, 1);

  MainStatusBar = new QStatusBar(this);
  MainStatusBar->setSizeGripEnabled(false);
  Layout->addWidget(MainStatusBar);

  connect(ServerStatusButton, &QPushButton::clicked, this,
          [this] { SendServerAdminRequest("/Admin_status.txt"); });
  connect(ServerRestartButton, &QPushButton::clicked, this,
          [this] { SendServerAdminRequest("/Admin_reload.txt"); });
  connect(RequestCancelButton, &QPushButton::clicked, this,
          [this] { CancelServerAdminRequest("Запрос отменен"); });

  RequestCancelButton->setVisible(false);
  ServerStatusButton->setEnabled(true);
  ServerRestartButton->setEnabled(true);
  // Only a message here; each send checks the password again.
  if (GetWebAdminPassword(SetupHeader).empty()) {
    MainStatusBar->showMessage(QuizaNoWebAdminPasswordText);
    ServerAdminErrorLabel->setText(QuizaNoWebAdminPasswordText);
  } else {
    MainStatusBar->showMessage("...");
    ServerAdminErrorLabel->clear();
  }
}

TQuizaWebServerAdminForm::~TQuizaWebServerAdminForm() {
  // Another window may hold the pointer; only this one's own entry is cleared.
  if (QuizaWebServerAdminForm == this)
    QuizaWebServerAdminForm = nullptr;
}

void TQuizaWebServerAdminForm::closeEvent(QCloseEvent* Event) {
  if (QuizaWebServerAdminForm == this)
    QuizaWebServerAdminForm = nullptr;
  QWidget::closeEvent(Event);
}

void TQuizaWebServerAdminForm::ShowAdminStatus(const std::string& Text) {
  const std::string Shown = Trimmed(AdminRequestUrl).empty() ? Text : AdminRequestUrl + " " + Text;
  MainStatusBar->showMessage(QString::fromStdString(Shown));
}

void TQuizaWebServerAdminForm::FinishAdminRequest(const std::string& Text) {
  ServerStatusButton->setEnabled(true);
  ServerRestartButton->setEnabled(true);
  RequestCancelButton->setVisible(false);
  ShowAdminStatus(Text);
}

void TQuizaWebServerAdminForm::SendServerAdminRequest(const std::string& Path) {
  const std::string Password = GetWebAdminPassword(SetupHeader);
  // With no password nothing is sent: the log is cleared and a warning box is shown.
  if (Password.empty()) {
    LogMemo->clear();
    MainStatusBar->showMessage(QuizaNoWebAdminPasswordText);
    ServerAdminErrorLabel->setText(QuizaNoWebAdminPasswordText);
    platform::ShowMessage(ApplicationTitle(), QuizaNoWebAdminPasswordText,
                          platform::MessageKind::Warning);
    return;
  }
  const std::string Addr = GetWebServerAddr(SetupHeader);
  const int Port = SetupHeader.GetWebServerPort();
  AdminRequestUrl = MakeServerAdminServerPart(Addr, Port) + Path;
  ServerAdminErrorLabel->clear();
  ServerStatusButton->setEnabled(false);
  ServerRestartButton->setEnabled(false);
  RequestCancelButton->setVisible(true);
  LogMemo->clear();
  ShowAdminStatus("Соединение с сервером");

  try {
    // Replacing the pointer destroys any earlier request, which then ends without events.
    ServerReq = std::make_unique<QuizaServerAdminRequest>();
    ServerReq->OnStatus = [this](const std::string& Text) { ShowAdminStatus(Text); };
    // Any answer of the server is its answer, refusals included; only a request that got no
    // HTTP answer at all failed.
    ServerReq->OnSuccess = [this](const std::string& Body) { ServerReqSuccess(Body); };
    ServerReq->OnFailure = [this] { ServerReqFailure(); };
    // The server's administration cookie of an earlier right password lets this request be
    // checked at once while others send wrong passwords.
    ServerReq->OnSetCookie = [Addr, Port](const std::string& SetCookie) {
      QuizaServerAdminCookieStore::Save(Addr, Port, SetCookie);
    };
    // An empty Load result sends no Cookie field.
    ServerReq->Post(Addr, static_cast<std::uint16_t>(Port), Path,
                    MakeServerAdminRequestBody(Password),
                    QuizaServerAdminCookieStore::Load(Addr, Port));
  } catch (const std::exception& Error) {
    // A throw while creating or posting re-enables the buttons and shows the error both in the
    // status and on the label.
    FinishAdminRequest(std::string(RequestErrorText) + " / " + Error.what());
    ServerAdminErrorLabel->setText(RequestErrorText);
  } catch (...) {
    FinishAdminRequest(std::string(RequestErrorText) + " / " + NoErrorObjectText);
    ServerAdminErrorLabel->setText(RequestErrorText);
  }
}

void TQuizaWebServerAdminForm::ServerReqSuccess(const std::string& Body) {
  // Finishing before clearing the URL makes the final status carry it.
  FinishAdminRequest("Запрос обработан");
  ServerAdminErrorLabel->clear();
  AdminRequestUrl.clear();
  // The server answers in windows-1251.
  const std::string Text = platform::Cp1251ToUtf8(Body);
  // The body is converted to UTF-8 first, then its line breaks are set for the editor.
  LogMemo->setPlainText(QString::fromStdString(ToCrLf(Text)));
  // Runs inside the request's own OnSuccess, which Finish copied before calling, so freeing the
  // request is the last step.
  ServerReq.reset();
}

void TQuizaWebServerAdminForm::ServerReqFailure() {
  FinishAdminRequest(RequestErrorText);
  ServerAdminErrorLabel->setText(RequestErrorText);
  AdminRequestUrl.clear();
  // Runs inside OnFailure, which was copied before the call, so the request may be freed here.
  ServerReq.reset();
}

void TQuizaWebServerAdminForm::CancelServerAdminRequest(const std::string& Text) {
  // The status is shown first; resetting then destroys the request, whose destructor aborts the
  // socket with no further event, so no success or failure follows.
  FinishAdminRequest(Text);
  try {
    ServerReq.reset();
  } catch (const std::exception& Error) {
    FinishAdminRequest(Text + " / " + Error.what());
    ServerAdminErrorLabel->setText(QString::fromStdString(Text));
  } catch (...) {
    FinishAdminRequest(Text + " / " + NoErrorObjectText);
    ServerAdminErrorLabel->setText(QString::fromStdString(Text));
  }
  // Cleared last, after every message of the cancel has shown the URL.
  AdminRequestUrl.clear();
}
