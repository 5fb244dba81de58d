/*
 * Builds the back office's main window and routes its commands. The constructor makes each menu
 * action through MakeAction and fills the menu bar. It lays out a navigation panel, whose entries
 * come from AddNavEntry, a thin strip that brings the panel back, and the MDI area, and then
 * connects each action to its command. Most commands first make sure the data module they need
 * exists and then show one instance of their work window in the MDI area. Clicks on navigation
 * labels and on the strip come in through eventFilter, panel visibility is kept in step by
 * SetNavPanelVisible, and closing asks all work windows before the message loop ends.
 */
#include "backoffice/mainwindow/QuizaMainFormUnit.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

#include "backoffice/constructor/QuizaItemWizardRegistry.h"
#include "backoffice/mail/QuizaMailDataModuleUnit.h"
#include "backoffice/mail/QuizaMailLetterListFormUnit.h"
#include "backoffice/mail/QuizaMailSendUnit.h"
#include "backoffice/mainwindow/MDIChildListFormUnit.h"
#include "backoffice/mainwindow/QuizaAboutFormUnit.h"
#include "backoffice/plans/QuizaPlanDataModuleUnit.h"
#include "backoffice/plans/QuizaPlanGridFormUnit.h"
#include "backoffice/results/QuizaActResultDataModuleUnit.h"
#include "backoffice/results/QuizaActResultGridFormUnit.h"
#include "backoffice/results/QuizaActResultListFormUnit.h"
#include "backoffice/results/QuizaActResultWindowSwitch.h"
#include "backoffice/results/QuizaSelectDataFormUnit.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/staff/QuizaPersonDataModuleUnit.h"
#include "backoffice/staff/QuizaPersonDepGridFormUnit.h"
#include "backoffice/staff/QuizaPersonGridFormUnit.h"
#include "backoffice/staff/QuizaPersonWPosGridFormUnit.h"
#include "backoffice/testlib/QuizaListFormUnit.h"
#include "backoffice/webserver/QuizaWebServerAdminFormUnit.h"
#include "core/QuizaSetupHeader.h"
#include "core/QuizaTestLibrary.h"
#include "core/ui/QuizaSetupFormUnit.h"
#include "lib/NovixFileUtils.h"
#include "lib/widgets/NovixBaseAdminBackupFormUnit.h"
#include "lib/widgets/NovixBaseAdminRestoreFormUnit.h"
#include "platform/base/Messages.h"

// The start-up sets this after creating the window; the destructor clears it, so it does not point
// at a destroyed window.
TQuizaMainForm* QuizaMainForm = nullptr;

// SetUpActionExecute locks the test base path whenever this returns a non-zero count; that check
// also accepts the function being empty.
std::function<std::size_t()> QuizaEditRegistrySize = [] { return EditRegistry.size(); };

namespace {

constexpr const char* UserManualPath = "doc/manual/ZolvTest_UserManual.pdf";
constexpr const char* AdminManualPath = "doc/manual/ZolvTest_AdminManual.pdf";

// The action a navigation label executes.
constexpr const char* NavActionProperty = "quizaNavAction";

void ShowOpenError(const std::string& Path) {
  platform::ShowMessage(ApplicationTitle(), "Ошибка открытия файла " + Path,
                        platform::MessageKind::Error, platform::MessageButtons::Ok);
}

}  // namespace

void OpenHelpDocument(const std::string& Path) {
  struct stat Info {};
  // Only an existing regular file goes on: a missing path or a directory shows the open error at
  // once.
  if (::stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) {
    ShowOpenError(Path);
    return;
  }
  // A relative path such as the manual paths above is made absolute against the current working
  // directory, as a file URL needs a full path.
  const QString Absolute = QFileInfo(QString::fromStdString(Path)).absoluteFilePath();
  // When the desktop cannot open the file, the same error as for a missing file is shown.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Absolute))) {
    ShowOpenError(Path);
  }
}

TQuizaMainForm::TQuizaMainForm(QWidget* Owner) : TQuizaWorkWindowHost(Owner) {
  setWindowTitle(QString::fromStdString(ApplicationTitle()));
  resize(785, 560);
  // Centred on the desktop.
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    // With the 785 by 560 size and an available area of 1920 by 1040 at the origin, the centre
    // goes to (959, 519) and the window to (567, 240). Without a primary screen the window keeps
    // the position Qt gives it.
    QRect Frame(QPoint(0, 0), size());
    Frame.moveCenter(Screen->availableGeometry().center());
    move(Frame.topLeft());
  }

  // Actions
  PersonGridAction = MakeAction("&Список сотрудников", Qt::Key_F2);
  TestGridAction = MakeAction("&Список тестов", Qt::Key_F3);
  PlanGridAction = MakeAction("&Планы тестирования", Qt::Key_F4);
  ActGridAction = MakeAction("&Результаты тестирования (весь список)", Qt::Key_F5);
  ActListAction = MakeAction("Результаты тестирования (по &тестам)", Qt::CTRL | Qt::Key_F5);
  GraphAction = MakeAction("&Анализ результатов", Qt::Key_F6);
  MailMessGridAction = MakeAction("EMail &Оповещения", Qt::Key_F7,
                                  "Перечень сообщений подготовленных email системой оповещения");
  MailSendAction =
      MakeAction("Отправить почту", {},
                 "Отправить ожидающие сообщения системы оповещения сотрудников по email");
  PersonDepGridAction = MakeAction("&Подразделения", {});
  PersonWPosGridAction = MakeAction("&Должности", {});
  WebServerAdminAction = MakeAction("Управление &сервером", Qt::CTRL | Qt::Key_A);
  SetUpAction = MakeAction("&Настройки", {});
  MakeNewTestAction = MakeAction("&Конструктор тестов", {});
  BackupAction = MakeAction("Архивация БД", {});
  RestoreAction = MakeAction("Восстановление БД", {});
  WindowListAction = MakeAction("&Список окон", Qt::Key_F12);
  WindowCascadeAction = MakeAction("&Каскадом", {}, "Расположить дочерние окна каскадом");
  WindowMinimizeAllAction = MakeAction("Сверну&ть все", {});
  WindowArrangeAction =
      MakeAction("&Выровнять значки", {},
                 "Значки минимизированых (свернутых) окон будут выровнены\nпо нижнему краю "
                 "главного окна");
  WindowCloseAction = MakeAction("&Закрыть текущее", {});
  HelpUserAction = MakeAction("&Помощь", Qt::Key_F1);
  HelpAdminAction = MakeAction("&Справочник администратора", {});
  HelpAboutAction = MakeAction("&О программе", Qt::SHIFT | Qt::Key_F1);
  ExitAction = MakeAction("Выход", {});
  MainMenuNavPanelItem = MakeAction("Панель навигации", Qt::Key_F9);
  // Checked at the start because the navigation panel starts shown; SetNavPanelVisible keeps the
  // check in step afterwards.
  MainMenuNavPanelItem->setCheckable(true);
  MainMenuNavPanelItem->setChecked(true);

  // Menu
  QMenu* File = menuBar()->addMenu("&Файл");
  File->addAction(MailSendAction);
  File->addAction(SetUpAction);
  File->addSeparator();
  File->addAction(WebServerAdminAction);
  File->addSeparator();
  File->addAction(BackupAction);
  File->addAction(RestoreAction);
  File->addSeparator();
  File->addAction(ExitAction);
  QMenu* Tests = menuBar()->addMenu("&Тесты");
  Tests->addAction(TestGridAction);
  Tests->addAction(MakeNewTestAction);
  QMenu* Staff = menuBar()->addMenu("&Сотрудники");
  Staff->addAction(PersonGridAction);
  Staff->addAction(PlanGridAction);
  Staff->addSeparator();
  Staff->addAction(MailMessGridAction);
  Staff->addSeparator();
  // The two register actions have no shortcut and no navigation entry, so this submenu is the only
  // way to them.
  QMenu* Registers = Staff->addMenu("Сп&равочники");
  Registers->addAction(PersonDepGridAction);
  Registers->addAction(PersonWPosGridAction);
  QMenu* Results = menuBar()->addMenu("&Результаты");
  Results->addAction(ActGridAction);
  Results->addAction(ActListAction);
  Results->addSeparator();
  Results->addAction(GraphAction);
  QMenu* Windows = menuBar()->addMenu("&Окна");
  Windows->addAction(WindowCascadeAction);
  Windows->addAction(WindowMinimizeAllAction);
  Windows->addAction(WindowArrangeAction);
  Windows->addAction(WindowCloseAction);
  Windows->addSeparator();
  Windows->addAction(WindowListAction);
  Windows->addSeparator();
  Windows->addAction(MainMenuNavPanelItem);
  QMenu* Help = menuBar()->addMenu("&Помощь");
  Help->addAction(HelpUserAction);
  Help->addAction(HelpAboutAction);
  Help->addAction(HelpAdminAction);

  // Client area: navigation panel, its shower strip and the MDI area.
  auto* Central = new QWidget(this);
  auto* CentralLayout = new QHBoxLayout(Central);
  CentralLayout->setContentsMargins(0, 0, 0, 0);
  CentralLayout->setSpacing(0);

  NavPanelOutter = new QWidget(Central);
  NavPanelOutter->setMinimumWidth(105);
  // The fixed horizontal policy keeps the panel at its own width when the window is resized; the
  // MDI area takes the change.
  NavPanelOutter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  auto* OutterLayout = new QVBoxLayout(NavPanelOutter);
  OutterLayout->setContentsMargins(3, 3, 3, 3);
  auto* InnerFrame = new QFrame(NavPanelOutter);
  InnerFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  NavPanelInner = InnerFrame;
  auto* InnerLayout = new QVBoxLayout(NavPanelInner);
  InnerLayout->setSpacing(8);
  OutterLayout->addWidget(NavPanelInner);
  // Each entry's image and label land in the named members and trigger the same action as the menu
  // item; the key text is only a hint, the shortcut itself belongs to the action.
  AddNavEntry(NavPersonGridIconImage, NavPersonGridIconLabel, "Сотрудники", "F2", PersonGridAction,
              QStyle::SP_DirHomeIcon);
  AddNavEntry(NavTestGridIconImage, NavTestGridIconLabel, "Тесты", "F3", TestGridAction,
              QStyle::SP_FileDialogDetailedView);
  AddNavEntry(NavPlanGridIconImage, NavPlanGridIconLabel, "Планы тестирования", "F4",
              PlanGridAction, QStyle::SP_FileDialogListView);
  AddNavEntry(NavActGridIconImage, NavActGridIconLabel, "Результаты", "F5", ActGridAction,
              QStyle::SP_DialogApplyButton);
  AddNavEntry(NavGraphIconImage, NavGraphIconLabel, "Анализ результатов", "F6", GraphAction,
              QStyle::SP_FileDialogContentsView);
  AddNavEntry(NavMailMessGridIconImage, NavMailMessGridIconLabel, "EMail Оповещения", "F7",
              MailMessGridAction, QStyle::SP_MessageBoxInformation);
  // The stretch pushes the hide button to the bottom of the panel.
  InnerLayout->addStretch(1);
  NavPanelHideButton = new QPushButton("<< Скрыть (F9)", NavPanelInner);
  NavPanelHideButton->setToolTip(
      "Спрятать / Отобразить панель навигации (F9)\n(Доступно в меню Окна->Панель навигации)");
  InnerLayout->addWidget(NavPanelHideButton);

  // The 5-pixel strip is shown only while the panel is hidden; a left click on it, caught in
  // eventFilter, shows the panel again. It starts hidden because the panel starts shown.
  NavPanelShower = new QWidget(Central);
  NavPanelShower->setFixedWidth(5);
  NavPanelShower->setCursor(Qt::PointingHandCursor);
  NavPanelShower->setAutoFillBackground(true);
  NavPanelShower->installEventFilter(this);
  NavPanelShower->hide();

  MainMDIArea = new QMdiArea(Central);
  // A work window that is larger than the area, or moved partly out of it, can be scrolled into
  // view.
  MainMDIArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MainMDIArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  MainMDIArea->setBackground(palette().brush(QPalette::Dark));
  CentralLayout->addWidget(NavPanelOutter);
  CentralLayout->addWidget(NavPanelShower);
  // Stretch factor 1 gives the MDI area all the width the panel and the strip leave.
  CentralLayout->addWidget(MainMDIArea, 1);
  setCentralWidget(Central);

  // Status bar
  MainStatusBar = statusBar();
  const int Widths[3] = {250, 80, 50};
  const QString Texts[3] = {"ZolvTest - BackOffice application",
                            "Ver:" + QString::fromStdString(ReadFileVersion()), "Quiza"};
  // The widths 250, 80 and 50 are minimums; only the third panel gets stretch 1 and takes the rest
  // of the bar.
  for (int i = 0; i < 3; ++i) {
    MainStatusBarPanels[i] = new QLabel(Texts[i], MainStatusBar);
    MainStatusBarPanels[i]->setMinimumWidth(Widths[i]);
    MainStatusBarPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    MainStatusBar->addWidget(MainStatusBarPanels[i], i == 2 ? 1 : 0);
  }

  // Commands of this window
  connect(SetUpAction, &QAction::triggered, this, [this] { SetUpActionExecute(); });
  // The backup and restore dialogs are modal and exist only for the length of their exec call.
  connect(BackupAction, &QAction::triggered, this, [this] {
    TNovixBaseAdminBackupForm form(this);
    form.exec();
  });
  connect(RestoreAction, &QAction::triggered, this, [this] {
    TNovixBaseAdminRestoreForm form(this);
    form.exec();
  });
  // Each work window is shown through ShowSingletonWindow with its global form pointer.
  connect(TestGridAction, &QAction::triggered, this,
          [this] { ShowSingletonWindow(QuizaListForm); });
  connect(MakeNewTestAction, &QAction::triggered, this, [] { MakeNewTest(); });
  connect(PersonGridAction, &QAction::triggered, this, [this] {
    // The data module is created on demand here, before the window is shown; StartupObjects
    // deletes it at the end of the run.
    EnsureDataModule(QuizaPersonDataModule);
    ShowSingletonWindow(QuizaPersonGridForm);
  });
  connect(PersonDepGridAction, &QAction::triggered, this,
          [this] { ShowSingletonWindow(QuizaPersonDepGridForm); });
  connect(PersonWPosGridAction, &QAction::triggered, this,
          [this] { ShowSingletonWindow(QuizaPersonWPosGridForm); });
  connect(PlanGridAction, &QAction::triggered, this, [this] {
    EnsureDataModule(QuizaPlanDataModule);
    ShowSingletonWindow(QuizaPlanGridForm);
  });
  // The result windows open each other as children of the program's main window.
  QuizaShowActResultGridForm = [] {
    // The callbacks go through QuizaWorkWindowHost rather than capturing this, so they reach the
    // host the start-up registered, which is this window.
    QuizaWorkWindowHost->ShowSingletonWindow(QuizaActResultGridForm);
  };
  QuizaShowActResultListForm = [] {
    QuizaWorkWindowHost->ShowSingletonWindow(QuizaActResultListForm);
  };
  connect(ActGridAction, &QAction::triggered, this, [this] {
    EnsureDataModule(QuizaActResultDataModule);
    ShowSingletonWindow(QuizaActResultGridForm);
  });
  connect(ActListAction, &QAction::triggered, this, [this] {
    EnsureDataModule(QuizaActResultDataModule);
    ShowSingletonWindow(QuizaActResultListForm);
  });
  connect(GraphAction, &QAction::triggered, this, [this] {
    // Analysis uses the result data module too, so it is ensured as for the two result lists.
    EnsureDataModule(QuizaActResultDataModule);
    ShowSingletonWindow(QuizaSelectDataForm);
  });
  connect(WebServerAdminAction, &QAction::triggered, this,
          [this] { ShowSingletonWindow(QuizaWebServerAdminForm); });
  connect(MailMessGridAction, &QAction::triggered, this, [this] {
    EnsureDataModule(QuizaMailDataModule);
    ShowSingletonWindow(QuizaMailLetterListForm);
  });
  connect(MailSendAction, &QAction::triggered, this, [] {
    // Sending has no work window: after the mail module is ensured, the send form runs through
    // RunShowingErrors.
    EnsureDataModule(QuizaMailDataModule);
    RunShowingErrors(ShowMailSendForm);
  });
  connect(WindowListAction, &QAction::triggered, this,
          [this] { ShowMDIChildList(this, MainMDIArea); });
  connect(WindowCascadeAction, &QAction::triggered, MainMDIArea, &QMdiArea::cascadeSubWindows);
  connect(WindowMinimizeAllAction, &QAction::triggered, this, [this] {
    for (QMdiSubWindow* Child : MainMDIArea->subWindowList()) {
      Child->showMinimized();
    }
  });
  connect(WindowArrangeAction, &QAction::triggered, this, [this] {
    // Minimised children in a row along the bottom edge, in creation order.
    int Left = 0;
    for (QMdiSubWindow* Child : MainMDIArea->subWindowList(QMdiArea::CreationOrder)) {
      if (Child->isMinimized()) {
        // Example: two minimised children 160 wide and 30 high in a viewport 500 high go to (0,
        // 470) and (160, 470); windows that are not minimised are skipped and take no room.
        Child->move(Left, MainMDIArea->viewport()->height() - Child->height());
        Left += Child->width();
      }
    }
  });
  connect(WindowCloseAction, &QAction::triggered, MainMDIArea, &QMdiArea::closeActiveSubWindow);
  connect(HelpUserAction, &QAction::triggered, this, [] { OpenHelpDocument(UserManualPath); });
  connect(HelpAdminAction, &QAction::triggered, this, [] { OpenHelpDocument(AdminManualPath); });
  connect(HelpAboutAction, &QAction::triggered, this, [this] {
    TQuizaAboutForm About(this);
    About.exec();
  });
  // Exit goes through close, so it passes the same closeEvent checks as the title bar's close
  // button.
  connect(ExitAction, &QAction::triggered, this, &QWidget::close);
  connect(MainMenuNavPanelItem, &QAction::triggered, this, [this] { MainMenuNavPanelItemClick(); });
  connect(NavPanelHideButton, &QPushButton::clicked, this, [this] { NavPanelHideButtonClick(); });
}

TQuizaMainForm::~TQuizaMainForm() {
  // Cleared only while the global still points at this window, so destroying another instance
  // leaves it alone.
  if (QuizaMainForm == this) {
    QuizaMainForm = nullptr;
  }
}

QAction* TQuizaMainForm::MakeAction(const QString& Caption, const QKeySequence& Key,
                                    const QString& Hint) {
  auto* Action = new QAction(Caption, this);
  Action->setShortcut(Key);
  // WindowShortcut makes the key work while focus is in any widget of this window, MDI children
  // included; adding the action to the window itself keeps the shortcut working apart from the
  // menus. An empty hint sets no tooltip or status tip.
  Action->setShortcutContext(Qt::WindowShortcut);
  if (!Hint.isEmpty()) {
    Action->setToolTip(Hint);
    Action->setStatusTip(Hint);
  }
  addAction(Action);
  return Action;
}

// Image and Label are out-parameters bound to the caller's members. Both carry the action in a
// dynamic property that eventFilter reads, and their enabled state follows the action: copied now,
// then updated on each changed signal; the connection's context is Entry, so it ends when the
// entry is destroyed.
void TQuizaMainForm::AddNavEntry(QLabel*& Image, QLabel*& Label, const QString& Caption,
                                 const QString& KeyHint, QAction* Action, int IconKind) {
  auto* Entry = new QWidget(NavPanelInner);
  auto* Grid = new QGridLayout(Entry);
  Grid->setContentsMargins(0, 0, 0, 0);
  Grid->setSpacing(1);
  auto* Hint = new QLabel(KeyHint, Entry);
  QPalette HintPalette = Hint->palette();
  HintPalette.setColor(QPalette::WindowText, HintPalette.color(QPalette::Highlight));
  Hint->setPalette(HintPalette);
  Hint->setAlignment(Qt::AlignRight | Qt::AlignTop);
  Image = new QLabel(Entry);
  Image->setPixmap(
      style()->standardIcon(static_cast<QStyle::StandardPixmap>(IconKind)).pixmap(32, 32));
  Image->setFixedSize(32, 32);
  Label = new QLabel(Caption, Entry);
  QFont Bold = Label->font();
  Bold.setBold(true);
  Label->setFont(Bold);
  Label->setAlignment(Qt::AlignCenter);
  Label->setWordWrap(true);
  for (QLabel* Clickable : {Image, Label}) {
    Clickable->setCursor(Qt::PointingHandCursor);
    Clickable->setProperty(NavActionProperty, QVariant::fromValue(static_cast<QObject*>(Action)));
    Clickable->installEventFilter(this);
    Clickable->setEnabled(Action->isEnabled());
  }
  connect(Action, &QAction::changed, Entry, [Action, Image, Label] {
    Image->setEnabled(Action->isEnabled());
    Label->setEnabled(Action->isEnabled());
  });
  // The icon centred above its caption, the key hint just left of it.
  constexpr int HintWidth = 22;
  Hint->setFixedWidth(HintWidth);
  auto* IconRow = new QHBoxLayout();
  IconRow->setSpacing(1);
  IconRow->addStretch(1);
  IconRow->addWidget(Hint, 0, Qt::AlignTop);
  IconRow->addWidget(Image);
  // This spacing equals the hint's width plus the 1-pixel layout spacing, balancing the hint on
  // the left so that the icon stays centred over its caption.
  IconRow->addSpacing(HintWidth + 1);
  IconRow->addStretch(1);
  Grid->addLayout(IconRow, 0, 0);
  Grid->addWidget(Label, 1, 0);
  NavPanelInner->layout()->addWidget(Entry);
}

bool TQuizaMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    // The strip is tested first, as it carries no action property.
    if (Watched == NavPanelShower) {
      NavPanelShowerClick();
      return true;
    }
    // For other watched widgets the stored action is read back; a widget without the property
    // gives a null object, the cast fails and the event falls through.
    if (auto* Action =
            qobject_cast<QAction*>(Watched->property(NavActionProperty).value<QObject*>())) {
      Action->trigger();
      return true;
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TQuizaMainForm::closeEvent(QCloseEvent* Event) {
  // The work windows are asked first, all of them before any closes: one that refuses (unsaved
  // edits) keeps the program running with every window it had.
  if (!CloseAllWorkWindows()) {
    Event->ignore();
    return;
  }
  QMainWindow::closeEvent(Event);
  // quit ends QApplication::exec in the start-up, so the run ends even if other top-level windows
  // are still open; an ignored close leaves the loop running.
  if (Event->isAccepted()) {
    QCoreApplication::quit();
  }
}

// Keeps the panel, the strip (shown exactly when the panel is not) and the menu check in step.
void TQuizaMainForm::SetNavPanelVisible(bool Visible) {
  NavPanelOutter->setVisible(Visible);
  NavPanelShower->setVisible(!Visible);
  MainMenuNavPanelItem->setChecked(Visible);
}

void TQuizaMainForm::NavPanelHideButtonClick() {
  SetNavPanelVisible(false);
}

void TQuizaMainForm::NavPanelShowerClick() {
  SetNavPanelVisible(true);
}

void TQuizaMainForm::MainMenuNavPanelItemClick() {
  // Toggles from the panel's own visibility, not from the action's checked state, which Qt has
  // already flipped before triggered; SetNavPanelVisible then sets the check to match.
  SetNavPanelVisible(NavPanelOutter->isHidden());
}

void TQuizaMainForm::SetUpActionExecute() {
  auto SetupForm = std::make_unique<TQuizaSetupForm>(this);
  SetupForm->SetupToForm(SetupHeader);
  // The test base path cannot change while EditRegistry has entries: with one entry open, the edit
  // is disabled and the warning label is shown.
  const bool Locked = QuizaEditRegistrySize && QuizaEditRegistrySize() != 0;
  SetupForm->TestBasePathEdit->setEnabled(!Locked);
  SetupForm->TestBasePathLockWarnLabel->setVisible(Locked);
  // Taken before the dialog writes into SetupHeader, so a change of path can be detected
  // afterwards.
  const std::string OldTestBasePath = SetupHeader.TestBasePath;

  if (SetupForm->exec() != QDialog::Accepted) {
    return;
  }
  SetupForm->FormToSetup(SetupHeader);
  // A failed save is reported, but the new settings stay in SetupHeader for this run.
  if (!SetupHeader.SaveToFile(SetupFileName)) {
    platform::ShowMessage(ApplicationTitle(),
                          std::string("Ошибка сохранения файла ") + SetupFileName,
                          platform::MessageKind::Error, platform::MessageButtons::Ok);
  }
  // Rescanning happens only when the path was editable and really changed; accepting with the same
  // path costs no scan.
  if (SetupForm->TestBasePathEdit->isEnabled() && SetupHeader.TestBasePath != OldTestBasePath) {
    SetTestBasePath(SetupHeader.TestBasePath);
    {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      struct RestoreCursor {
        // The guard restores the cursor even if ScanTestBase throws.
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
      } Restore;
      ScanTestBase();
    }
    // The list form's refresh is a callback and is called only when one is set.
    if (QuizaListFormRefreshView) {
      QuizaListFormRefreshView();
    }
  }
}
