/*
 * A settings dialog with five tab pages that edits a QuizaSetupHeaderClass record. SetupToForm
 * fills the edits, checks each "standard", "automatic" or "no password" box exactly when its
 * stored value is empty, and then runs the handlers so that enabled states and shown defaults
 * match the boxes. FormToSetup reads the edits back trimmed, storing an empty value under every
 * checked box and a port as its canonical number. The overridden accept refuses a bad port or an
 * admin password that windows-1251 cannot hold before the dialog closes. The helpers above trim
 * text, find characters outside windows-1251 and build the pages.
 */
#include "core/ui/QuizaSetupFormUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "lib/NovixFileUtils.h"
#include "lib/widgets/QuizaLimitedEdit.h"
#include "platform/base/Messages.h"
#include "platform/text/TextConvert.h"

namespace {

// Blanks and control characters off both ends, as the record's other editors trim.
std::string TrimText(const std::string& Text) {
  // Every byte of value 32 or less counts as blank, so tabs, line feeds and other control bytes go
  // too, while every byte of a multi-byte UTF-8 character is above 127 and stays: " ab\t" gives
  // "ab".
  std::size_t First = 0;
  std::size_t Last = Text.size();
  while (First < Last && static_cast<unsigned char>(Text[First]) <= ' ') {
    ++First;
  }
  // Last > First stops this loop at the first one, so an all-blank text ends with First == Last
  // and gives an empty string.
  while (Last > First && static_cast<unsigned char>(Text[Last - 1]) <= ' ') {
    --Last;
  }
  return Text.substr(First, Last - First);
}

// The edit's text is taken as UTF-8 and then trimmed; every value that is saved or checked is read
// through here.
std::string TrimmedText(const QLineEdit* Edit) {
  return TrimText(Edit->text().toStdString());
}

// The characters of a UTF-8 text that windows-1251 has no place for, each once, in order.
std::string CharactersOutsideCp1251(const std::string& Text) {
  std::string Found;
  std::size_t Position = 0;
  while (Position < Text.size()) {
    const unsigned char Lead = static_cast<unsigned char>(Text[Position]);
    // The lead byte alone decides the length: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, else four, so a Cyrillic letter with lead byte 0xD0 is taken as two bytes.
    const std::size_t Length = Lead < 0x80 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4;
    const std::string Character = Text.substr(Position, Length);
    Position += Length;
    // A character counts as outside when converting it with Unmappable::Question gives "?". A real
    // "?" is passed over first because it converts to "?" as well, and Found.find keeps each
    // character once, so "中中a" gives "中".
    if (Character != "?" &&
        platform::Utf8ToCp1251(Character, platform::Unmappable::Question) == "?" &&
        Found.find(Character) == std::string::npos) {
      Found += Character;
    }
  }
  return Found;
}

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

// The limit an edit puts on typing, in characters: a value the program puts in (one loaded from
// the settings file) may be longer and comes back whole.
void LimitTyping(QLineEdit* Edit, int Limit) {
  // The created object is not kept here; it is handed the edit when it is constructed and is not
  // referred to again.
  new TQuizaEditLimit(Limit, Edit);
}

// Puts a value into an edit whole, whether the edit has a limit or not.
void SetWholeText(QLineEdit* Edit, const QString& Text) {
  TQuizaEditLimit::ShowWhole(Edit, Text);
}

// Word wrap lets the long help texts, some with their own line breaks, fit the page width, and
// top-left alignment keeps them under the fields they explain.
QLabel* InfoLabel(const QString& Text, QWidget* Parent) {
  auto* Label = new QLabel(Text, Parent);
  Label->setWordWrap(true);
  Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return Label;
}

// The label's text takes the palette's selection colour, which sets the two warning labels apart
// from plain ones.
void Highlight(QLabel* Label) {
  QPalette Palette = Label->palette();
  Palette.setColor(QPalette::WindowText, Palette.color(QPalette::Highlight));
  Label->setPalette(Palette);
}

// A page holding one group box that fills it; returns the group box's grid.
QGridLayout* AddPage(QTabWidget* Pages, QWidget*& Page, const QString& Caption,
                     const QString& GroupCaption) {
  // Page is an out parameter: the caller's sheet member is set here, and the constructor parents
  // each page's widgets to it. Each page becomes the next tab, so the tab order is the order of
  // the AddPage calls.
  Page = new QWidget(Pages);
  auto* PageLayout = new QVBoxLayout(Page);
  auto* Group = new QGroupBox(GroupCaption, Page);
  PageLayout->addWidget(Group);
  Pages->addTab(Page, Caption);
  return new QGridLayout(Group);
}

}  // namespace

// Maps 0–61 onto digits, then capital letters, then small letters: 5 gives '5', 10 gives 'A', 35
// gives 'Z', 36 gives 'a' and 61 gives 'z'. Any other value gives '.';
// WebAdminPasswordMakeButtonClick passes only Value % 62, so it never reaches that case.
char RandomPasswordChar(int n) {
  if (n >= 0 && n <= 9) {
    return static_cast<char>('0' + n);
  }
  if (n >= 10 && n <= 35) {
    return static_cast<char>('A' + n - 10);
  }
  if (n >= 36 && n <= 61) {
    return static_cast<char>('a' + n - 36);
  }
  return '.';
}

// Builds the five pages and the button row, then connects the handlers. The states set here (port
// boxes checked, automatic and no-password boxes checked, their edits disabled) hold only until
// SetupToForm sets the boxes from a record.
TQuizaSetupForm::TQuizaSetupForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("Настройка");
  auto* MainLayout = new QVBoxLayout(this);

  SetupPageControl = new QTabWidget(this);
  SetupPageControl->setUsesScrollButtons(false);
  MainLayout->addWidget(SetupPageControl, 1);

  // Общие
  QGridLayout* Grid =
      AddPage(SetupPageControl, CommonTabSheet, "Общие", " Настройка общих параметров ");
  OrgNameLabel = new QLabel("Наименование предприятия ", CommonTabSheet);
  OrgNameEdit = new QLineEdit(CommonTabSheet);
  // The limit covers typing only; a longer name loaded from the settings still comes in whole
  // through SetWholeText.
  LimitTyping(OrgNameEdit, 100);
  OrgNameLabel->setBuddy(OrgNameEdit);
  OrgDescInfoLabel = InfoLabel(
      "Наименование вашей организации будет использовано для печати выходных форм, в заголовке "
      "Web страниц и в рассылаемых уведомлениях.",
      CommonTabSheet);
  Grid->addWidget(OrgNameLabel, 0, 0);
  Grid->addWidget(OrgNameEdit, 1, 0);
  Grid->addWidget(OrgDescInfoLabel, 2, 0);
  // The stretch row below the last widget takes the spare height, which keeps the fields at the
  // top of the page.
  Grid->setRowStretch(3, 1);

  // База тестов
  Grid = AddPage(SetupPageControl, TestBaseSheet, "База тестов",
                 " База тестов (каталог с файлами описаний тестов) ");
  TestBasePathLabel = new QLabel("Каталог базы тестов", TestBaseSheet);
  TestBasePathEdit = new QLineEdit(TestBaseSheet);
  // The path edit and its button both start disabled; the path is still loaded and saved through
  // SetupToForm and FormToSetup.
  TestBasePathEdit->setEnabled(false);
  TestBasePathLabel->setBuddy(TestBasePathEdit);
  TestBasePathSelectButton = new QPushButton("...", TestBaseSheet);
  TestBasePathSelectButton->setEnabled(false);
  TestBasePathSelectButton->setAutoDefault(false);
  TestBaseDescInfoLabel = InfoLabel(
      "Если в вашей организации система развернута на нескольких машинах\n"
      "(например, АРМ анализа и управления на одной машине, а Web сервер на другой машине)\n"
      "вы можете настроить общий сетевой каталог для хранения описаний тестов (для того чтобы "
      "использовать общее и единое хранилище описаний тестов).\n"
      "\n"
      "Примечание:\n"
      "Доступ к указанному хранилищу рекомендуется предоставить только для тех машин, на которых "
      "работают компоненты системы (АРМ анализа и управления и Web сервер).\n"
      "Для прохождения тестов сотрудниками им такой доступ НЕ НУЖЕН.\n"
      "Более того, рекомендуется запретить доступ сотрудников к этому каталогу для "
      "предотвращения ознакомления сотрудников с ответами на тестовые вопросы.",
      TestBaseSheet);
  TestBasePathLockWarnLabel = new QLabel(
      "Редактирование заблокировано из-за того что тесты используются\n"
      "(например открыты окна конструторов тестов в режиме редактирования)",
      TestBaseSheet);
  TestBasePathLockWarnLabel->setAlignment(Qt::AlignCenter);
  Highlight(TestBasePathLockWarnLabel);
  Grid->addWidget(TestBasePathLabel, 0, 0, 1, 2);
  Grid->addWidget(TestBasePathEdit, 1, 0);
  Grid->addWidget(TestBasePathSelectButton, 1, 1);
  Grid->addWidget(TestBaseDescInfoLabel, 2, 0, 1, 2);
  Grid->addWidget(TestBasePathLockWarnLabel, 3, 0, 1, 2);
  Grid->setRowStretch(4, 1);

  // Сервер
  Grid = AddPage(SetupPageControl, WebServerTabSheet, "Сервер", " Настройка параметров сервера ");
  WebServerAddrLabel =
      new QLabel("Адрес web сервера (для доступа из корпоративной сети)", WebServerTabSheet);
  WebServerAddrEdit = new QLineEdit(WebServerTabSheet);
  LimitTyping(WebServerAddrEdit, 200);
  WebServerAddrLabel->setBuddy(WebServerAddrEdit);
  WebServerPortDefCheckBox = new QCheckBox("Стандартный порт", WebServerTabSheet);
  WebServerPortDefCheckBox->setChecked(true);
  WebServerPortLabel = new QLabel("Порт HTTP сервера", WebServerTabSheet);
  WebServerPortEdit = new QLineEdit(WebServerTabSheet);
  // Five characters is the length of the largest port, 65535; accept still judges the value
  // itself.
  LimitTyping(WebServerPortEdit, 5);
  // The edit starts disabled under the checked "standard port" box; SetupToForm then sets both
  // from the record.
  WebServerPortEdit->setEnabled(false);
  WebServerPortLabel->setBuddy(WebServerPortEdit);
  WebServerInfoSignLabel = InfoLabel(
      "В качестве имени сервера укажите адрес компьютера, на котором работает сервер системы, в "
      "том виде, в котором он будет доступен вашим сотрудникам.\n"
      "Обычно это адрес компьютера в корпоративной сети (intranet) в виде DNS имени; такой адрес "
      "назначает администратор вашей сети.\n"
      "Если адрес не будет указан, будет использован адрес в виде: \n"
      "http://[IP адрес компьютера с которого отправляется почта]\n"
      "Если порт не будет указан, будет использован порт по умолчанию: 80 (http)\n"
      "\n"
      "Настройки на данной закладке обязательны для:\n"
      "1).Машин, которые будет отправлять почту сотрудникам с email уведомлениями\n"
      "2).Web сервера системы тестирования (как минимум указание номера порта, если он "
      "отличается от порта по умолчанию)",
      WebServerTabSheet);
  Grid->addWidget(WebServerAddrLabel, 0, 0);
  Grid->addWidget(WebServerPortDefCheckBox, 0, 1);
  Grid->addWidget(WebServerAddrEdit, 1, 0);
  Grid->addWidget(WebServerPortLabel, 2, 1);
  Grid->addWidget(WebServerPortEdit, 3, 1);
  Grid->addWidget(WebServerInfoSignLabel, 4, 0, 1, 2);
  // Column 0 takes the spare width, so the address edit grows while the port column keeps its
  // natural width.
  Grid->setColumnStretch(0, 1);
  Grid->setRowStretch(5, 1);

  // Email
  Grid = AddPage(SetupPageControl, MailTabSheet, "Email",
                 " Настройки системы отправки уведомлений сотрудникам по электронной почте ");
  MailAddrLabel =
      new QLabel("Email адрес, с которого программа будет рассылать почту", MailTabSheet);
  MailAddrEdit = new QLineEdit(MailTabSheet);
  MailAddrLabel->setBuddy(MailAddrEdit);
  MailSMTPUserNameAutoCheckBox =
      new QCheckBox("Автоматически определить имя пользователя из адреса email", MailTabSheet);
  MailSMTPUserNameAutoCheckBox->setChecked(true);
  MailSMTPUserNameLabel = new QLabel("Имя пользователя на сервере системы", MailTabSheet);
  MailSMTPUserNameEdit = new QLineEdit(MailTabSheet);
  MailSMTPUserNameEdit->setEnabled(false);
  MailSMTPUserNameLabel->setBuddy(MailSMTPUserNameEdit);
  MailSMTPPasswordLabel = new QLabel("Пароль", MailTabSheet);
  MailSMTPPasswordEdit = new QLineEdit(MailTabSheet);
  // A stored secret is not shown on the screen.
  MailSMTPPasswordEdit->setEchoMode(QLineEdit::Password);
  // Disabled under the checked "no password" box; MailSMTPPasswordNoneCheckBoxClick enables it
  // when the box is unchecked.
  MailSMTPPasswordEdit->setEnabled(false);
  MailSMTPPasswordLabel->setBuddy(MailSMTPPasswordEdit);
  MailSMTPPasswordNoneCheckBox = new QCheckBox("SMTP без пароля", MailTabSheet);
  MailSMTPPasswordNoneCheckBox->setChecked(true);
  MailSMTPServerAddrAutoCheckBox =
      new QCheckBox("Автоматически выделить адрес сервера из адреса email", MailTabSheet);
  MailSMTPServerAddrAutoCheckBox->setChecked(true);
  MailSMTPServerAddrLabel =
      new QLabel("Адрес email сервера для отправки почты (SMTP сервер)", MailTabSheet);
  MailSMTPServerAddrEdit = new QLineEdit(MailTabSheet);
  MailSMTPServerAddrEdit->setEnabled(false);
  MailSMTPServerAddrLabel->setBuddy(MailSMTPServerAddrEdit);
  MailSMTPServerPortDefCheckBox = new QCheckBox("Стандартный порт", MailTabSheet);
  MailSMTPServerPortDefCheckBox->setChecked(true);
  MailSMTPServerPortLabel = new QLabel("Порт SMTP", MailTabSheet);
  MailSMTPServerPortEdit = new QLineEdit(MailTabSheet);
  LimitTyping(MailSMTPServerPortEdit, 5);
  MailSMTPServerPortEdit->setEnabled(false);
  MailSMTPServerPortLabel->setBuddy(MailSMTPServerPortEdit);
  MailDescSignLabel = InfoLabel(
      "Настройки на данной закладке обязательны для машины, которая будет отправлять "
      "уведомления пользователям",
      MailTabSheet);
  Grid->addWidget(MailAddrLabel, 0, 0, 1, 2);
  Grid->addWidget(MailAddrEdit, 1, 0, 1, 2);
  Grid->addWidget(MailSMTPUserNameAutoCheckBox, 2, 0, 1, 2);
  Grid->addWidget(MailSMTPUserNameLabel, 3, 0);
  Grid->addWidget(MailSMTPPasswordLabel, 3, 1);
  Grid->addWidget(MailSMTPUserNameEdit, 4, 0);
  Grid->addWidget(MailSMTPPasswordEdit, 4, 1);
  Grid->addWidget(MailSMTPPasswordNoneCheckBox, 5, 1);
  Grid->addWidget(MailSMTPServerAddrAutoCheckBox, 6, 0);
  Grid->addWidget(MailSMTPServerPortDefCheckBox, 6, 1);
  Grid->addWidget(MailSMTPServerAddrLabel, 7, 0);
  Grid->addWidget(MailSMTPServerPortLabel, 7, 1);
  Grid->addWidget(MailSMTPServerAddrEdit, 8, 0);
  Grid->addWidget(MailSMTPServerPortEdit, 8, 1);
  Grid->addWidget(MailDescSignLabel, 9, 0, 1, 2);
  Grid->setColumnStretch(0, 1);
  Grid->setRowStretch(10, 1);

  // Управление сервером
  Grid = AddPage(SetupPageControl, WebAdminTabSheet, "Управление сервером",
                 " Настройки для удаленного администрирования сервера ");
  WebAdminPasswordLabel = new QLabel("Пароль для удаленного управления сервером", WebAdminTabSheet);
  WebAdminPasswordEdit = new QLineEdit(WebAdminTabSheet);
  // The random password button reads this limit back through maxLength, and 32 makes it produce 10
  // characters.
  LimitTyping(WebAdminPasswordEdit, 32);
  WebAdminPasswordEdit->setEchoMode(QLineEdit::Password);
  WebAdminPasswordLabel->setBuddy(WebAdminPasswordEdit);
  WebAdminPasswordMakeButton = new QPushButton("Случайный пароль", WebAdminTabSheet);
  WebAdminPasswordMakeButton->setAutoDefault(false);
  WebAdminPasswordSignLabel =
      new QLabel("Если пароль не указан, удаленное управление отключено", WebAdminTabSheet);
  Highlight(WebAdminPasswordSignLabel);
  WebAdminDescInfoLabel = InfoLabel(
      "Настройка удаленного управления сервером\n"
      "\n"
      "Удаленное управление сервером включает в себя возможность запрашивать статус сервера и "
      "перезапускать сервер. Удаленное управление не включает в себя функций влияющих на данные "
      "на сервере\n"
      "Пароль на данной закладке должен совпадать с паролем на сервере.\n"
      "\n"
      "Настройка обязательна для сервера и машины с которой разрешено управление.",
      WebAdminTabSheet);
  Grid->addWidget(WebAdminPasswordLabel, 0, 0, 1, 2);
  Grid->addWidget(WebAdminPasswordEdit, 1, 0);
  Grid->addWidget(WebAdminPasswordMakeButton, 1, 1);
  Grid->addWidget(WebAdminPasswordSignLabel, 2, 0, 1, 2);
  Grid->addWidget(WebAdminDescInfoLabel, 3, 0, 1, 2);
  Grid->setColumnStretch(0, 1);
  Grid->setRowStretch(4, 1);

  // Bottom panel
  SetupBottomPanel = new QWidget(this);
  auto* Bottom = new QHBoxLayout(SetupBottomPanel);
  Bottom->addStretch(1);
  SaveButton = new QPushButton("&Сохранить", SetupBottomPanel);
  CancelButton = new QPushButton("&Отменить", SetupBottomPanel);
  // With auto-default off on every push button and no default button set, Enter in an edit presses
  // no button, so Save is never pressed by accident.
  SaveButton->setAutoDefault(false);
  CancelButton->setAutoDefault(false);
  Bottom->addWidget(SaveButton);
  Bottom->addWidget(CancelButton);
  MainLayout->addWidget(SetupBottomPanel);

  // Save goes through the overridden accept, which checks the ports and the admin password before
  // QDialog::accept closes the dialog; Cancel reaches QDialog::reject directly.
  connect(SaveButton, &QPushButton::clicked, this, [this] { accept(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // Every check box is connected through clicked, which fires on a user's click and not on
  // setChecked, so SetupToForm has to call these handlers itself after it sets the boxes.
  connect(WebServerPortDefCheckBox, &QCheckBox::clicked, this,
          [this] { WebServerPortDefCheckBoxClick(); });
  // textChanged fires on every keystroke and on setText, so the automatic user name and server
  // follow the address as it is typed. editingFinished runs the same update again when the edit
  // loses focus or Enter is pressed.
  connect(MailAddrEdit, &QLineEdit::textChanged, this, [this] { MailAddrEditChange(); });
  connect(MailAddrEdit, &QLineEdit::editingFinished, this, [this] { MailAddrEditExit(); });
  connect(MailSMTPUserNameAutoCheckBox, &QCheckBox::clicked, this,
          [this] { MailSMTPUserNameAutoCheckBoxClick(); });
  connect(MailSMTPPasswordNoneCheckBox, &QCheckBox::clicked, this,
          [this] { MailSMTPPasswordNoneCheckBoxClick(); });
  connect(MailSMTPServerAddrAutoCheckBox, &QCheckBox::clicked, this,
          [this] { MailSMTPServerAddrAutoCheckBoxClick(); });
  connect(MailSMTPServerPortDefCheckBox, &QCheckBox::clicked, this,
          [this] { MailSMTPServerPortDefCheckBoxClick(); });
  connect(WebAdminPasswordMakeButton, &QPushButton::clicked, this,
          [this] { WebAdminPasswordMakeButtonClick(); });

  // The dialog opens on the first page, although the last page built would otherwise be current.
  SetupPageControl->setCurrentWidget(CommonTabSheet);
}

// Edits are filled first and the boxes second, because the handlers below read both. With
// WebServerPort empty the box is checked and the edit is disabled showing "80"; with "8080" the
// box is unchecked and the edit is enabled holding 8080.
void TQuizaSetupForm::SetupToForm(const QuizaSetupHeaderClass& Setup) {
  SetWholeText(OrgNameEdit, Q(Setup.OrgName));
  SetWholeText(TestBasePathEdit, Q(Setup.TestBasePath));
  SetWholeText(WebServerAddrEdit, Q(Setup.WebServerAddr));
  SetWholeText(WebServerPortEdit, Q(Setup.WebServerPort));
  SetWholeText(MailAddrEdit, Q(Setup.MailAddr));
  SetWholeText(MailSMTPUserNameEdit, Q(Setup.MailSMTPUserName));
  SetWholeText(MailSMTPPasswordEdit, Q(Setup.MailSMTPPassword));
  SetWholeText(MailSMTPServerAddrEdit, Q(Setup.MailSMTPServerAddr));
  SetWholeText(MailSMTPServerPortEdit, Q(Setup.MailSMTPServerPort));
  SetWholeText(WebAdminPasswordEdit, Q(Setup.WebAdminPassword));

  WebServerPortDefCheckBox->setChecked(Setup.WebServerPort.empty());
  MailSMTPUserNameAutoCheckBox->setChecked(Setup.MailSMTPUserName.empty());
  MailSMTPPasswordNoneCheckBox->setChecked(Setup.MailSMTPPassword.empty());
  MailSMTPServerAddrAutoCheckBox->setChecked(Setup.MailSMTPServerAddr.empty());
  MailSMTPServerPortDefCheckBox->setChecked(Setup.MailSMTPServerPort.empty());

  // MailAddrEditChange also runs inside the two automatic-box handlers below; repeating it changes
  // nothing, since it only copies from the address.
  WebServerPortDefCheckBoxClick();
  MailAddrEditChange();
  MailSMTPUserNameAutoCheckBoxClick();
  MailSMTPServerAddrAutoCheckBoxClick();
  MailSMTPPasswordNoneCheckBoxClick();
  MailSMTPServerPortDefCheckBoxClick();
}

// Each value is trimmed, and a field under a checked box is stored empty, which SetupToForm reads
// back as that box checked. The shown 80 and 25 and the derived user name and server are therefore
// never written to the record.
void TQuizaSetupForm::FormToSetup(QuizaSetupHeaderClass& Setup) const {
  Setup.OrgName = TrimmedText(OrgNameEdit);
  Setup.TestBasePath = TrimmedText(TestBasePathEdit);
  Setup.WebServerAddr = TrimmedText(WebServerAddrEdit);
  Setup.MailAddr = TrimmedText(MailAddrEdit);

  const auto Paired = [](const QCheckBox* CheckBox, const QLineEdit* Edit) {
    return CheckBox->isChecked() ? std::string() : TrimmedText(Edit);
  };
  // A port is stored as the number it is ("0080" as "80"), as every reader takes it; accept()
  // has refused a text that is no port.
  const auto PortOf = [&Paired](const QCheckBox* CheckBox, const QLineEdit* Edit) {
    // CanonicalPortText gives an empty string for a text it does not take, and the trimmed text is
    // then kept as typed; an empty edit under an unchecked box is stored empty.
    const std::string Text = Paired(CheckBox, Edit);
    const std::string Number = CanonicalPortText(Text);
    return Number.empty() ? Text : Number;
  };
  Setup.WebServerPort = PortOf(WebServerPortDefCheckBox, WebServerPortEdit);
  Setup.MailSMTPUserName = Paired(MailSMTPUserNameAutoCheckBox, MailSMTPUserNameEdit);
  Setup.MailSMTPPassword = Paired(MailSMTPPasswordNoneCheckBox, MailSMTPPasswordEdit);
  Setup.MailSMTPServerAddr = Paired(MailSMTPServerAddrAutoCheckBox, MailSMTPServerAddrEdit);
  Setup.MailSMTPServerPort = PortOf(MailSMTPServerPortDefCheckBox, MailSMTPServerPortEdit);

  // Blanks at either end are no part of the password (the back office sends it without them).
  Setup.WebAdminPassword = TrimmedText(WebAdminPasswordEdit);
}

// Checked means the stored value is empty and the edit only shows a default or derived text, so
// the edit is locked; unchecked lets the user type.
void TQuizaSetupForm::EnableEditByCheckBox(const QCheckBox* CheckBox, QWidget* Control) {
  // A disabled edit takes the palette's disabled (button-face) base, an enabled one the window's.
  Control->setEnabled(!CheckBox->isChecked());
}

// Checking the box writes 80 into the edit; unchecking it leaves the shown text for the user to
// change.
void TQuizaSetupForm::WebServerPortDefCheckBoxClick() {
  EnableEditByCheckBox(WebServerPortDefCheckBox, WebServerPortEdit);
  if (WebServerPortDefCheckBox->isChecked()) {
    WebServerPortEdit->setText("80");
  }
}

// Checking the box writes 25 into the edit; unchecking it leaves the shown text for the user to
// change.
void TQuizaSetupForm::MailSMTPServerPortDefCheckBoxClick() {
  EnableEditByCheckBox(MailSMTPServerPortDefCheckBox, MailSMTPServerPortEdit);
  if (MailSMTPServerPortDefCheckBox->isChecked()) {
    MailSMTPServerPortEdit->setText("25");
  }
}

// Checking the box clears a typed password at once rather than only on save; unchecking it leaves
// the edit empty, ready for a password to be typed.
void TQuizaSetupForm::MailSMTPPasswordNoneCheckBoxClick() {
  EnableEditByCheckBox(MailSMTPPasswordNoneCheckBox, MailSMTPPasswordEdit);
  if (MailSMTPPasswordNoneCheckBox->isChecked()) {
    MailSMTPPasswordEdit->clear();
  }
}

// SplitMailAddr divides the trimmed address into user and host, and each part is trimmed again. An
// edit is overwritten only while its automatic box is checked, and an empty part leaves the edit
// as it was.
void TQuizaSetupForm::MailAddrEditChange() {
  std::string User;
  std::string Host;
  SplitMailAddr(TrimmedText(MailAddrEdit), User, Host);
  User = TrimText(User);
  Host = TrimText(Host);
  if (MailSMTPUserNameAutoCheckBox->isChecked() && !User.empty()) {
    MailSMTPUserNameEdit->setText(Q(User));
  }
  if (MailSMTPServerAddrAutoCheckBox->isChecked() && !Host.empty()) {
    MailSMTPServerAddrEdit->setText(Q(Host));
  }
}

// Runs the same update when editing ends; textChanged has usually done it already.
void TQuizaSetupForm::MailAddrEditExit() {
  MailAddrEditChange();
}

// The update runs before the enable step, so checking the box fills in the derived name at once.
// Unchecking it keeps the last derived text as a starting point for editing.
void TQuizaSetupForm::MailSMTPUserNameAutoCheckBoxClick() {
  MailAddrEditChange();
  EnableEditByCheckBox(MailSMTPUserNameAutoCheckBox, MailSMTPUserNameEdit);
}

// The order is the same as for the user name: checking the box fills in the host at once, and
// unchecking it keeps the last host shown.
void TQuizaSetupForm::MailSMTPServerAddrAutoCheckBoxClick() {
  MailAddrEditChange();
  EnableEditByCheckBox(MailSMTPServerAddrAutoCheckBox, MailSMTPServerAddrEdit);
}

void TQuizaSetupForm::WebAdminPasswordMakeButtonClick() {
  WebAdminPasswordEdit->clear();
  // The new password stays readable until the dialog closes.
  WebAdminPasswordEdit->setEchoMode(QLineEdit::Normal);

  // The length is the edit's limit when that is 1 to 9, otherwise 10; with the limit of 32 set in
  // the constructor the password has 10 characters.
  const int MaxLength = WebAdminPasswordEdit->maxLength();
  const int Length = (MaxLength >= 1 && MaxLength <= 9) ? MaxLength : 10;
  std::string Password;
  std::uint32_t Value = 0;
  // Every second position draws the low 15 bits of RandomValue (0–32767), and each position takes
  // the remainder by 62 and then divides. A draw of 12345 gives 12345 % 62 = 7 → '7', then 199 %
  // 62 = 13 → 'D'; the quotient 3 left over is dropped at the next draw.
  for (int Position = 0; Position < Length; ++Position) {
    if (Position % 2 == 0) {
      Value = RandomValue() & 0x7FFF;
    }
    Password += RandomPasswordChar(static_cast<int>(Value % 62));
    Value /= 62;
  }
  WebAdminPasswordEdit->setText(Q(Password));
}

// The checks run in order, ports first and then the admin password. The first failure switches to
// its page, focuses the edit, shows an error and returns without closing, so an accepted dialog
// holds only ports that are empty, under a checked box, or taken by CanonicalPortText.
void TQuizaSetupForm::accept() {
  // A port the programs could not take would leave the settings file unreadable at the next
  // start: refused here, on its own page.
  const struct {
    const QCheckBox* CheckBox;
    QLineEdit* Edit;
    QWidget* Page;
    const char* Name;
  } Ports[] = {
      {WebServerPortDefCheckBox, WebServerPortEdit, WebServerTabSheet, "порт HTTP сервера"},
      {MailSMTPServerPortDefCheckBox, MailSMTPServerPortEdit, MailTabSheet, "порт SMTP"},
  };
  for (const auto& Port : Ports) {
    const std::string Text = TrimmedText(Port.Edit);
    // A port is skipped when its box is checked (it will be stored empty), when its edit is empty,
    // or when CanonicalPortText gives a number for it; any other text is refused.
    if (Port.CheckBox->isChecked() || Text.empty() || !CanonicalPortText(Text).empty()) {
      continue;
    }
    SetupPageControl->setCurrentWidget(Port.Page);
    Port.Edit->setFocus();
    platform::ShowMessage(windowTitle().toStdString(),
                          std::string("Неверно указан ") + Port.Name + ": [" + Text +
                              "]\n\nНомер порта: целое число от 1 до 65535",
                          platform::MessageKind::Error);
    return;
  }
  // The password is trimmed as FormToSetup stores it, so blanks at the ends are not judged. The
  // message lists each character the server cannot take once, in the order it first appears.
  const std::string Outside = CharactersOutsideCp1251(TrimmedText(WebAdminPasswordEdit));
  if (!Outside.empty()) {
    SetupPageControl->setCurrentWidget(WebAdminTabSheet);
    WebAdminPasswordEdit->setFocus();
    platform::ShowMessage(windowTitle().toStdString(),
                          "Пароль для удаленного управления сервером содержит символы, которые "
                          "сервер не может принять: " +
                              Outside + "\n\nДопустимы буквы, цифры и знаки кодировки windows-1251",
                          platform::MessageKind::Error);
    return;
  }
  QDialog::accept();
}
