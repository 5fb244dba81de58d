#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "setup/SetupActions.h"
#include "setup/SetupLink.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QStackedWidget;
class QWidget;

// The setup wizard: six pages without tabs, stepped by "< Назад" and "Далее >"; the Done page
// performs the install actions and shows their log.
class TQuizaSetupCoreForm : public QDialog {
 public:
  enum Page {
    LogoPage = 0,
    DSNPage = 1,
    RunPage = 2,
    ODBCDrvInstPage = 3,
    DonePage = 4,
    MessPage = 5
  };

  explicit TQuizaSetupCoreForm(QWidget* Owner = nullptr);

  void FormCreate();
  void ButtonPrevClick();
  void ButtonNextClick();
  void ButtonExitClick();
  // Asks before the wizard closes on any page but Done; true when it may close.
  bool FormClose();
  void BaseModeMonoUserRadioButtonClick();
  void BaseModeMultiUserRadioButtonClick();
  void BaseModeSkipSetupRadioButtonClick();
  void SetupMakeServAutoLinkCheckBoxClick();
  void URLLabelClick(QLabel* Label);
  void ODBCInfoButtonClick();
  void ODBCAdminButtonClick();
  void UpdateBaseInfo();
  void InstallOdbcDriver();
  void RunSetup();

  int PageIndex() const;
  // The lines of the operations log, as LogMemo holds them.
  const std::vector<std::string>& LogLines() const { return Log; }
  // The steps of the last RunSetup (and the driver installation) that failed, as logged.
  const std::vector<std::string>& FailedSteps() const { return Failures; }

  bool UpdateMode = false;
  bool OracleModel = false;

  QStackedWidget* SetupPageControl = nullptr;
  QWidget* LogoTabSheet = nullptr;
  QWidget* DSNTabSheet = nullptr;
  QWidget* RunTabSheet = nullptr;
  QWidget* ODBCDrvInstTabSheet = nullptr;
  QWidget* DoneTabSheet = nullptr;
  QWidget* MessTabSheet = nullptr;

  QLabel* ProductDescLabel = nullptr;
  QLabel* VerSignLabel = nullptr;
  QLabel* VerLabel = nullptr;
  QLabel* MakerLabel = nullptr;
  QLabel* URLLabel = nullptr;
  QGroupBox* SetupModeGroupBox = nullptr;
  QWidget* SetupModeInstallPanel = nullptr;
  QRadioButton* SetupModeInstallFastRadioButton = nullptr;
  QRadioButton* SetupModeInstallFullRadioButton = nullptr;
  QWidget* SetupModeUpdatePanel = nullptr;
  QRadioButton* SetupModeUpdateFastRadioButton = nullptr;
  QRadioButton* SetupModeUpdateFullRadioButton = nullptr;

  QLabel* BaseSignLabel = nullptr;
  QRadioButton* BaseModeMonoUserRadioButton = nullptr;
  QRadioButton* BaseModeMultiUserRadioButton = nullptr;
  QRadioButton* BaseModeSkipSetupRadioButton = nullptr;
  QLabel* BaseModeMonoUserLabel = nullptr;
  QLabel* BaseModeMultiUserLabel = nullptr;
  QLabel* BaseModeSkipSetupLabel = nullptr;
  // The PostgreSQL server of the network mode: host (or socket folder), port and database.
  QGroupBox* BaseServerGroupBox = nullptr;
  QLineEdit* BaseServerNameEdit = nullptr;
  QLineEdit* BaseServerPortEdit = nullptr;
  QLineEdit* BaseServerDatabaseEdit = nullptr;
  QLabel* BaseInfoDataSourceSignLabel = nullptr;
  QLabel* BaseInfoDriverSignLabel = nullptr;
  QLabel* BaseInfoServerSignLabel = nullptr;
  QLabel* BaseInfoDataSourceLabel = nullptr;
  QLabel* BaseInfoDriverLabel = nullptr;
  QLabel* BaseInfoServerLabel = nullptr;

  QCheckBox* SetupMakeDesktopLinkCheckBox = nullptr;
  QCheckBox* SetupMakeProgramsGroupCheckBox = nullptr;
  QCheckBox* SetupMakeServAutoLinkCheckBox = nullptr;
  QLabel* SetupMakeServStartupSignLabel = nullptr;
  QLabel* SetupMakeServStartupTextLabel = nullptr;
  QLabel* SetupMakeServStartupTextAddLabel = nullptr;

  QLabel* ODBCDrvInstTextLabel = nullptr;
  QLabel* ODBCDrvInstLicenseLabel = nullptr;
  QLabel* ODBCDrvInstDevURLLabel = nullptr;

  QLabel* InfoLabel = nullptr;
  QLabel* InfoAddLabel = nullptr;
  QPlainTextEdit* LogMemo = nullptr;

  QLabel* MessBaseSkipSetupRadioButtonManualLabel = nullptr;
  QLabel* MessBaseSkipSetupRadioButtonKeepLabel = nullptr;
  QLabel* MessBaseSkipSetupManualLabel = nullptr;
  QLabel* MessBaseSkipSetupKeepLabel = nullptr;
  QLabel* MessSetupModeInstallLabel = nullptr;
  QLabel* MessSetupModeUpdateLabel = nullptr;

  QPushButton* ODBCInfoButton = nullptr;
  QPushButton* ODBCAdminButton = nullptr;
  QPushButton* ButtonPrev = nullptr;
  QPushButton* ButtonNext = nullptr;
  QPushButton* ButtonExit = nullptr;

 public:
  void reject() override;

 private:
  void BuildPages();
  // Grows the window so that every page shows all its texts (never shrinks it).
  void FitToContents();
  void SetPage(int Index);
  void AddLog(const std::string& Line);
  // Keeps a failed step for the log's summary and the Done page.
  void AddFailure(const std::string& Line);
  void AddFailedLog(const std::string& Line);
  // Logs the line of a shortcut or group step; a failed one is kept as a failure.
  void AddStatusLog(const std::string& Line);
  // Logs a step's lines, each as its kind says.
  void AddStepLog(const SetupStepLog& Lines);
  // What the existing data source names when that is not this install's database (another
  // install's file, a server); nothing when there is no data source or it is this install's.
  std::optional<std::string> ForeignDataSourceText() const;
  // The single-user data source step, and the network one: its login is asked in a dialog,
  // checked and written by the install steps.
  void CreateLocalDataSource(const std::string& DatabasePath, bool& LocalDataSourceCreated);
  void CreateNetworkDataSourceStep();
  bool CreatingModeChosen() const;
  // The ODBC driver the chosen mode writes its data source for.
  std::string ChosenDriverName() const;
  void SelectBaseModeLabel(QLabel* Chosen);

  std::vector<std::string> Log;
  std::vector<std::string> Failures;
  std::vector<std::string> Notes;  // shortcuts of another install, kept; another database named
  // The data source as found when the wizard was created, when it named another database: the
  // administrator may then choose the single-user mode to point it at this install.
  std::optional<std::string> ForeignDataSourceAtStart;
  // The data-source step of this run kept an existing data source as it was.
  bool DataSourceKept = false;
  // The database login of the network mode, once the server took it in this run.
  NetworkLoginClass NetworkLogin;
};

extern TQuizaSetupCoreForm* QuizaSetupCoreForm;
