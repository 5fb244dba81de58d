/*
 * The setup wizard's main dialog. It builds the logo and run-kind page, the data source page, the
 * shortcuts page, the driver installer page, the result and log page, and a hidden page of spare
 * texts, all stacked in one widget whose order is the wizard's page order. FormCreate reads the
 * machine's state: an earlier setup log means an update, and the installed drivers and any
 * existing data source set which data source modes are enabled and the default mode.
 * ButtonNextClick walks the pages; a fast run jumps from the first page straight to the driver
 * step. Reaching the Done page runs RunSetup once. RunSetup copies the database, makes or removes
 * shortcuts, creates or keeps the data source, and appends the log to the setup log file. The
 * AddLog family feeds three lists that RunSetup summarises at the end: Log, Failures and Notes.
 */
#include "setup/QuizaSetupCoreForm.h"

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "lib/NovixFileUtils.h"
#include "platform/base/Messages.h"
#include "setup/NetworkLoginForm.h"
#include "setup/ODBCCatalogue.h"
#include "setup/ODBCInfoForm.h"
#include "setup/QuizaSetupMainForm.h"
#include "setup/SetupActions.h"
#include "setup/SetupGlobals.h"
#include "setup/SetupMachineInfo.h"
#include "setup/SetupProcess.h"
#include "setup/SetupShell.h"

TQuizaSetupCoreForm* QuizaSetupCoreForm = nullptr;

namespace {

// The two overloads take std::string and C strings as UTF-8, so the Russian literals of this file
// display correctly.
QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}
QString Q(const char* Text) {
  return QString::fromUtf8(Text);
}

// The client area of the design; the window grows beyond it where its texts need more.
constexpr int DesignWidth = 448;
constexpr int DesignHeight = 340;

// The network database of this install: the server, port and database of the data source that
// the network mode wrote, kept beside the install's database file. Nothing else records which
// server an install was set up for; a later run finds its own data source by them.
std::string NetworkTargetPath() {
  return SetupJoinPath(BaseFolder, "network-database.ini");
}

std::string NetworkTargetText(const DataSourceTarget& Target) {
  return "Servername=" + Target.Servername + "\nPort=" + Target.Port +
         "\nDatabase=" + Target.Database + "\n";
}

const char* const DefaultServerName = "localhost";
const char* const DefaultServerPort = "5432";
const char* const DefaultServerDatabase = "quiza";
const char* const MakerText = "ZolvTest: служба поддержки пользователей";
const char* const MakerUrl = "https://www.example.com/zolvtest";
const char* const DriverUrl = "http://www.ch-werner.de/sqliteodbc/";

QLabel* WrapLabel(const QString& Text) {
  auto* Label = new QLabel(Text);
  Label->setWordWrap(true);
  return Label;
}

QLabel* HighlightLabel(const QString& Text) {
  QLabel* Label = WrapLabel(Text);
  Label->setForegroundRole(QPalette::Highlight);
  return Label;
}

// A label showing a web address as a link; the address is kept in the property "Url".
QLabel* LinkLabel(const QString& Url) {
  // The address is HTML-escaped inside the link markup. The unescaped address is kept in the
  // property, and URLLabelClick opens that.
  auto* Label = new QLabel(QString("<a href=\"%1\">%1</a>").arg(Url.toHtmlEscaped()));
  Label->setTextFormat(Qt::RichText);
  Label->setProperty("Url", Url);
  return Label;
}

bool FileExists(const std::string& Path) {
  // Tests existence only: a file that exists but cannot be read still counts as present.
  return ::access(Path.c_str(), F_OK) == 0;
}

// A design caption as shown: every "&" that marks the underlined letter is dropped, "&&" is one
// "&".
std::string Caption(const std::string& Text) {
  // For example, "&Psychology" gives "Psychology" and "A&&B" gives "A&B". A lone "&" at the end is
  // dropped.
  std::string Result;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '&') {
      if (I + 1 < Text.size() && Text[I + 1] == '&') {
        Result += '&';
        ++I;
      }
      continue;
    }
    Result += Text[I];
  }
  return Result;
}

// Only trailing spaces are removed; tabs and line feeds stay.
std::string TrimRight(std::string Text) {
  while (!Text.empty() && Text.back() == ' ') {
    Text.pop_back();
  }
  return Text;
}

// A text for one log line: a control character (a line feed in a folder name) is shown as an
// escape instead of breaking the line.
std::string VisibleText(const std::string& Text) {
  // For example, "a\nb" becomes the six characters a\nb, and byte 0x1B becomes \x1B (0x1B >> 4 =
  // 1, 0x1B & 15 = 11 = 'B'). Bytes of 0x80 and above pass unchanged, so UTF-8 text stays
  // readable.
  std::string Result;
  for (unsigned char C : Text) {
    if (C == '\n') {
      Result += "\\n";
    } else if (C == '\r') {
      Result += "\\r";
    } else if (C == '\t') {
      Result += "\\t";
    } else if (C < 0x20 || C == 0x7F) {
      static const char Digits[] = "0123456789ABCDEF";
      Result += "\\x";
      Result += Digits[C >> 4];
      Result += Digits[C & 15];
    } else {
      Result += static_cast<char>(C);
    }
  }
  return Result;
}

// Saves the banner of the backdrop and puts it back when the step ends.
class BannerScope {
 public:
  // With no main form, both the constructor and the destructor do nothing.
  BannerScope(const QString& Text, const QString& AddText) {
    if (QuizaSetupMainForm != nullptr) {
      SavedText = QuizaSetupMainForm->BannerText();
      SavedAddText = QuizaSetupMainForm->BannerAddText();
      QuizaSetupMainForm->SetBanner(Text, AddText);
    }
  }
  ~BannerScope() {
    if (QuizaSetupMainForm != nullptr) {
      QuizaSetupMainForm->SetBanner(SavedText, SavedAddText);
    }
  }
  BannerScope(const BannerScope&) = delete;
  BannerScope& operator=(const BannerScope&) = delete;

 private:
  QString SavedText;
  QString SavedAddText;
};

// Disables a window for the length of a step.
class DisabledScope {
 public:
  // While a step calls processEvents, the disabled window takes no clicks, so no button can start
  // another step inside it. The destructor re-enables the window on every way out, early returns
  // included.
  explicit DisabledScope(QWidget* Window) : Window(Window) { Window->setEnabled(false); }
  ~DisabledScope() { Window->setEnabled(true); }
  DisabledScope(const DisabledScope&) = delete;
  DisabledScope& operator=(const DisabledScope&) = delete;

 private:
  QWidget* Window;
};

}  // namespace

// The order matters. BuildPages creates every widget, FormCreate reads and rewrites them, and
// FitToContents measures only once the texts are final.
TQuizaSetupCoreForm::TQuizaSetupCoreForm(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle("ZolvTest");
  // No close-button hint is given, so the title bar offers no close button. Leaving goes through
  // Exit or Escape, and both reach reject.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  BuildPages();
  setSizeGripEnabled(true);
  FormCreate();
  FitToContents();
}

void TQuizaSetupCoreForm::FitToContents() {
  // The design's client area is the least; the pages' wrapped texts decide the rest.
  const int Width = std::max({DesignWidth, width(), minimumSizeHint().width()});
  const QMargins Margins = layout()->contentsMargins();
  const int PageWidth = Width - Margins.left() - Margins.right();
  int PageHeight = 0;
  // Every page is measured, not just the current one, so the window fits whichever page is shown
  // later.
  for (int I = 0; I < SetupPageControl->count(); ++I) {
    QLayout* PageLayout = SetupPageControl->widget(I)->layout();
    if (PageLayout == nullptr) {
      continue;
    }
    // Brings the layout's hints up to date with texts that were changed since the layout was last
    // laid out.
    PageLayout->activate();
    // Wrapped labels have a height for a given width, so the height is taken at the page width the
    // window will have.
    PageHeight = std::max(PageHeight, PageLayout->hasHeightForWidth()
                                          ? PageLayout->totalHeightForWidth(PageWidth)
                                          : PageLayout->totalSizeHint().height());
  }
  // The button row's height plus the spacing between the pages and the row.
  const int Bar = ButtonNext->sizeHint().height() + layout()->spacing();
  // For example: a tallest page of 400, a button of 30, spacing of 6 and margins of 11 and 11 give
  // 458, which beats 340. Including height() means the window never shrinks.
  const int Height =
      std::max({DesignHeight, height(), PageHeight + Bar + Margins.top() + Margins.bottom()});
  resize(Width, Height);
}

void TQuizaSetupCoreForm::BuildPages() {
  SetupPageControl = new QStackedWidget;

  // Page 0: product, version and the kind of run.
  LogoTabSheet = new QWidget;
  LogoTabSheet->setAutoFillBackground(true);
  // The first page gets a white background of its own; the other pages keep the style's.
  LogoTabSheet->setStyleSheet("background: white;");
  ProductDescLabel =
      WrapLabel(Q(">> Психологическое тестирование сотрудников\n"
                  ">> Тестирование знаний сотрудников\n"
                  ">> Ведение базы данных результатов и истории тестирования\n"
                  ">> Конструктор тестов (одно и многофакторные)\n"
                  ">> Интеграция с системой кадрового делопроизводства\n"
                  ">> Полноценный BackOffice (АРМ Психолога)\n"
                  ">> Встроенный Web сервер для ведения центральной базы данных\n"
                  ">> Легкий клиент: для тестирования сотруднику достаточно Web браузера"));
  // Captions: the "&" of the design marks an underlined letter, not a character to show.
  auto* WordsEnglish = new QLabel(Q(Caption("&Psychology\n&Skill\n&Intelligence")));
  WordsEnglish->setTextFormat(Qt::PlainText);
  auto* WordsRussian = new QLabel(Q(Caption("&Психология\n&Навыки\n&Интеллект")));
  WordsRussian->setTextFormat(Qt::PlainText);
  auto* IconImage = new QLabel;
  IconImage->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  VerSignLabel = new QLabel(Q("Версия"));
  VerLabel = new QLabel("...");
  VerLabel->setStyleSheet("font-weight: bold; color: navy;");
  VerLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Stays hidden unless FormCreate can read the back office's version.
  VerLabel->setVisible(false);
  MakerLabel = new QLabel(Q(MakerText));
  URLLabel = LinkLabel(Q(MakerUrl));
  // Holds both the install and the update panels. FormCreate hides the one that does not apply and
  // sets the box title from a hidden label.
  SetupModeGroupBox = new QGroupBox;
  SetupModeInstallPanel = new QWidget;
  SetupModeInstallFastRadioButton =
      new QRadioButton(Q("Быстрая установка (автоматический выбор параметров)"));
  SetupModeInstallFullRadioButton =
      new QRadioButton(Q("Подробная установка (детальный выбор параметров установки)"));
  // Fast is the default on both panels. FormCreate turns it off only in the OracleModel case.
  SetupModeInstallFastRadioButton->setChecked(true);
  auto* InstallLayout = new QVBoxLayout(SetupModeInstallPanel);
  InstallLayout->addWidget(SetupModeInstallFastRadioButton);
  InstallLayout->addWidget(SetupModeInstallFullRadioButton);
  SetupModeUpdatePanel = new QWidget;
  SetupModeUpdateFastRadioButton =
      new QRadioButton(Q("Быстрое обновление (минимум изменений в параметрах)"));
  SetupModeUpdateFullRadioButton =
      new QRadioButton(Q("Выполнить настройку (детальный выбор/изменение параметров)"));
  SetupModeUpdateFastRadioButton->setChecked(true);
  auto* UpdateLayout = new QVBoxLayout(SetupModeUpdatePanel);
  UpdateLayout->addWidget(SetupModeUpdateFastRadioButton);
  UpdateLayout->addWidget(SetupModeUpdateFullRadioButton);
  auto* ModeLayout = new QVBoxLayout(SetupModeGroupBox);
  ModeLayout->addWidget(SetupModeInstallPanel);
  ModeLayout->addWidget(SetupModeUpdatePanel);
  auto* LogoLayout = new QGridLayout(LogoTabSheet);
  LogoLayout->addWidget(ProductDescLabel, 0, 0, 1, 3);
  LogoLayout->addWidget(WordsEnglish, 1, 0);
  LogoLayout->addWidget(WordsRussian, 1, 1);
  LogoLayout->addWidget(IconImage, 1, 2);
  auto* VersionRow = new QHBoxLayout;
  VersionRow->addWidget(VerSignLabel);
  VersionRow->addWidget(VerLabel, 1);
  LogoLayout->addLayout(VersionRow, 2, 0, 1, 3);
  LogoLayout->addWidget(MakerLabel, 3, 0, 1, 2);
  LogoLayout->addWidget(URLLabel, 3, 2);
  LogoLayout->addWidget(SetupModeGroupBox, 4, 0, 1, 3);

  // Page 1: the data source.
  DSNTabSheet = new QWidget;
  auto* BaseGroup = new QGroupBox(Q(" База данных "));
  // The "%s" is replaced with the data source name in FormCreate; the text is not run through a
  // format function.
  BaseSignLabel = WrapLabel(
      Q("Программа использует стандартную технологию ODBC (unixODBC) для доступа к базе данных. "
        "Для работы программы необходимо настроить источник данных с именем '%s' чтобы он "
        "указывал на используемую базу данных"));
  (new QVBoxLayout(BaseGroup))->addWidget(BaseSignLabel);
  auto* ModeGroup = new QGroupBox(Q(" Настройка источника данных "));
  BaseModeMonoUserRadioButton =
      new QRadioButton(Q("Однопользовательский режим (локальная база данных SQLite)"));
  BaseModeMultiUserRadioButton =
      new QRadioButton(Q("Сетевой режим (необходим сервер базы данных PostgreSQL)"));
  // Its text depends on whether the data source already exists, so FormCreate sets it.
  BaseModeSkipSetupRadioButton = new QRadioButton;
  BaseModeMonoUserLabel =
      HighlightLabel(Q("Будет создан источник данных, указывающий на готовую пустую базу.\n"
                       "Для работы не требуется установка сервера БД (монопольный доступ)."));
  BaseModeMultiUserLabel =
      HighlightLabel(Q("Будет создан источник данных, указывающий на базу на сервере PostgreSQL.\n"
                       "Для работы требуется сервер БД (многопользовательский доступ)."));
  BaseModeSkipSetupLabel = HighlightLabel(QString());
  auto* ModeGroupLayout = new QVBoxLayout(ModeGroup);
  // Each radio button is followed by its explanation, indented under it. SelectBaseModeLabel later
  // enables only the chosen mode's explanation.
  for (auto [Radio, Label] :
       {std::pair<QRadioButton*, QLabel*>{BaseModeMonoUserRadioButton, BaseModeMonoUserLabel},
        {BaseModeMultiUserRadioButton, BaseModeMultiUserLabel},
        {BaseModeSkipSetupRadioButton, BaseModeSkipSetupLabel}}) {
    ModeGroupLayout->addWidget(Radio);
    Label->setIndent(20);
    ModeGroupLayout->addWidget(Label);
  }
  // The server of the network mode, as the data source will name it.
  BaseServerGroupBox = new QGroupBox(Q(" Сервер базы данных PostgreSQL "));
  // The three edits prefill the network login dialog, which receives them trimmed. A confirmed
  // dialog writes its values back here.
  BaseServerNameEdit = new QLineEdit(Q(DefaultServerName));
  BaseServerPortEdit = new QLineEdit(Q(DefaultServerPort));
  BaseServerDatabaseEdit = new QLineEdit(Q(DefaultServerDatabase));
  auto* ServerLayout = new QGridLayout(BaseServerGroupBox);
  ServerLayout->addWidget(new QLabel(Q("Сервер:")), 0, 0);
  ServerLayout->addWidget(BaseServerNameEdit, 0, 1);
  ServerLayout->addWidget(new QLabel(Q("Порт:")), 0, 2);
  ServerLayout->addWidget(BaseServerPortEdit, 0, 3);
  ServerLayout->addWidget(new QLabel(Q("База данных:")), 1, 0);
  ServerLayout->addWidget(BaseServerDatabaseEdit, 1, 1, 1, 3);
  ServerLayout->setColumnStretch(1, 1);
  auto* InfoGroup = new QGroupBox(Q(" Справка "));
  // The trailing space is trimmed in FormCreate, which then appends one space and the data source
  // name.
  BaseInfoDataSourceSignLabel = new QLabel(Q("ODBC источник данных "));
  BaseInfoDriverSignLabel = new QLabel(Q("ODBC драйвер SQLite3"));
  BaseInfoServerSignLabel = new QLabel(Q("ODBC драйвер PostgreSQL"));
  BaseInfoDataSourceLabel = new QLabel;
  BaseInfoDriverLabel = new QLabel;
  BaseInfoServerLabel = new QLabel;
  auto* InfoLayout = new QGridLayout(InfoGroup);
  InfoLayout->addWidget(BaseInfoDataSourceSignLabel, 0, 0);
  InfoLayout->addWidget(BaseInfoDataSourceLabel, 0, 1);
  InfoLayout->addWidget(BaseInfoDriverSignLabel, 1, 0);
  InfoLayout->addWidget(BaseInfoDriverLabel, 1, 1);
  InfoLayout->addWidget(BaseInfoServerSignLabel, 2, 0);
  InfoLayout->addWidget(BaseInfoServerLabel, 2, 1);
  auto* DSNLayout = new QVBoxLayout(DSNTabSheet);
  DSNLayout->addWidget(BaseGroup);
  DSNLayout->addWidget(ModeGroup);
  DSNLayout->addWidget(BaseServerGroupBox);
  DSNLayout->addWidget(InfoGroup);

  // Page 2: shortcuts.
  RunTabSheet = new QWidget;
  auto* RunGroup = new QGroupBox(Q(" Управление запуском программы "));
  SetupMakeDesktopLinkCheckBox =
      new QCheckBox(Q("Ярлык ZolvTest для 'АРМ анализа и управления' на Рабочем столе"));
  SetupMakeProgramsGroupCheckBox = new QCheckBox(Q("Рабочая группа в меню приложений"));
  SetupMakeServAutoLinkCheckBox =
      new QCheckBox(Q("Ярлык автозапуска сервера при входе в систему (папка автозапуска)"));
  SetupMakeServStartupSignLabel = new QLabel(Q("Информация для системого администратора:"));
  SetupMakeServStartupSignLabel->setStyleSheet("font-weight: bold;");
  SetupMakeServStartupTextLabel = WrapLabel(
      Q("Для удобной работы режима автозапуска сервера (старт без необходимости ввода имени "
        "пользователя и пароля) в сетевом режиме ярлык автозапуска передает серверу имя "
        "пользователя и файл пароля для подключения к базе данных (-DBuser, -DBpassfile): те, "
        "с которыми сервер базы данных принял подключение при создании источника данных. Файл "
        "пароля доступен только владельцу; для подключения без пароля он не создается. Для "
        "существующего источника данных укажите имя "
        "пользователя и пароль в параметрах источника данных ODBC (Username, Password)"));
  // This "%s" is also replaced with the data source name in FormCreate.
  SetupMakeServStartupTextAddLabel = WrapLabel(
      Q("Если компьютер на котором установлен сервер системы также используется для работы "
        "пользователей и необходимо чтобы другие локальные пользователи подключались с базе "
        "данных с указанием пароля:\n"
        "Рекомендуется запускать сервер от имени отельного пользователя системы и выполнить "
        "установку от его имени: источник данных с именем %s и файл пароля будут созданы для "
        "него."));
  auto* RunGroupLayout = new QVBoxLayout(RunGroup);
  RunGroupLayout->addWidget(SetupMakeDesktopLinkCheckBox);
  RunGroupLayout->addWidget(SetupMakeProgramsGroupCheckBox);
  RunGroupLayout->addWidget(SetupMakeServAutoLinkCheckBox);
  RunGroupLayout->addWidget(SetupMakeServStartupSignLabel);
  RunGroupLayout->addWidget(SetupMakeServStartupTextLabel);
  RunGroupLayout->addWidget(SetupMakeServStartupTextAddLabel);
  (new QVBoxLayout(RunTabSheet))->addWidget(RunGroup);

  // Page 3: the driver installer runs.
  ODBCDrvInstTabSheet = new QWidget;
  auto* DrvGroup = new QGroupBox(Q(" Установка ODBC драйвера [SQLite3] "));
  ODBCDrvInstTextLabel = WrapLabel(
      Q("Для автоматического создания источника данных в выбраном режиме, программе необходимо "
        "установить ODBC драйвер SQLite3.\n\n"
        "Выполняется программа инсталляции драйвера. \n\n"
        "После завершения установки ODBC драйвера программа будет продолжена автоматически."));
  ODBCDrvInstTextLabel->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(DrvGroup))->addWidget(ODBCDrvInstTextLabel);
  auto* LicenseGroup = new QGroupBox(Q(" Лицензионная информация об ODBC драйвере [SQLite3] "));
  ODBCDrvInstLicenseLabel = WrapLabel(
      Q("ODBC драйвер является свободно распространяемым программным обеспечением. "
        "Текст его лицензии поставляется вместе с драйвером и доступен на сайте разработчика:"));
  ODBCDrvInstDevURLLabel = LinkLabel(Q(DriverUrl));
  auto* LicenseLayout = new QVBoxLayout(LicenseGroup);
  LicenseLayout->addWidget(ODBCDrvInstLicenseLabel);
  LicenseLayout->addWidget(ODBCDrvInstDevURLLabel);
  auto* DrvLayout = new QVBoxLayout(ODBCDrvInstTabSheet);
  DrvLayout->addWidget(DrvGroup);
  DrvLayout->addWidget(LicenseGroup);

  // Page 4: the result and the operations log.
  DoneTabSheet = new QWidget;
  // A placeholder until RunSetup writes the result.
  InfoLabel = WrapLabel("...");
  InfoLabel->setStyleSheet("font-weight: bold;");
  InfoAddLabel = HighlightLabel(QString());
  LogMemo = new QPlainTextEdit;
  LogMemo->setReadOnly(true);
  LogMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Keeps keyboard focus off the log.
  LogMemo->setFocusPolicy(Qt::NoFocus);
  auto* DoneLayout = new QVBoxLayout(DoneTabSheet);
  DoneLayout->addWidget(InfoLabel);
  DoneLayout->addWidget(InfoAddLabel);
  DoneLayout->addWidget(new QLabel(Q("Журнал операций:")));
  DoneLayout->addWidget(LogMemo, 1);

  // Page 5: texts the code reads, never shown.
  MessTabSheet = new QWidget;
  auto* MessGroup = new QGroupBox(Q(" Невизуальные элементы "));
  MessGroup->setVisible(false);
  MessBaseSkipSetupRadioButtonManualLabel =
      new QLabel(Q("Настроить ODBC источник данных самостоятельно (ручная настройка)"));
  MessBaseSkipSetupRadioButtonKeepLabel =
      new QLabel(Q("Использовать существующий источник данных (не вносить изменений)"));
  MessBaseSkipSetupManualLabel =
      new QLabel(Q("Вам нужно создать базу и настроить подключение вручную\n"
                   "файлы unixODBC ~/.odbc.ini и /etc/odbc.ini, программа odbcinst\n"
                   "(см. документацию 'Создание базы данных' и 'Настройка ODBC соединения')"));
  MessBaseSkipSetupKeepLabel =
      new QLabel(Q("Для управления источником данных (если нужно) используйте:\n"
                   "файлы unixODBC ~/.odbc.ini и /etc/odbc.ini, программа odbcinst\n"
                   "(см. документацию 'Создание базы данных' и 'Настройка ODBC соединения')"));
  MessSetupModeInstallLabel = new QLabel(Q(" Тип установки "));
  MessSetupModeUpdateLabel = new QLabel(Q(" Обновление/изменение параметров "));
  auto* MessLayout = new QVBoxLayout(MessGroup);
  for (QLabel* Label :
       {MessBaseSkipSetupRadioButtonManualLabel, MessBaseSkipSetupRadioButtonKeepLabel,
        MessBaseSkipSetupManualLabel, MessBaseSkipSetupKeepLabel, MessSetupModeInstallLabel,
        MessSetupModeUpdateLabel}) {
    MessLayout->addWidget(Label);
  }
  (new QVBoxLayout(MessTabSheet))->addWidget(MessGroup);

  // ButtonNextClick and ButtonPrevClick step through the pages with ++Index and Index - 1, so the
  // order added here is the wizard's order.
  for (QWidget* Sheet :
       {LogoTabSheet, DSNTabSheet, RunTabSheet, ODBCDrvInstTabSheet, DoneTabSheet, MessTabSheet}) {
    SetupPageControl->addWidget(Sheet);
  }

  // The button bar.
  ODBCInfoButton = new QPushButton("ODBC Info");
  ODBCAdminButton = new QPushButton("ODBC Admin");
  // Hidden; its slot only shows a message that names the unixODBC files.
  ODBCAdminButton->setVisible(false);
  ButtonPrev = new QPushButton(Q("< Назад"));
  ButtonNext = new QPushButton(Q("Далее >"));
  ButtonNext->setDefault(true);
  // Next is the only default button. Every other button has autoDefault off, so Enter means Next
  // whichever button has focus.
  ButtonNext->setAutoDefault(true);
  ButtonExit = new QPushButton(Q("Выход"));
  for (QPushButton* Button : {ODBCInfoButton, ODBCAdminButton, ButtonPrev, ButtonExit}) {
    Button->setAutoDefault(false);
  }
  auto* Bar = new QHBoxLayout;
  Bar->addWidget(ODBCInfoButton);
  Bar->addWidget(ODBCAdminButton);
  Bar->addStretch();
  Bar->addWidget(ButtonPrev);
  Bar->addWidget(ButtonNext);
  Bar->addWidget(ButtonExit);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(SetupPageControl, 1);
  Layout->addLayout(Bar);

  connect(ButtonPrev, &QPushButton::clicked, this, [this] { ButtonPrevClick(); });
  connect(ButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
  connect(ButtonExit, &QPushButton::clicked, this, [this] { ButtonExitClick(); });
  connect(ODBCInfoButton, &QPushButton::clicked, this, [this] { ODBCInfoButtonClick(); });
  connect(ODBCAdminButton, &QPushButton::clicked, this, [this] { ODBCAdminButtonClick(); });
  // toggled fires for the button turned off as well as the one turned on. Reacting to On alone
  // handles each change once, in the newly chosen mode.
  connect(BaseModeMonoUserRadioButton, &QRadioButton::toggled, this, [this](bool On) {
    if (On)
      BaseModeMonoUserRadioButtonClick();
  });
  connect(BaseModeMultiUserRadioButton, &QRadioButton::toggled, this, [this](bool On) {
    if (On)
      BaseModeMultiUserRadioButtonClick();
  });
  connect(BaseModeSkipSetupRadioButton, &QRadioButton::toggled, this, [this](bool On) {
    if (On)
      BaseModeSkipSetupRadioButtonClick();
  });
  connect(SetupMakeServAutoLinkCheckBox, &QCheckBox::toggled, this,
          [this] { SetupMakeServAutoLinkCheckBoxClick(); });
  // Both links open the address kept in their own "Url" property.
  for (QLabel* Link : {URLLabel, ODBCDrvInstDevURLLabel}) {
    connect(Link, &QLabel::linkActivated, this, [this, Link] { URLLabelClick(Link); });
  }
}

int TQuizaSetupCoreForm::PageIndex() const {
  return SetupPageControl->currentIndex();
}

void TQuizaSetupCoreForm::SetPage(int Index) {
  SetupPageControl->setCurrentIndex(Index);
}

// The log memo shows exactly the escaped line that Log keeps. RunSetup later appends Log to the
// setup log file.
void TQuizaSetupCoreForm::AddLog(const std::string& Line) {
  Log.push_back(VisibleText(Line));
  LogMemo->appendPlainText(Q(Log.back()));
}

// For example, " * Ошибка создания источника данных" becomes "Ошибка создания источника данных".
// The leading spaces and asterisks are dropped so the summary lists read plainly.
void TQuizaSetupCoreForm::AddFailure(const std::string& Line) {
  std::string Text = VisibleText(Line);
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '*')) {
    Text.erase(0, 1);
  }
  Failures.push_back(Text);
}

// Logs the line as it is and also records it as a failure for the footer and the Done page.
void TQuizaSetupCoreForm::AddFailedLog(const std::string& Line) {
  AddLog(Line);
  AddFailure(Line);
}

// Status lines come from the shortcut and menu helpers. Each line is checked against both lists,
// so one line can become a note, a failure, or both.
void TQuizaSetupCoreForm::AddStatusLog(const std::string& Line) {
  AddLog(Line);
  // A shortcut of another install that was kept: the Done page says so.
  for (const char* Kept :
       {": Сохранен без изменений, указывает на ", ": Сохранен, принадлежит другой установке: "}) {
    if (Line.find(Kept) != std::string::npos) {
      Notes.push_back(VisibleText(Line));
    }
  }
  for (const char* Failed :
       {": Неуспешное создание", ": Неуспешное удаление", ": Ошибка создания"}) {
    const std::string Suffix = Failed;
    // A failure marker counts only at the very end of the line. The same words followed by more
    // text do not count.
    if (Line.size() >= Suffix.size() &&
        Line.compare(Line.size() - Suffix.size(), Suffix.size(), Suffix) == 0) {
      AddFailure(Line);
    }
  }
}

// Logs a step's lines in order, each routed by its kind.
void TQuizaSetupCoreForm::AddStepLog(const SetupStepLog& Lines) {
  for (const SetupLogLine& Line : Lines) {
    switch (Line.Kind) {
      case SetupLogLine::Plain:
        AddLog(Line.Text);
        break;
      case SetupLogLine::Failure:
        AddFailedLog(Line.Text);
        break;
      case SetupLogLine::Status:
        AddStatusLog(Line.Text);
        break;
    }
  }
}

// True when the run will write a data source (local or network), false for the skip choice.
bool TQuizaSetupCoreForm::CreatingModeChosen() const {
  return BaseModeMonoUserRadioButton->isChecked() || BaseModeMultiUserRadioButton->isChecked();
}

// The skip choice also yields OdbcDriverName; only the network mode names the PostgreSQL driver.
std::string TQuizaSetupCoreForm::ChosenDriverName() const {
  return BaseModeMultiUserRadioButton->isChecked() ? std::string(SetupNetworkOdbcDriverName)
                                                   : OdbcDriverName;
}

void TQuizaSetupCoreForm::FormCreate() {
  // 1. The first page, no way back.
  SetPage(LogoPage);
  // There is no earlier page; ButtonNextClick enables Prev once the wizard moves on.
  ButtonPrev->setEnabled(false);

  // 2. The version of the back office.
  unsigned Major = 0, Minor = 0, Release = 0, Build = 0;
  if (ReadExeFileVersion(SetupJoinPath(InstallFolder, BackOfficeExeName), Major, Minor, Release,
                         Build)) {
    VerLabel->setText(Q("Версия ") +
                      QString("%1.%2.%3.%4").arg(Major).arg(Minor).arg(Release).arg(Build));
    VerLabel->setVisible(true);
  }

  // 3, 4. Update mode and the database model.
  UpdateMode = FileExists(SetupLogPath);
  if (IsSetupOracleModel()) {
    setWindowTitle(windowTitle() + " " + Q(GetDataBaseModelText()));
    OracleModel = true;
  }

  // 5. The kind of run.
  if (UpdateMode) {
    // The model's text was appended to the title first, so the prefix goes in front of both.
    setWindowTitle(Q("Обновление системы ") + windowTitle());
    SetupModeInstallPanel->setVisible(false);
    SetupModeUpdatePanel->setVisible(true);
    SetupModeGroupBox->setTitle(MessSetupModeUpdateLabel->text());
  } else {
    setWindowTitle(Q("Установка системы ") + windowTitle());
    SetupModeUpdatePanel->setVisible(false);
    SetupModeInstallPanel->setVisible(true);
    SetupModeGroupBox->setTitle(MessSetupModeInstallLabel->text());
  }

  // 6. The data source name in the texts.
  BaseSignLabel->setText(BaseSignLabel->text().replace("%s", SetupDataSourceName));
  SetupMakeServStartupTextAddLabel->setText(
      SetupMakeServStartupTextAddLabel->text().replace("%s", SetupDataSourceName));
  BaseInfoDataSourceSignLabel->setText(
      Q(TrimRight(BaseInfoDataSourceSignLabel->text().toStdString()) + " " + SetupDataSourceName));

  // 7. The third choice: keep the existing data source or set one up by hand.
  const bool DataSourceFound = DataSourceExists(SetupDataSourceName);
  // Taken once, before anything is written. CreateLocalDataSource replaces an existing data source
  // only when it was foreign already at this point.
  ForeignDataSourceAtStart = DataSourceFound ? ForeignDataSourceText() : std::nullopt;
  // Only a data source of a database file can be pointed at this install's file instead.
  const bool ForeignFile = ForeignDataSourceAtStart.has_value() &&
                           ReadDataSourceTarget(SetupDataSourceName).Driver == OdbcDriverName;
  if (DataSourceFound) {
    BaseModeSkipSetupRadioButton->setText(MessBaseSkipSetupRadioButtonKeepLabel->text());
    BaseModeSkipSetupLabel->setText(MessBaseSkipSetupKeepLabel->text());
    if (ForeignDataSourceAtStart) {
      // Kept, it would give this install's programs another database: the page says which.
      BaseModeSkipSetupLabel->setText(BaseModeSkipSetupLabel->text() +
                                      Q("\nИсточник данных указывает не на базу данных этой "
                                        "установки: ") +
                                      Q(VisibleText(*ForeignDataSourceAtStart)));
    }
  } else {
    BaseModeSkipSetupRadioButton->setText(MessBaseSkipSetupRadioButtonManualLabel->text());
    BaseModeSkipSetupLabel->setText(MessBaseSkipSetupManualLabel->text());
  }

  // 8. Which modes can work here.
  bool MonoEnabled = true;
  bool MultiEnabled = true;
  // The OracleModel case allows neither creating mode; only the skip choice stays available.
  if (OracleModel) {
    MonoEnabled = MultiEnabled = false;
  }
  // The network mode needs the PostgreSQL driver; the database lives on the server.
  if (!OdbcDriverInstalled(SetupNetworkOdbcDriverName)) {
    MultiEnabled = false;
  }
  // The local mode needs the SQLite3 driver or its installer, and it needs the bundled database
  // file to copy.
  if ((!OdbcDriverInstalled(OdbcDriverName) && !FileExists(DriverInstallerPath)) ||
      !FileExists(SetupJoinPath(BaseSourceFolder, SetupBaseFileName))) {
    MonoEnabled = false;
  }
  BaseModeMonoUserRadioButton->setEnabled(MonoEnabled);
  BaseModeMultiUserRadioButton->setEnabled(MultiEnabled);
  // The skip choice is always available, so at least one mode can always be chosen.
  BaseModeSkipSetupRadioButton->setEnabled(true);

  // 9. The default choice.
  if (DataSourceFound) {
    // For example, a data source that points at another SQLite file keeps the local mode enabled,
    // so it can be redirected to this install's file. One that points at a PostgreSQL server
    // leaves only the skip choice.
    BaseModeSkipSetupRadioButton->setChecked(true);
    // One that names another database may be pointed at this install's instead.
    BaseModeMonoUserRadioButton->setEnabled(MonoEnabled && ForeignFile);
    BaseModeMultiUserRadioButton->setEnabled(false);
  } else if (MonoEnabled) {
    BaseModeMonoUserRadioButton->setChecked(true);
  } else if (MultiEnabled) {
    BaseModeMultiUserRadioButton->setChecked(true);
  } else {
    BaseModeSkipSetupRadioButton->setChecked(true);
  }

  // 10. The Oracle model always asks for details.
  if (OracleModel) {
    // Fast runs would skip the data source page, and the OracleModel case needs that page.
    for (QRadioButton* Fast : {SetupModeInstallFastRadioButton, SetupModeUpdateFastRadioButton}) {
      Fast->setEnabled(false);
    }
    SetupModeInstallFullRadioButton->setChecked(true);
    SetupModeUpdateFullRadioButton->setChecked(true);
  }

  // 11, 12.
  UpdateBaseInfo();
  if (!ProgramGroupName.empty()) {
    SetupMakeProgramsGroupCheckBox->setText(SetupMakeProgramsGroupCheckBox->text() + "->" +
                                            Q(ProgramGroupName));
  }

  // 13. The shortcut boxes mirror what exists on an update.
  if (UpdateMode) {
    SetupMakeDesktopLinkCheckBox->setChecked(DesktopLink.Exists());
    const bool AutoRun = ServerAutoRunLink.Exists();
    SetupMakeServAutoLinkCheckBox->setChecked(AutoRun);
    // The local mode's slot may have locked this box. An existing start-up shortcut unlocks it
    // again so the user can remove it.
    if (AutoRun) {
      SetupMakeServAutoLinkCheckBox->setEnabled(true);
    }
    SetupMakeProgramsGroupCheckBox->setChecked(ProgramsGroup.Exists());
  } else {
    SetupMakeDesktopLinkCheckBox->setChecked(true);
    SetupMakeProgramsGroupCheckBox->setChecked(true);
    SetupMakeServAutoLinkCheckBox->setChecked(false);
  }

  // 14.
  SetupMakeServAutoLinkCheckBoxClick();
}

void TQuizaSetupCoreForm::SelectBaseModeLabel(QLabel* Chosen) {
  for (QLabel* Label : {BaseModeMonoUserLabel, BaseModeMultiUserLabel, BaseModeSkipSetupLabel}) {
    Label->setEnabled(Label == Chosen);
  }
}

// The local mode has no server and no start-up shortcut: the box is cleared and locked.
void TQuizaSetupCoreForm::BaseModeMonoUserRadioButtonClick() {
  SelectBaseModeLabel(BaseModeMonoUserLabel);
  BaseServerGroupBox->setEnabled(false);
  UpdateBaseInfo();
  SetupMakeServAutoLinkCheckBox->setChecked(false);
  SetupMakeServAutoLinkCheckBox->setEnabled(false);
}

void TQuizaSetupCoreForm::BaseModeMultiUserRadioButtonClick() {
  SelectBaseModeLabel(BaseModeMultiUserLabel);
  BaseServerGroupBox->setEnabled(true);
  UpdateBaseInfo();
  SetupMakeServAutoLinkCheckBox->setEnabled(true);
}

void TQuizaSetupCoreForm::BaseModeSkipSetupRadioButtonClick() {
  SelectBaseModeLabel(BaseModeSkipSetupLabel);
  BaseServerGroupBox->setEnabled(false);
  UpdateBaseInfo();
  SetupMakeServAutoLinkCheckBox->setEnabled(true);
}

void TQuizaSetupCoreForm::SetupMakeServAutoLinkCheckBoxClick() {
  const bool On = SetupMakeServAutoLinkCheckBox->isChecked();
  SetupMakeServStartupSignLabel->setEnabled(On);
  SetupMakeServStartupTextLabel->setEnabled(On);
  SetupMakeServStartupTextAddLabel->setEnabled(On);
}

void TQuizaSetupCoreForm::UpdateBaseInfo() {
  // Asks the driver manager each time it runs, so the row reflects the data source as it is now,
  // not as it was at start.
  if (DataSourceExists(SetupDataSourceName)) {
    BaseInfoDataSourceLabel->setText(Q("Существует"));
  } else if (BaseModeMonoUserRadioButton->isChecked()) {
    BaseInfoDataSourceLabel->setText(Q("Не найден, будет создан (локальный)"));
  } else if (BaseModeMultiUserRadioButton->isChecked()) {
    BaseInfoDataSourceLabel->setText(Q("Не найден, будет создан (сетевой)"));
  } else {
    BaseInfoDataSourceLabel->setText(Q("Не найден (необходима ручная настройка)"));
  }

  if (OdbcDriverInstalled(OdbcDriverName)) {
    BaseInfoDriverLabel->setText(Q("Установлен"));
  } else if (CreatingModeChosen()) {
    // "will be installed" appears only when a creating mode is chosen and the installer file is
    // present.
    BaseInfoDriverLabel->setText(FileExists(DriverInstallerPath) ? Q("Не найден, будут установлены")
                                                                 : Q("Не установлен"));
  } else {
    BaseInfoDriverLabel->setText(Q("Не установлен"));
  }

  BaseInfoServerLabel->setText(
      OdbcDriverInstalled(SetupNetworkOdbcDriverName) ? Q("Установлен") : Q("Не установлен"));

  // The data-source row is the first one; the driver and server rows go in the Oracle model.
  for (QLabel* Label : {BaseInfoDriverSignLabel, BaseInfoDriverLabel, BaseInfoServerSignLabel,
                        BaseInfoServerLabel}) {
    Label->setVisible(!OracleModel);
  }
}

void TQuizaSetupCoreForm::ButtonNextClick() {
  int Index = PageIndex();
  // On the Done page, Next has become the finish button, and it closes the dialog as accepted.
  if (Index == DonePage) {
    accept();
    return;
  }
  if (Index == LogoPage) {
    QRadioButton* Fast =
        UpdateMode ? SetupModeUpdateFastRadioButton : SetupModeInstallFastRadioButton;
    // For example, a fast install goes from page 0 straight to the driver step, skipping the data
    // source and shortcut pages with their defaults.
    Index = Fast->isChecked() ? ODBCDrvInstPage : DSNPage;
  } else {
    ++Index;
  }
  if (Index == ODBCDrvInstPage) {
    // The driver step is skipped when the chosen mode's driver is already installed or when the
    // data source is left alone. Otherwise the installer runs here, blocking, and the wizard then
    // goes to Done.
    if ((CreatingModeChosen() && OdbcDriverInstalled(ChosenDriverName())) ||
        BaseModeSkipSetupRadioButton->isChecked()) {
      Index = DonePage;
    } else {
      SetPage(ODBCDrvInstPage);
      ButtonPrev->setEnabled(true);
      InstallOdbcDriver();
      Index = DonePage;
    }
  }
  SetPage(Index);
  // Prev is disabled on Done, so RunSetup runs once per window.
  if (Index == DonePage) {
    ButtonNext->setText(Q("Готово"));
    ButtonPrev->setEnabled(false);
    RunSetup();
  } else {
    ButtonPrev->setEnabled(true);
  }
}

void TQuizaSetupCoreForm::ButtonPrevClick() {
  int Index = PageIndex();
  // Does nothing on the first page.
  if (Index == LogoPage) {
    return;
  }
  // Steps back one page, even after a fast run jumped over pages.
  SetPage(Index - 1);
  ButtonNext->setEnabled(true);
  ButtonNext->setText(Q("Далее >"));
  if (PageIndex() == LogoPage) {
    ButtonPrev->setEnabled(false);
  }
}

void TQuizaSetupCoreForm::ButtonExitClick() {
  reject();
}

bool TQuizaSetupCoreForm::FormClose() {
  // Closing from the Done page asks nothing; any earlier page asks for confirmation first.
  if (PageIndex() == DonePage) {
    return true;
  }
  return platform::ShowMessage(windowTitle().toStdString(),
                               "Вы действительно хотите прервать инсталляцию ?\n"
                               "\n"
                               "\tВНИМАНИЕ:\n"
                               "\tв случае прерывания инсталяции\n"
                               "\tработоспособность программы\n"
                               "\tможет быть нарушена\n",
                               platform::MessageKind::Warning,
                               platform::MessageButtons::YesNo) == platform::MessageResult::Yes;
}

// Escape, Exit and every other path to reject land here. Answering No keeps the window open.
void TQuizaSetupCoreForm::reject() {
  if (FormClose()) {
    QDialog::reject();
  }
}

void TQuizaSetupCoreForm::URLLabelClick(QLabel* Label) {
  QDesktopServices::openUrl(QUrl(Label->property("Url").toString()));
}

void TQuizaSetupCoreForm::ODBCInfoButtonClick() {
  ShowODBCInfoForm();
}

void TQuizaSetupCoreForm::ODBCAdminButtonClick() {
  platform::ShowMessage(windowTitle().toStdString(),
                        "ODBC администратор может быть вызван:\n"
                        "odbcinst -q -s (список источников данных), файлы unixODBC ~/.odbc.ini "
                        "и /etc/odbc.ini\n");
}

void TQuizaSetupCoreForm::InstallOdbcDriver() {
  // Does nothing when the SQLite3 driver is already registered.
  if (OdbcDriverInstalled(OdbcDriverName)) {
    return;
  }
  AddLog(SetupStampedLine(" : Установка ODBC драйвера"));
  AddLog("");
  BannerScope Banner(Q("Установка ODBC драйвера"), Q(OdbcDriverName));
  SetupProcessHandle Process;
  int ErrorCode = 0;
  // On failure, ErrorCode holds the reason, and Process is neither used nor closed.
  if (RunProgram(DriverInstallerPath, {}, "", Process, ErrorCode)) {
    AddLog("Установка запущена");
    int ExitCode = SetupProcessStillActive;
    {
      DisabledScope Disabled(this);
      // Polls every 100 ms and processes events in between so the window keeps repainting. The
      // loop ends when the process exits or its exit code can no longer be read.
      while (GetProcessExitCode(Process, ExitCode) && ExitCode == SetupProcessStillActive) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    // Success is judged by the driver being registered now, not by the installer's exit code.
    if (OdbcDriverInstalled(OdbcDriverName)) {
      AddLog("Драйвер успешно установлен");
    } else {
      // The installer's own exit status says what went wrong; errno here says nothing.
      AddFailedLog("Неуспешная установка ODBC драйвера, код ошибки:" + std::to_string(ExitCode));
      platform::ShowMessage(windowTitle().toStdString(),
                            "Ошибка выполнения программы инсталляции ODBC драйверов\n"
                            "Автоматическое создание источника данных невозможно\n",
                            platform::MessageKind::Error);
    }
    CloseProcessHandle(Process);
  } else {
    AddFailedLog("Неуспешный запуск установки, код ошибки:" + std::to_string(ErrorCode));
    platform::ShowMessage(windowTitle().toStdString(),
                          "Ошибка запуска программы инсталляции ODBC драйверов\n"
                          "Автоматическое создание источника данных невозможно\n\n"
                          "Код ошибки:" +
                              std::to_string(ErrorCode),
                          platform::MessageKind::Error);
  }
  AddLog("");
  AddLog(SetupStampedLine(OdbcDriverInstalled(OdbcDriverName)
                              ? " : Установка ODBC драйвера успешно завершена"
                              : " : Установка ODBC драйвера неуспешна"));
  AddLog("");
}

// Returns nothing when no data source exists or when it names this install's database; otherwise
// returns a description for the log and the page. This install's database means the SQLite3 driver
// with a file that resolves to BaseFolder/SetupBaseFileName, or the network driver with values
// equal to the recorded ones.
std::optional<std::string> TQuizaSetupCoreForm::ForeignDataSourceText() const {
  const DataSourceTarget Target = ReadDataSourceTarget(SetupDataSourceName);
  if (!Target.Found) {
    return std::nullopt;
  }
  const std::string Own = SetupJoinPath(BaseFolder, SetupBaseFileName);
  if (Target.Driver == OdbcDriverName && SameResolvedPath(Target.Database, Own)) {
    return std::nullopt;
  }
  // A data source with a Servername is described as a server even when its driver is not the
  // network one.
  if (Target.Driver == SetupNetworkOdbcDriverName || !Target.Servername.empty()) {
    std::string Recorded;
    // The record must match NetworkTargetText byte for byte. A missing or unreadable record makes
    // the data source count as foreign.
    if (Target.Driver == SetupNetworkOdbcDriverName &&
        ReadWholeFileText(Recorded, NetworkTargetPath()) && Recorded == NetworkTargetText(Target)) {
      return std::nullopt;
    }
    return "сервер PostgreSQL " + Target.Servername + ", порт " + Target.Port + ", база данных " +
           Target.Database;
  }
  if (!Target.Database.empty()) {
    return Target.Database;
  }
  // For example, "драйвер X, база данных не указана" for a data source of driver X with neither a
  // server nor a database.
  return "драйвер " + Target.Driver + ", база данных не указана";
}

void TQuizaSetupCoreForm::CreateLocalDataSource(const std::string& DatabasePath,
                                                bool& LocalDataSourceCreated) {
  AddLog(std::string("Создание локального источника данных ") + SetupDataSourceName);
  AddLog(" * ПРИМЕЧАНИЕ:");
  AddLog("   Локальный (однопользовательский/однозадачный) режим работы с базой данных");
  AddLog("   Одновременная работа нескольких приложений с базой данных невозможна");
  AddLog("   Для одновременной работы нескольких задач необходимо использовать");
  AddLog("   сервер БД и соответственно настроить ODBC источник данных.");
  AddLog("   * Указать сервер БД с которым идет работа (если он расположен на другой машине)");
  InfoLabel->setText(Q("Создание ODBC источника данных ") + SetupDataSourceName);
  InfoAddLabel->setText(Q("Параметры источника данных записываются в файл ") +
                        Q(UserOdbcIniPath()));
  BannerScope Banner(InfoLabel->text(),
                     Q("Локальный (однопользовательский/однозадачный) режим работы с базой "
                       "данных\n") +
                         InfoAddLabel->text());
  DisabledScope Disabled(this);
  // The administrator chose to point a data source that names another database at this install.
  std::optional<std::string> Replaced;
  // An existing data source is kept unless it was foreign at start and still is. Replaced then
  // holds its current target for the log.
  if (DataSourceExists(SetupDataSourceName)) {
    if (!ForeignDataSourceAtStart || !ForeignDataSourceText()) {
      AddLog(" * Операция пропущена: Источник данных уже существует");
      DataSourceKept = true;
      return;
    }
    Replaced = ForeignDataSourceText();
    // DataSourceKept makes RunSetup check whether the data source still names another database.
    // After a successful replacement that check finds nothing, so no note is added.
    DataSourceKept = true;  // until this install's replaces it
  }
  // The checks run in order, and only the first one that fails is logged.
  if (!OdbcDriverInstalled(OdbcDriverName)) {
    AddFailedLog(" * Создание невозможно: Не найден ODBC драйвер");
  } else if (!OdbcIniValueSafe(DatabasePath)) {
    // A line feed in the path would end the entry there and start another one.
    AddFailedLog(
        " * Создание невозможно: Путь к базе данных содержит перевод строки или другой "
        "управляющий символ: " +
        DatabasePath);
  } else if (!FileExists(DatabasePath)) {
    // A data source over a missing file would only fail later, in every program.
    AddFailedLog(" * Создание невозможно: Не найдена рабочая база данных " + DatabasePath);
  } else if (!OdbcIniLineFits("Database", DatabasePath)) {
    // unixODBC would read the path back cut.
    AddFailedLog(
        " * Создание невозможно: Путь к базе данных длиннее, чем допускает файл "
        "unixODBC (" +
        std::to_string(DatabasePath.size()) + " байт, не более " +
        std::to_string(ODBCIniMaxLineLength - std::string("Database=").size()) +
        "): " + DatabasePath);
  } else {
    std::string SavedIni;
    bool HadIni = false;
    if (Replaced) {
      AddLog(std::string(" * Источник данных ") + SetupDataSourceName +
             " указывал на: " + *Replaced);
      // A user data source is replaced; a system one stays, hidden by the user's new one.
      HadIni = ReadWholeFileText(SavedIni, UserOdbcIniPath());
      // A removal that fails stops the step before anything is created.
      if (!RemoveUserDataSource(SetupDataSourceName)) {
        AddFailedLog(" * Ошибка создания источника данных");
        return;
      }
    }
    if (CreateDataSource(SetupDataSourceName, DatabasePath)) {
      // The data source must also name this install's file after writing, or the step counts as
      // failed.
      if (DataSourceExists(SetupDataSourceName) && !ForeignDataSourceText()) {
        LocalDataSourceCreated = true;
        AddLog("Источник данных создан успешно");
      } else {
        AddFailedLog(" * Ошибка проверки источника данных");
      }
    } else {
      AddFailedLog(" * Ошибка создания источника данных");
      if (HadIni) {
        // The data source it replaced is put back as it was.
        WriteWholeFileText(SavedIni, UserOdbcIniPath());
      }
    }
  }
}

void TQuizaSetupCoreForm::CreateNetworkDataSourceStep() {
  AddLog(std::string("Создание сетевого источника данных ") + SetupDataSourceName);
  InfoLabel->setText(Q("Создание ODBC источника данных ") + SetupDataSourceName);
  InfoAddLabel->setText(Q("Укажите параметры источника и нажмите [OK]"));
  BannerScope Banner(InfoLabel->text(), InfoAddLabel->text());
  // An existing data source is never replaced in the network mode, whatever it names.
  if (DataSourceExists(SetupDataSourceName)) {
    AddLog(" * Операция пропущена: Источник данных уже существует");
    DataSourceKept = true;
    return;
  }
  if (!OdbcDriverInstalled(SetupNetworkOdbcDriverName)) {
    AddFailedLog(" * Создание невозможно: Не найден ODBC драйвер");
    return;
  }
  // The parameters are confirmed or changed in a dialog of their own, as the driver's dialog
  // would have them, with the login the setup connects with.
  TNetworkLoginForm Dialog(BaseServerNameEdit->text().trimmed().toStdString(),
                           BaseServerPortEdit->text().trimmed().toStdString(),
                           BaseServerDatabaseEdit->text().trimmed().toStdString(), this);
  // The values are read even after a cancel, and the helper gets Confirmed with them. The edits
  // are updated only when the dialog was confirmed.
  const bool Confirmed = Dialog.exec() == QDialog::Accepted;
  const std::string Server = Dialog.Server();
  // A port is shown, logged and written as the number it is; a text that is no port stays as
  // typed, for the step to refuse.
  const std::string TypedPort = Dialog.Port();
  const std::string CanonicalPort = CanonicalPortText(TypedPort);
  const std::string Port = CanonicalPort.empty() ? TypedPort : CanonicalPort;
  const std::string Database = Dialog.Database();
  const std::string User = Dialog.User();
  if (Confirmed) {
    BaseServerNameEdit->setText(Q(Server));
    BaseServerPortEdit->setText(Q(Port));
    BaseServerDatabaseEdit->setText(Q(Database));
  }
  // The window is disabled only after the dialog has closed, so it cannot affect the dialog.
  DisabledScope Disabled(this);
  AddLog(" * ПРИМЕЧАНИЕ:");
  AddLog("   Сервер PostgreSQL " + Server + ", порт " + Port + ", база данных " + Database +
         ", пользователь " + User);
  AddLog("   Схема базы данных создается на сервере из файла update/base/quiza-postgresql.sql");
  AddLog(
      "   Имя пользователя и пароль БД указываются при запуске программ (-DBuser, "
      "-DBpassfile)");
  std::optional<std::string> Error;
  // The leading :: selects the free function of this name, not this member. Error is set when the
  // server refuses the connection.
  AddStepLog(::CreateNetworkDataSourceStep(
      SetupDataSourceName, {Confirmed, Server, Port, Database, User, Dialog.Password()},
      NetworkLogin, Error));
  // The data source did not exist before this step: one there now is this install's. Its values
  // are recorded as the driver manager reads them back. A record that cannot be written leaves
  // the data source to be named as another database's by later runs, never the other way round.
  if (DataSourceExists(SetupDataSourceName)) {
    const DataSourceTarget Written = ReadDataSourceTarget(SetupDataSourceName);
    // Only a data source of the network driver is recorded, so the record always describes a
    // PostgreSQL target.
    if (Written.Driver == SetupNetworkOdbcDriverName) {
      WriteWholeFileText(NetworkTargetText(Written), NetworkTargetPath());
    }
  }
  // The message repeats the values tried, with the driver's diagnostics.
  if (Error) {
    platform::ShowMessage(windowTitle().toStdString(),
                          "Ошибка подключения к серверу базы данных\n" + Server + ", порт " + Port +
                              ", база данных " + Database + ", пользователь " + User + "\n\n" +
                              *Error + "\n\nИсточник данных не создан",
                          platform::MessageKind::Error);
  }
}

void TQuizaSetupCoreForm::RunSetup() {
  bool LocalDataSourceCreated = false;

  // Cleared at the start of the run; the data source steps set it when they leave a data source as
  // they found it.
  DataSourceKept = false;

  // 1. Header.
  AddLog(SetupStampedLine(UpdateMode ? " : Обновление системы" : " : Установка системы"));
  AddLog("");

  // 2. The working database.
  const std::string DatabasePath = SetupJoinPath(BaseFolder, SetupBaseFileName);
  std::string CopyFailure;
  // Only a returned line is logged. A non-empty CopyFailure adds its detail and counts the line as
  // a failure.
  if (auto Line = CopyInitialDatabase(SetupJoinPath(BaseSourceFolder, SetupBaseFileName),
                                      DatabasePath, &CopyFailure)) {
    AddLog(*Line);
    if (!CopyFailure.empty()) {
      AddLog("   " + CopyFailure);
      AddFailure(*Line);
    }
  }

  // 3, 4. Desktop and start-up shortcuts. The network mode's start-up shortcut needs the login
  // that the data-source step checks: it is made after that step.
  const std::string DesktopName = "Ярлык на Рабочем столе";
  AddStatusLog(SetupMakeDesktopLinkCheckBox->isChecked()
                   ? LinkCreateStatus(DesktopLink, DesktopName)
                   : LinkRemoveStatus(DesktopLink, DesktopName));
  const std::string AutoRunName = "Ярлык автозапуска сервера";
  // In the network mode, the start-up shortcut needs the login that the data source step checks,
  // so it is made in step 6.
  const bool NetworkAutoRun =
      BaseModeMultiUserRadioButton->isChecked() && SetupMakeServAutoLinkCheckBox->isChecked();
  // Otherwise the start-up shortcut is created or removed now, according to its box.
  if (!NetworkAutoRun) {
    AddStatusLog(SetupMakeServAutoLinkCheckBox->isChecked()
                     ? LinkCreateStatus(ServerAutoRunLink, AutoRunName)
                     : LinkRemoveStatus(ServerAutoRunLink, AutoRunName));
  }

  // 5. The program group and its items.
  if (SetupMakeProgramsGroupCheckBox->isChecked()) {
    // The menu group is made only when it has a name; the items are made either way.
    if (!ProgramsGroup.IsEmpty()) {
      AddStatusLog(
          MenuGroupCreateStatus(ProgramsGroup, "Рабочая группа Программы->" + ProgramGroupName));
    }
    AddStatusLog(LinkCreateStatus(BackOfficeMenuItem, "Пункт меню для приложения"));
    AddStatusLog(LinkCreateStatus(ServerMenuItem, "Пункт меню для сервера"));
    AddStatusLog(LinkCreateStatus(UserManualMenuItem, "Пункт рук. пользователя"));
    AddStatusLog(LinkCreateStatus(AdminManualMenuItem, "Пункт рук. администратора"));
  }

  // 6. The data source.
  if (BaseModeMonoUserRadioButton->isChecked()) {
    CreateLocalDataSource(DatabasePath, LocalDataSourceCreated);
  } else if (BaseModeMultiUserRadioButton->isChecked()) {
    CreateNetworkDataSourceStep();
    if (NetworkAutoRun) {
      AddStepLog(CreateNetworkAutoRunLink(ServerAutoRunLink, AutoRunName, NetworkLogin,
                                          ServerPasswordFilePath));
    }
  } else {
    // The skip choice keeps whatever exists.
    DataSourceKept = DataSourceExists(SetupDataSourceName);
    AddLog(DataSourceKept ? "Соединение с базой данных не изменялось"
                          : "Соединение с базой данных не настраивалось");
  }
  // A data source kept as it was that names another database: the programs of this install
  // will work on that one.
  if (DataSourceKept) {
    if (auto Foreign = ForeignDataSourceText()) {
      const std::string Line = std::string(" * Источник данных ") + SetupDataSourceName +
                               " указывает не на базу данных этой установки: " + *Foreign;
      AddLog(Line);
      // substr(3) drops the leading " * " so the Done page shows the sentence alone.
      Notes.push_back(VisibleText(Line.substr(3)));
      // The hint is given only when the data source was foreign at start and FormCreate left the
      // local mode enabled, that is, only when redirecting it is possible.
      if (ForeignDataSourceAtStart && BaseModeMonoUserRadioButton->isEnabled()) {
        const std::string Hint =
            "   Чтобы он указывал на базу данных этой установки, выберите подробную установку "
            "(настройку) и однопользовательский режим";
        AddLog(Hint);
        Notes.push_back(Hint.substr(3));
      }
    }
  }

  // 7. Which data source the programs will use.
  const bool DataSourceFound = DataSourceExists(SetupDataSourceName);
  AddLog(std::string(DataSourceFound ? "Для работы будет использован источник данных "
                                     : "Для работы системы необходим источник данных ") +
         SetupDataSourceName);
  AddLog("");

  // 8. Footer; a run with a failed step says so and names the steps.
  if (!Failures.empty()) {
    AddLog(" * ОШИБКИ:");
    for (const std::string& Failure : Failures) {
      AddLog("   " + Failure);
    }
    AddLog("");
  }
  std::string Footer =
      UpdateMode ? " : Программа обновления завершена" : " : Программа установки завершена";
  if (!Failures.empty()) {
    Footer += " с ошибками";
  }
  AddLog(SetupStampedLine(Footer));
  AddLog("");

  // 9. The result.
  InfoLabel->setText(Failures.empty() ? Q("Программа завершена")
                                      : Q("Программа завершена с ошибками"));
  QStringList AddLines;
  // The local-mode line appears only when this run created the data source, not when it found or
  // kept one.
  if (DataSourceFound) {
    if (LocalDataSourceCreated) {
      AddLines << Q("Локальный (однопользовательский/однозадачный) режим работы с базой данных");
    }
  } else {
    AddLines << Q("Для работы системы необходим источник данных ") + SetupDataSourceName;
  }
  for (const std::string& Failure : Failures) {
    AddLines << Q(Failure);
  }
  for (const std::string& Note : Notes) {
    AddLines << Q(Note);
  }
  InfoAddLabel->setText(AddLines.join('\n'));

  // The Done page's texts may need more room than the page had.
  FitToContents();

  // 10. The log file.
  if (!AppendSetupLog(SetupLogPath, Log)) {
    platform::ShowMessage(windowTitle().toStdString(),
                          "Ошибка записи файла журнала инсталляции\n" + SetupLogPath,
                          platform::MessageKind::Error);
  }
}
