/*
 * Shows one employee of QuizaPersonDataModule as a modal card with four tabs: own fields and
 * access, test results, planned tests and notes. Each bound control has a filler lambda that
 * copies data into it and a signal handler that writes user changes back through
 * RunPersonEditStep. Data-module changes call DataChange, which runs FillControls (with Filling_
 * set so the fillers' own signals write nothing back), updates the buttons, and reopens the detail
 * grids when another employee became current. The navigator bar depends on PersonGridReadOnly:
 * writable registers get insert, delete, edit, post and cancel for the person, read-only ones only
 * edit, post and cancel for the access copy. Any close goes through done, which drops pending
 * edits and sets Closing_ until the card is shown again.
 */
#include "backoffice/staff/QuizaPersonItemFormUnit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "backoffice/results/QuizaActResultValueFrameUnit.h"
#include "backoffice/results/QuizaGridNavigator.h"
#include "backoffice/results/QuizaResultGridTools.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/shell/QuizaUserDate.h"
#include "backoffice/staff/QuizaPersonDataModuleUnit.h"
#include "backoffice/staff/QuizaPersonEditStep.h"
#include "core/QuizaKeyGen.h"
#include "lib/widgets/NovixDBGridFunctions.h"
#include "lib/widgets/QuizaLimitedEdit.h"
#include "lib/widgets/QuizaLimitedMemo.h"
#include "platform/base/Messages.h"
#include "platform/db/DbError.h"
#include "platform/db/DbValue.h"

using platform::db::DatasetState;
using platform::db::Value;

namespace {

// Converts a UTF-8 literal to QString.
QString Q(const char* Text) {
  return QString::fromUtf8(Text);
}

// Gives an empty string for an empty dataset or a null field, so fillers can compare texts
// directly.
std::string FieldText(const platform::db::Dataset& D, const char* Field) {
  if (D.IsEmpty() || D.IsNull(Field)) {
    return {};
  }
  return D.AsString(Field);
}

// A stored date as the edit shows it ("ДД.ММ.ГГГГ").
std::string DateText(const platform::db::Dataset& D) {
  return D.IsEmpty() ? std::string() : UserDateText(D.Get("PERSON_BDATE"));
}

}  // namespace

TQuizaPersonItemForm::TQuizaPersonItemForm(QWidget* Owner)
    : QDialog(Owner), DataModule(QuizaPersonDataModule) {
  // As in the list window, the card needs the global data module and throws DbError without it.
  if (DataModule == nullptr) {
    throw platform::db::DbError("Не создан модуль данных сотрудников");
  }
  setWindowTitle(Q("Карточка сотрудника"));
  auto* Main = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setMinimumSize(489, 384);
  Main->addWidget(PageControl, 1);

  // "Сотрудник".
  auto* PersonPage = new QWidget(PageControl);
  auto* PersonPageLayout = new QVBoxLayout(PersonPage);
  auto* PersonGroup = new QGroupBox(Q(" Карточка сотрудника "), PersonPage);
  auto* Form = new QFormLayout(PersonGroup);
  PersonTNumEdit = new QLineEdit(PersonGroup);
  PersonIdEdit = new QLineEdit(PersonGroup);
  // The employee code is shown but never typed; its filler writes it.
  PersonIdEdit->setReadOnly(true);
  PersonIdEdit->setStyleSheet("background-color: lightgray");
  PersonFullNameEdit = new QLineEdit(PersonGroup);
  PersonDepCombo = new ZDBLookupComboBox(PersonGroup);
  PersonWPosCombo = new ZDBLookupComboBox(PersonGroup);
  PersonGradeCombo = new ZDBLookupComboBox(PersonGroup);
  PersonEMailEdit = new QLineEdit(PersonGroup);
  // The notes keep within their columns' 1,024 characters.
  PersonNotesMemo = new TQuizaLimitedMemo(1024, PersonGroup);
  PersonBDateEdit = new QLineEdit(PersonGroup);
  PersonBDateEdit->setPlaceholderText("ДД.ММ.ГГГГ");
  // The sizes of the employee's columns.
  new TQuizaEditLimit(10, PersonTNumEdit);
  new TQuizaEditLimit(250, PersonFullNameEdit);
  new TQuizaEditLimit(200, PersonEMailEdit);
  new TQuizaEditLimit(20, PersonBDateEdit);
  PersonGenderCombo = new ZDBLookupComboBox(PersonGroup);
  PersonStatusCombo = new ZDBLookupComboBox(PersonGroup);
  Form->addRow(Q("Таб.N"), PersonTNumEdit);
  Form->addRow(Q("Код сотрудника"), PersonIdEdit);
  Form->addRow(Q("Фамилия имя отчество"), PersonFullNameEdit);
  Form->addRow(Q("Отдел"), PersonDepCombo);
  Form->addRow(Q("Должность"), PersonWPosCombo);
  Form->addRow(Q("Образование"), PersonGradeCombo);
  Form->addRow(Q("Email (основной адрес)"), PersonEMailEdit);
  Form->addRow(Q("Прочие реквизиты"), PersonNotesMemo);
  Form->addRow(Q("Дата рождения"), PersonBDateEdit);
  Form->addRow(Q("Пол"), PersonGenderCombo);
  Form->addRow(Q("Статус карточки"), PersonStatusCombo);
  PersonPageLayout->addWidget(PersonGroup);
  auto* InfoLayout = new QHBoxLayout();
  InfoLayout->addWidget(new QLabel(Q("Доступ к системе тестирования"), PersonPage));
  PersonItemAuthCodeInfoLabel = new QLabel(PersonPage);
  QFont Big = PersonItemAuthCodeInfoLabel->font();
  Big.setBold(true);
  Big.setPointSize(Big.pointSize() + 4);
  PersonItemAuthCodeInfoLabel->setFont(Big);
  InfoLayout->addWidget(PersonItemAuthCodeInfoLabel);
  InfoLayout->addStretch();
  PersonPageLayout->addLayout(InfoLayout);
  auto* AuthGroup =
      new QGroupBox(Q(" Параметры доступа сотрудника к системе тестирования "), PersonPage);
  auto* AuthForm = new QFormLayout(AuthGroup);
  PersonAuthCodeEdit = new QLineEdit(AuthGroup);
  new TQuizaEditLimit(32, PersonAuthCodeEdit);
  PersonAuthXEMailEdit = new QLineEdit(AuthGroup);
  new TQuizaEditLimit(200, PersonAuthXEMailEdit);
  // The password column holds a hash; it is never shown.
  PersonAuthPasswordEdit = new QLineEdit(AuthGroup);
  PersonAuthPasswordEdit->setEchoMode(QLineEdit::Password);
  PersonAuthPasswordEdit->hide();
  AuthForm->addRow(Q("Код доступа"), PersonAuthCodeEdit);
  AuthForm->addRow(Q("Email (дополнительный адрес)"), PersonAuthXEMailEdit);
  auto* AuthButtons = new QHBoxLayout();
  PersonAuthMakeCodeButton = new QPushButton(Q("Открыть доступ"), AuthGroup);
  PersonAuthClearCodeButton = new QPushButton(Q("Закрыть доступ"), AuthGroup);
  PersonAuthNewCodeButton = new QPushButton(Q("Сменить код"), AuthGroup);
  AuthButtons->addWidget(PersonAuthMakeCodeButton);
  AuthButtons->addWidget(PersonAuthClearCodeButton);
  AuthButtons->addWidget(PersonAuthNewCodeButton);
  AuthForm->addRow(AuthButtons);
  PersonPageLayout->addWidget(AuthGroup);
  PageControl->addTab(PersonPage, Q("Сотрудник"));

  // "Результаты тестов".
  auto* ActPage = new QWidget(PageControl);
  auto* ActLayout = new QVBoxLayout(ActPage);
  auto* ActGroup = new QGroupBox(Q(" Пройденые тесты "), ActPage);
  auto* ActGroupLayout = new QVBoxLayout(ActGroup);
  // The detail grids only show rows: no in-place editing and no automatic edit start.
  PersonActDetGrid = new TDBGrid(ActGroup);
  PersonActDetGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PersonActDetGrid->DataSource()->SetAutoEdit(false);
  ActGroupLayout->addWidget(PersonActDetGrid, 1);
  PersonActDetCtrShowLastCheckBox =
      new QCheckBox(Q("Показывать только последние результаты по каждому тесту"), ActGroup);
  ActGroupLayout->addWidget(PersonActDetCtrShowLastCheckBox);
  // The refresh button reopens the result details for the checkbox's current setting inside an
  // edit step.
  PersonActDetNavigatorButtons = AddGridNavigator(ActGroupLayout, PersonActDetGrid, [this] {
    RunPersonEditStep([this] { PersonActDetCtrShowLastCheckBoxClick(); });
  });
  ActResultValueFrame = new TQuizaActResultValueFrame(ActGroup);
  ActGroupLayout->addWidget(ActResultValueFrame);
  ActLayout->addWidget(ActGroup);
  PageControl->addTab(ActPage, Q("Результаты тестов"));

  // "Запланированые тесты".
  auto* PlanPage = new QWidget(PageControl);
  auto* PlanLayout = new QVBoxLayout(PlanPage);
  auto* PlanGroup = new QGroupBox(
      Q(" Плановые тесты ожидающие прохождения сотрудником (не пройденые) "), PlanPage);
  auto* PlanGroupLayout = new QVBoxLayout(PlanGroup);
  PersonPlanWaitGrid = new TDBGrid(PlanGroup);
  PersonPlanWaitGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PersonPlanWaitGrid->DataSource()->SetAutoEdit(false);
  PlanGroupLayout->addWidget(PersonPlanWaitGrid);
  // The refresh button of the planned tests reopens that dataset inside an edit step.
  PersonPlanWaitNavigatorButtons = AddGridNavigator(PlanGroupLayout, PersonPlanWaitGrid, [this] {
    RunPersonEditStep([this] { DataModule->OpenPlanWait(); });
  });
  PlanLayout->addWidget(PlanGroup);
  PageControl->addTab(PlanPage, Q("Запланированые тесты"));

  // "Примечания".
  auto* NotesPage = new QWidget(PageControl);
  auto* NotesLayout = new QVBoxLayout(NotesPage);
  auto* NotesGroup = new QGroupBox(Q(" Дополнительные примечания по сотруднику "), NotesPage);
  auto* NotesGroupLayout = new QVBoxLayout(NotesGroup);
  PersonAuthNotesMemo = new TQuizaLimitedMemo(1024, NotesGroup);
  NotesGroupLayout->addWidget(PersonAuthNotesMemo);
  NotesLayout->addWidget(NotesGroup);
  PageControl->addTab(NotesPage, Q("Примечания"));

  // Button bar.
  auto* Bar = new QHBoxLayout();
  Main->addLayout(Bar);
  // M is captured by value in the navigator lambdas below.
  TQuizaPersonDataModule* M = DataModule;
  // Wraps a callable so that a click runs it through RunPersonEditStep; F is copied into the
  // returned lambda.
  auto Step = [](std::function<void()> F) { return [F] { RunPersonEditStep(F); }; };
  PersonGridDBNavigatorGroupBox =
      new QGroupBox(Q(" Быстрая навигация по списку сотрудников "), this);
  auto* NavLayout = new QHBoxLayout(PersonGridDBNavigatorGroupBox);
  PersonGridRODBNavigatorGroupBox =
      new QGroupBox(Q(" Быстрая навигация по списку сотрудников* "), this);
  auto* RONavLayout = new QHBoxLayout(PersonGridRODBNavigatorGroupBox);
  // The four moves go into whichever group box stays visible; the other box is hidden below.
  QLayout* Moves = M->PersonGridReadOnly ? RONavLayout : NavLayout;
  AddNavButton(Moves, "|<", "Первая запись", Step([M] { M->First(); }));
  AddNavButton(Moves, "<", "Предыдущая запись", Step([M] { M->Prior(); }));
  AddNavButton(Moves, ">", "Следующая запись", Step([M] { M->Next(); }));
  AddNavButton(Moves, ">|", "Последняя запись", Step([M] { M->Last(); }));
  if (M->PersonGridReadOnly) {
    // In read-only mode the edit, post and cancel buttons act on the access copy, not on the
    // employee row.
    AddNavButton(RONavLayout, "^", "Изменить запись", Step([M] { M->AuthEnsureEditing(); }));
    AddNavButton(RONavLayout, "✓", "Сохранить изменения", Step([M] { M->AuthPost(); }));
    AddNavButton(RONavLayout, "✗", "Отменить изменения", Step([M] { M->AuthCancel(); }));
    PersonGridDBNavigatorGroupBox->hide();
  } else {
    AddNavButton(NavLayout, "+", "Добавить запись", Step([this, M] {
                   BeforeNavigatorChange(true);
                   M->PersonInsert();
                 }));
    // Not wrapped in Step: the question is asked outside the edit step, and only the delete runs
    // inside it.
    AddNavButton(NavLayout, "-", "Удалить запись", [this, M] {
      BeforeNavigatorChange(false);
      if (platform::ShowMessage(ApplicationTitle(), "Удалить запись?",
                                platform::MessageKind::Question,
                                platform::MessageButtons::YesNo) == platform::MessageResult::Yes) {
        RunPersonEditStep([M] { M->PersonDelete(); });
      }
    });
    AddNavButton(NavLayout, "^", "Изменить запись", Step([this, M] {
                   BeforeNavigatorChange(false);
                   M->PersonEdit();
                 }));
    // Posting is refused while a typed birth date is not a date.
    AddNavButton(NavLayout, "✓", "Сохранить изменения", [this, M] {
      if (CheckBirthDate()) {
        RunPersonEditStep([M] { M->PersonPost(); });
      }
    });
    AddNavButton(NavLayout, "✗", "Отменить изменения", Step([M] { M->PersonCancel(); }));
    PersonGridRODBNavigatorGroupBox->hide();
  }
  Bar->addWidget(PersonGridDBNavigatorGroupBox);
  Bar->addWidget(PersonGridRODBNavigatorGroupBox);
  Bar->addStretch();
  OkButton = new QPushButton(Q("OK"), this);
  // OK appears only while an edit is pending; UpdateState shows and hides it.
  OkButton->hide();
  CloseButton = new QPushButton(Q("Закрыть"), this);
  Bar->addWidget(OkButton);
  Bar->addWidget(CloseButton);
  connect(OkButton, &QPushButton::clicked, this, [this] { OkActionExecute(); });
  // With an edit pending this button cancels (captioned accordingly by UpdateState); otherwise it
  // closes the card.
  connect(CloseButton, &QPushButton::clicked, this, [this] {
    if (DataModule->IsPersonEditing() || DataModule->IsAuthEditing()) {
      CancelActionExecute();
    } else {
      CloseActionExecute();
    }
  });

  // These hidden labels supply the caption parts and the access texts and colours.
  MessFormTitlePrefixLabel = new QLabel(Q("Сотрудник: "), this);
  MessFormTitleInsertLabel = new QLabel(Q("<Новый>"), this);
  MessPersonAuthCodeExistLabel = new QLabel(Q("ПРЕДОСТАВЛЕН"), this);
  MessPersonAuthCodeExistLabel->setStyleSheet("color: green");
  MessPersonAuthCodeEmptyLabel = new QLabel(Q("НЕТ ДОСТУПА"), this);
  MessPersonAuthCodeEmptyLabel->setStyleSheet("color: red");
  for (QLabel* L : {MessFormTitlePrefixLabel, MessFormTitleInsertLabel,
                    MessPersonAuthCodeExistLabel, MessPersonAuthCodeEmptyLabel}) {
    L->hide();
  }

  // Bindings.
  BindPersonEdit(PersonTNumEdit, "PERSON_TNUM");
  BindPersonEdit(PersonFullNameEdit, "PERSON_FULLNAME");
  BindPersonEdit(PersonEMailEdit, "PERSON_EMAIL");
  BindPersonEdit(PersonBDateEdit, "PERSON_BDATE");
  // The memos are reset only when their text differs, because setPlainText emits textChanged and
  // moves the cursor.
  Fillers_.push_back([this] {
    PersonIdEdit->setText(
        QString::fromStdString(FieldText(DataModule->PersonGridDataSet, "PERSON_ID")));
    const QString Notes =
        QString::fromStdString(FieldText(DataModule->PersonGridDataSet, "PERSON_NOTES"));
    if (PersonNotesMemo->toPlainText() != Notes) {
      PersonNotesMemo->setPlainText(Notes);
    }
    const QString AuthNotes =
        QString::fromStdString(FieldText(DataModule->PersonAuthMemDataSet, "PERSONAUTH_NOTES"));
    if (PersonAuthNotesMemo->toPlainText() != AuthNotes) {
      PersonAuthNotesMemo->setPlainText(AuthNotes);
    }
  });
  // Each change of the memo is written to PERSON_NOTES, except while FillControls is copying data
  // in.
  connect(PersonNotesMemo, &QPlainTextEdit::textChanged, this, [this] {
    if (!Filling_) {
      const std::string T = PersonNotesMemo->toPlainText().toStdString();
      RunPersonEditStep([this, T] { DataModule->SetPersonField("PERSON_NOTES", T); });
    }
  });
  connect(PersonAuthNotesMemo, &QPlainTextEdit::textChanged, this, [this] {
    if (!Filling_) {
      const std::string T = PersonAuthNotesMemo->toPlainText().toStdString();
      RunPersonEditStep([this, T] { DataModule->SetAuthField("PERSONAUTH_NOTES", T); });
    }
  });
  PersonDepCombo->SetListSource(&DataModule->PersonDepLookupDataSet);
  // Each combo lists its lookup dataset by key and name fields; only the grade combo is bound as
  // an integer key.
  PersonDepCombo->SetKeyFieldName("Person_Dep");
  PersonDepCombo->SetListFieldName("PersonDep_Name");
  BindPersonLookup(PersonDepCombo, "PERSON_DEP", false);
  PersonWPosCombo->SetListSource(&DataModule->PersonWPosLookupDataSet);
  PersonWPosCombo->SetKeyFieldName("Person_WPos");
  PersonWPosCombo->SetListFieldName("PersonWPos_Name");
  BindPersonLookup(PersonWPosCombo, "PERSON_WPOS", false);
  PersonGradeCombo->SetListSource(&DataModule->PGradeLookupDataSet);
  PersonGradeCombo->SetKeyFieldName("Person_Grade");
  PersonGradeCombo->SetListFieldName("PersonGrade_Name");
  BindPersonLookup(PersonGradeCombo, "PERSON_GRADE", true);
  PersonGenderCombo->SetListSource(&DataModule->PGenderLookupDataSet);
  PersonGenderCombo->SetKeyFieldName("Person_Gender");
  PersonGenderCombo->SetListFieldName("PersonGender_Name");
  BindPersonLookup(PersonGenderCombo, "PERSON_GENDER", false);
  PersonStatusCombo->SetListSource(&DataModule->PStatusLookupDataSet);
  PersonStatusCombo->SetKeyFieldName("Person_Status");
  PersonStatusCombo->SetListFieldName("PersonStatus_Name");
  BindPersonLookup(PersonStatusCombo, "PERSON_STATUS", false);
  BindAuthEdit(PersonAuthCodeEdit, "PERSONAUTH_CODE");
  BindAuthEdit(PersonAuthXEMailEdit, "PERSONAUTH_XEMAIL");

  connect(PersonAuthMakeCodeButton, &QPushButton::clicked, this,
          [this] { PersonAuthMakeCodeButtonClick(); });
  connect(PersonAuthNewCodeButton, &QPushButton::clicked, this,
          [this] { PersonAuthNewCodeButtonClick(); });
  connect(PersonAuthClearCodeButton, &QPushButton::clicked, this,
          [this] { PersonAuthClearCodeButtonClick(); });
  connect(PersonActDetCtrShowLastCheckBox, &QCheckBox::toggled, this,
          [this] { PersonActDetCtrShowLastCheckBoxClick(); });

  if (M->PersonGridReadOnly) {
    // The register is kept elsewhere: the employee's own fields only show.
    for (QLineEdit* E : {PersonTNumEdit, PersonFullNameEdit, PersonEMailEdit, PersonBDateEdit}) {
      E->setReadOnly(true);
      E->setStyleSheet("background-color: palette(window)");
    }
    PersonNotesMemo->setReadOnly(true);
    PersonNotesMemo->setStyleSheet("background-color: palette(window)");
    for (ZDBLookupComboBox* C : {PersonDepCombo, PersonWPosCombo, PersonGradeCombo,
                                 PersonGenderCombo, PersonStatusCombo}) {
      C->setEnabled(false);
    }
  }

  // Once the handler is registered, the result details and planned tests are opened, and
  // FillControls and UpdateState run once for the starting state.
  HandlerId_ = DataModule->AddDataChangeHandler([this] { DataChange(); });
  RunPersonEditStep([this] { PersonActDetCtrShowLastCheckBoxClick(); });
  PersonPlanWaitGrid->SetDataSet(&DataModule->PersonPlanWaitDataSet);
  RunPersonEditStep([this] { DataModule->OpenPlanWait(); });
  FillControls();
  UpdateState();
}

TQuizaPersonItemForm::~TQuizaPersonItemForm() {
  // The result frame is detached from the detail dataset before the card's widgets are destroyed.
  ActResultValueFrame->SetDataSet(nullptr);
  // The handler is removed only if the global module is still the one this card used.
  if (QuizaPersonDataModule == DataModule) {
    DataModule->RemoveDataChangeHandler(HandlerId_);
  }
}

// Every button made here is kept in NavigatorButtons so UpdateState can disable it during an edit.
QToolButton* TQuizaPersonItemForm::AddNavButton(QLayout* Layout, const char* Text, const char* Hint,
                                                std::function<void()> Click) {
  auto* B = new QToolButton(this);
  B->setText(Q(Text));
  B->setToolTip(Q(Hint));
  Layout->addWidget(B);
  connect(B, &QToolButton::clicked, this, std::move(Click));
  NavigatorButtons.push_back(B);
  return B;
}

// Returns the grid navigator's four move buttons plus a refresh button that runs Refresh.
std::vector<QToolButton*> TQuizaPersonItemForm::AddGridNavigator(QBoxLayout* Layout, TDBGrid* Grid,
                                                                 std::function<void()> Refresh) {
  auto* Row = new QHBoxLayout();
  Layout->addLayout(Row);
  auto* Navigator = new TQuizaGridNavigator(Grid, this);
  Row->addWidget(Navigator);
  std::vector<QToolButton*> Buttons = {Navigator->FirstButton, Navigator->PriorButton,
                                       Navigator->NextButton, Navigator->LastButton};
  auto* B = new QToolButton(this);
  B->setText(Q("↻"));
  B->setToolTip(Q("Обновить данные"));
  connect(B, &QToolButton::clicked, this, std::move(Refresh));
  Row->addWidget(B);
  Buttons.push_back(B);
  Row->addStretch();
  return Buttons;
}

// Switches to the first tab unless the employee or notes tab is current; for an insert the caption
// shows the new-record text.
void TQuizaPersonItemForm::BeforeNavigatorChange(bool Insert) {
  const QString Page = PageControl->tabText(PageControl->currentIndex());
  if (Page != Q("Сотрудник") && Page != Q("Примечания")) {
    PageControl->setCurrentIndex(0);
  }
  if (Insert) {
    setWindowTitle(MessFormTitlePrefixLabel->text() + MessFormTitleInsertLabel->text());
  }
}

// The filler copies the field into the edit; textEdited fires only on user typing, not on setText,
// so filling writes nothing back.
void TQuizaPersonItemForm::BindPersonEdit(QLineEdit* Edit, const char* Field) {
  const std::string Name = Field;
  Fillers_.push_back([this, Edit, Name] {
    // While an invalid date is pending in an edit, the filler leaves the typed text untouched.
    if (Name == "PERSON_BDATE" && BDateInvalid_ && DataModule->IsPersonEditing()) {
      return;  // the text being typed stays
    }
    if (Name == "PERSON_BDATE") {
      BDateInvalid_ = false;
      // A date typed in another form stays as typed.
      const auto Typed = ParseUserDate(Edit->text().toStdString());
      const auto Stored = ParseUserDate(DateText(DataModule->PersonGridDataSet));
      // If the typed and the stored texts parse to the same date, the typed text stays.
      if (Typed && Stored && *Typed == *Stored) {
        return;
      }
    }
    const std::string T = Name == "PERSON_BDATE"
                              ? DateText(DataModule->PersonGridDataSet)
                              : FieldText(DataModule->PersonGridDataSet, Name.c_str());
    if (Edit->text().toStdString() != T) {
      Edit->setText(QString::fromStdString(T));
    }
  });
  connect(Edit, &QLineEdit::textEdited, this, [this, Edit, Name] {
    const std::string T = Edit->text().toStdString();
    RunPersonEditStep([this, Name, T] {
      Value V(T);
      if (Name == "PERSON_BDATE") {
        BDateInvalid_ = false;
        // A blank or whitespace-only date stores null; text that is no date only starts an edit
        // and writes nothing; a valid date is stored as a date value.
        if (T.find_first_not_of(" \t") != std::string::npos) {
          const auto D = ParseUserDate(T);
          if (!D) {
            // Kept in the edit while it is being typed; OK refuses it if it stays no date.
            BDateInvalid_ = true;
            DataModule->PersonEdit();
            return;
          }
          V = Value(*D);
        } else {
          V = Value();
        }
      }
      DataModule->SetPersonField(Name, V);
    });
    // The caption follows the name as it is typed.
    if (Name == "PERSON_FULLNAME") {
      UpdateCaption();
    }
  });
}

void TQuizaPersonItemForm::BindPersonLookup(ZDBLookupComboBox* Combo, const char* KeyField,
                                            bool Integer) {
  const std::string Name = KeyField;
  Fillers_.push_back([this, Combo, Name, Integer] {
    // The combo's list rows are loaded on first fill.
    if (!Combo->RowsLoaded()) {
      Combo->Refresh();
    }
    std::string Key = FieldText(DataModule->PersonGridDataSet, Name.c_str());
    // A code another system left as a text ("005") names the entry the register names for it.
    if (const auto Number = platform::db::NumberInText(platform::db::FieldType::Integer, Key);
        Integer && Number) {
      Key = Number->AsString();
    }
    // The combo is touched only when its key differs; an empty key clears the selection instead of
    // looking it up.
    if (Combo->GetKeyFieldValue() != Key) {
      if (Key.empty()) {
        Combo->SetEmptyKeyValue();
      } else {
        Combo->SetKeyFieldValue(Key);
      }
    }
  });
  // The event filter handles Backspace; the property tells it which person field the combo holds.
  Combo->installEventFilter(this);
  Combo->setProperty("QuizaKeyField", QString::fromStdString(Name));
  Combo->OnDataChange = [this, Name, Integer](ZDBLookupComboBox* Sender) {
    // Keys set by fillers are not written back.
    if (Filling_) {
      return;
    }
    const std::string Key = Sender->GetKeyFieldValue();
    // An empty key stores null; an integer-bound combo stores the key converted to an integer
    // value; others store the text.
    RunPersonEditStep([this, Name, Integer, Key] {
      if (Key.empty()) {
        DataModule->SetPersonField(Name, Value());
      } else if (Integer) {
        DataModule->SetPersonField(Name, Value(static_cast<long long>(Value(Key).AsInteger())));
      } else {
        DataModule->SetPersonField(Name, Value(Key));
      }
    });
  };
}

// Binds an edit to the access copy (PersonAuthMemDataSet) rather than to the employee row.
void TQuizaPersonItemForm::BindAuthEdit(QLineEdit* Edit, const char* Field) {
  const std::string Name = Field;
  Fillers_.push_back([this, Edit, Name] {
    const std::string T = FieldText(DataModule->PersonAuthMemDataSet, Name.c_str());
    if (Edit->text().toStdString() != T) {
      Edit->setText(QString::fromStdString(T));
    }
  });
  connect(Edit, &QLineEdit::textEdited, this, [this, Edit, Name] {
    const std::string T = Edit->text().toStdString();
    RunPersonEditStep([this, Name, T] { DataModule->SetAuthField(Name, Value(T)); });
    // Typing a code updates the access status and the three code buttons at once.
    if (Name == "PERSONAUTH_CODE") {
      UpdateAuthCodeInfo();
    }
  });
}

void TQuizaPersonItemForm::FillControls() {
  // Filling_ is set while the fillers run, so combo and memo signals caused by filling do not
  // write to the data module.
  Filling_ = true;
  for (const auto& F : Fillers_) {
    F();
  }
  Filling_ = false;
  UpdateCaption();
  UpdateAuthCodeInfo();
}

void TQuizaPersonItemForm::DataChange() {
  // After done the card ignores data changes until showEvent clears Closing_.
  if (Closing_) {
    return;
  }
  FillControls();
  UpdateState();
  // The detail pages follow the current employee.
  const std::string Id = FieldText(DataModule->PersonGridDataSet, "PERSON_ID");
  const auto& Details = PersonActDetCtrShowLastCheckBox->isChecked()
                            ? DataModule->PersonActDetLastDataSet
                            : DataModule->PersonActDetFullDataSet;
  const std::string Shown = Details.IsEmpty() ? std::string() : FieldText(Details, "PERSON_ID");
  // While an edit is pending the details are not reopened, even if they show another employee.
  if (!DataModule->IsPersonEditing() && Shown != Id) {
    RunPersonEditStep([this] {
      DataModule->OpenActDetail(PersonActDetCtrShowLastCheckBox->isChecked());
      SetRatingBarColumn(PersonActDetGrid, "ACTRATING_VALUE_C");
      SetPercentColumn(PersonActDetGrid, "ACTRATING_VALUE_PERC_C");
      DataModule->OpenPlanWait();
    });
  }
}

void TQuizaPersonItemForm::UpdateCaption() {
  // The new-record text is used only while inserting with a blank name; otherwise the typed name
  // is shown.
  const bool Inserting = DataModule->PersonGridDataSet.state() == DatasetState::Insert;
  const QString Name = PersonFullNameEdit->text();
  setWindowTitle(MessFormTitlePrefixLabel->text() +
                 (Inserting && Name.trimmed().isEmpty() ? MessFormTitleInsertLabel->text() : Name));
}

void TQuizaPersonItemForm::UpdateAuthCodeInfo() {
  // The status follows the code edit's text, not the dataset, so typed codes show before they are
  // stored.
  const bool Empty = PersonAuthCodeEdit->text().isEmpty();
  QLabel* Source = Empty ? MessPersonAuthCodeEmptyLabel : MessPersonAuthCodeExistLabel;
  PersonItemAuthCodeInfoLabel->setText(Source->text());
  PersonItemAuthCodeInfoLabel->setStyleSheet(Source->styleSheet());
  PersonAuthMakeCodeButton->setEnabled(Empty);
  PersonAuthNewCodeButton->setEnabled(!Empty);
  PersonAuthClearCodeButton->setEnabled(!Empty);
}

void TQuizaPersonItemForm::UpdateState() {
  // An edit of either the employee or the access copy locks the navigators and turns Close into
  // Cancel.
  const bool Editing = DataModule->IsPersonEditing() || DataModule->IsAuthEditing();
  for (QToolButton* B : NavigatorButtons) {
    B->setEnabled(!Editing);
  }
  PersonGridDBNavigatorGroupBox->setEnabled(!Editing);
  PersonGridRODBNavigatorGroupBox->setEnabled(!Editing);
  OkButton->setVisible(Editing);
  CloseButton->setText(Editing ? Q("Отмена") : Q("Закрыть"));
}

void TQuizaPersonItemForm::PersonAuthMakeCodeButtonClick() {
  RunPersonEditStep([this] {
    // A new code replaces any old one; when the employee row is in edit, its flag column is also
    // set so the list shows the grant.
    DataModule->SetAuthField("PERSONAUTH_CODE", MakePersonAuthCode());
    if (DataModule->IsPersonEditing()) {
      DataModule->PersonGridDataSet.Set("PERSONAUTH_FLAG_C", "+");
    }
  });
  // Controls are refilled after the step so the code edit and access status show the new value.
  FillControls();
}

void TQuizaPersonItemForm::PersonAuthNewCodeButtonClick() {
  // Changing the code makes a fresh code the same way as granting access.
  PersonAuthMakeCodeButtonClick();
}

void TQuizaPersonItemForm::PersonAuthClearCodeButtonClick() {
  RunPersonEditStep([this] {
    // A null value empties the code, which blocks access; the flag column is cleared only while
    // the employee row is in edit.
    DataModule->SetAuthField("PERSONAUTH_CODE", Value());
    if (DataModule->IsPersonEditing()) {
      DataModule->PersonGridDataSet.Set("PERSONAUTH_FLAG_C", "");
    }
  });
  FillControls();
}

void TQuizaPersonItemForm::PersonActDetCtrShowLastCheckBoxClick() {
  // The checkbox picks between the last-results and full-results datasets; the chosen one is
  // opened, bound to the grid and passed to the result frame.
  const bool Last = PersonActDetCtrShowLastCheckBox->isChecked();
  platform::db::Dataset* D =
      Last ? &DataModule->PersonActDetLastDataSet : &DataModule->PersonActDetFullDataSet;
  DataModule->OpenActDetail(Last);
  PersonActDetGrid->SetDataSet(D);
  SetRatingBarColumn(PersonActDetGrid, "ACTRATING_VALUE_C");
  SetPercentColumn(PersonActDetGrid, "ACTRATING_VALUE_PERC_C");
  ActResultValueFrame->SetDataSet(D, PersonActDetGrid);
}

// Returns true unless an invalid date is pending in an edit; otherwise it shows the first tab,
// focuses the date and reports the text.
bool TQuizaPersonItemForm::CheckBirthDate() {
  if (!BDateInvalid_ || !DataModule->IsPersonEditing()) {
    return true;
  }
  PageControl->setCurrentIndex(0);
  PersonBDateEdit->setFocus();
  platform::ShowMessage(ApplicationTitle(),
                        "'" + PersonBDateEdit->text().toStdString() + "' - неверная дата",
                        platform::MessageKind::Error, platform::MessageButtons::Ok);
  return false;
}

// Posts the employee row first and then the access copy; the card closes only if CloseOnOk is set
// and both edits have ended.
void TQuizaPersonItemForm::OkActionExecute() {
  if (!CheckBirthDate()) {
    return;
  }
  bool Posted = false;
  RunPersonEditStep([this, &Posted] {
    if (DataModule->IsPersonEditing()) {
      DataModule->PersonPost();
    }
    if (DataModule->IsAuthEditing()) {
      DataModule->AuthPost();
    }
    Posted = true;
  });
  // A refused post has cancelled the edit; a failed one leaves it open for correction.
  if (CloseOnOk && !DataModule->IsPersonEditing() && !DataModule->IsAuthEditing()) {
    (void)Posted;
    accept();
  }
}

// Without CloseOnCancel the card stays open after the cancel and can browse on.
void TQuizaPersonItemForm::CancelActionExecute() {
  RunPersonEditStep([this] { DataModule->PersonCancel(); });
  if (CloseOnCancel) {
    reject();
  }
}

void TQuizaPersonItemForm::CloseActionExecute() {
  reject();
}

// Every close (OK, Close, Escape or the window frame) goes through done; Closing_ is set only
// after the cancel.
void TQuizaPersonItemForm::done(int Result) {
  // Closing the card by any way drops what is still being edited.
  if (DataModule->IsPersonEditing() || DataModule->IsAuthEditing()) {
    RunPersonEditStep([this] { DataModule->PersonCancel(); });
  }
  Closing_ = true;
  QDialog::done(Result);
}

// Backspace on an enabled lookup combo clears its key, stores null and consumes the key; disabled
// combos in read-only mode are left alone.
bool TQuizaPersonItemForm::eventFilter(QObject* Watched, QEvent* Event) {
  auto* Combo = dynamic_cast<ZDBLookupComboBox*>(Watched);
  if (Combo != nullptr && Combo->isEnabled() && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Backspace) {
    const std::string Name = Combo->property("QuizaKeyField").toString().toStdString();
    Combo->SetEmptyKeyValue();
    RunPersonEditStep([this, Name] { DataModule->SetPersonField(Name, Value()); });
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

void TQuizaPersonItemForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A card shown again reacts to data changes and gets its caption and access status refreshed.
  Closing_ = false;
  UpdateCaption();
  UpdateAuthCodeInfo();
}
