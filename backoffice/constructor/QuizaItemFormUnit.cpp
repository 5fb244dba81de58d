#include "backoffice/constructor/QuizaItemFormUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "QuizaEditLib/QuizaKeyGenHelper.h"
#include "QuizaEditLib/QuizaTestCheck.h"
#include "backoffice/constructor/QuizaFileStoreFrameUnit.h"
#include "backoffice/constructor/QuizaImageStoreFrameUnit.h"
#include "backoffice/constructor/QuizaLimitedMemo.h"
#include "backoffice/constructor/QuizaRatingRange.h"
#include "backoffice/constructor/QuizaTestFileOperations.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "engine/ui/QuizaPassWebFormUnit.h"
#include "lib/NovixFileUtils.h"
#include "lib/htmleditor/IEHTMLEditFormUnit.h"
#include "platform/base/Assert.h"
#include "platform/base/Messages.h"

namespace {

constexpr const char* StepCaptionWord = "Вопрос";
constexpr const char* AnswerCaptionWord = "Ответ";
constexpr const char* RatingCaptionWord = "Шкала";
constexpr const char* RatingStepCaptionWord = "Порог";
constexpr const char* OnCaptionWord = "выбор";
constexpr const char* OffCaptionWord = "не выбор";
constexpr const char* SkipAnswerText = "<Пропуск>";
constexpr const char* AutoSkip = "Auto";
constexpr const char* OnSkip = "On";
constexpr const char* OffSkip = "Off";

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

// A document text as a control shows it: empty when unset.
QString ShowText(const std::string& Text) {
  return IsNullString(Text) ? QString() : Q(Text);
}

// A control text as the document stores it: unset when empty, else exactly as typed.
std::string StoreText(const QString& Text) {
  return Text.isEmpty() ? QuizaNullString() : Text.toStdString();
}

bool IsMissing(const std::string& Text) {
  return Text.empty() || IsNullString(Text);
}

std::string OrEmpty(const std::string& Text) {
  return IsNullString(Text) ? std::string() : Text;
}

bool IsLimitSet(int32_t Limit) {
  return !IsNullInt(Limit) && Limit >= 1;
}

bool ToInt(const QString& Text, int32_t& Value) {
  return QuizaStrToInt(Text.toStdString(), Value);
}

// Read-only controls take the inactive colour, writable ones the window colour.
void SetWritable(QWidget* Control, bool Writable) {
  if (auto* Edit = qobject_cast<QLineEdit*>(Control)) {
    Edit->setReadOnly(!Writable);
  } else if (auto* Memo = qobject_cast<QPlainTextEdit*>(Control)) {
    Memo->setReadOnly(!Writable);
  }
  QPalette Palette = Control->palette();
  Palette.setColor(QPalette::Base, Writable ? QApplication::palette().color(QPalette::Base)
                                            : QApplication::palette().color(QPalette::Window));
  Control->setPalette(Palette);
}

// Restores the guard's earlier value when a filling routine ends.
class UpdatingGuard {
 public:
  explicit UpdatingGuard(bool& Flag) : Ref(Flag), Saved(Flag) { Flag = true; }
  ~UpdatingGuard() { Ref = Saved; }
  UpdatingGuard(const UpdatingGuard&) = delete;
  UpdatingGuard& operator=(const UpdatingGuard&) = delete;

 private:
  bool& Ref;
  bool Saved;
};

QString MinutesText(int32_t Limit) {
  return QString("%1, мин").arg(IsNullInt(Limit) ? 0 : Limit / 60);
}

}  // namespace

// ---- Text tests and captions ----

bool IsHtmlTextFormat(const std::string& Text) {
  return Q(Text).toUpper() == "HTML";
}

bool IsOnValue(const std::string& Text) {
  return Text == OnSkip;
}

bool IsExamModel(const std::string& Text) {
  return Text == "Exam";
}

std::string ShortenCaptionText(const std::string& Text) {
  const QList<uint> Chars = Q(Text).toUcs4();
  if (Chars.size() <= 53) {
    return Text;
  }
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(Chars.data()), 50).toStdString() +
         "...";
}

namespace {

std::string CaptionOf(const std::string& Id, const std::string& Text, const char* Word) {
  if (!IsMissing(Text)) {
    return OrEmpty(Id) + ":" + ShortenCaptionText(Text);
  }
  return OrEmpty(Id) + ":<" + Word + ":" + OrEmpty(Id) + ">";
}

}  // namespace

std::string MakeRatingCaption(const std::string& RatingId, const std::string& RatingDesc) {
  return CaptionOf(RatingId, RatingDesc, RatingCaptionWord);
}

std::string MakeStepCaption(const std::string& StepId, const std::string& StepText) {
  return CaptionOf(StepId, StepText, StepCaptionWord);
}

std::string MakeStepAnswerCaption(const std::string& AnswerId, const std::string& AnswerText) {
  if (IsMissing(AnswerText) && IsMissing(AnswerId)) {
    return "Пропуск";
  }
  return CaptionOf(AnswerId, AnswerText, AnswerCaptionWord);
}

std::string MakeRatingStepCaption(const std::string& Value, const std::string& ValueDesc,
                                  const std::string& RatingStepText) {
  const std::string Shown = !IsMissing(ValueDesc)        ? ShortenCaptionText(ValueDesc)
                            : !IsMissing(RatingStepText) ? ShortenCaptionText(RatingStepText)
                                                         : "?";
  return "[X>=" + (IsMissing(Value) ? std::string("?") : Value) + "]: " + Shown;
}

bool IsEmptyStepAnswerPresent(const QuizaXMLStepClass* StepPtr) {
  if (StepPtr == nullptr || StepPtr->Choices.Items.empty()) {
    return false;
  }
  const QuizaXMLAnswerClass& First = StepPtr->Choices.Items.front();
  return IsMissing(First.AnswerId) && IsNullString(First.AnswerText.Text);
}

// ---- Construction ----

QAction* TQuizaItemWizardForm::MakeAction(const char* Caption, std::function<void()> Command) {
  auto* Action = new QAction(QString::fromUtf8(Caption), this);
  Commands[Action] = std::move(Command);
  connect(Action, &QAction::triggered, this, [this, Action] { Commands[Action](); });
  return Action;
}

void TQuizaItemWizardForm::BindToAction(QObject* Control, QAction* Action) {
  Bindings[Control] = Action;
  if (auto* Button = qobject_cast<QPushButton*>(Control)) {
    if (!Action->text().isEmpty()) {
      Button->setText(Action->text());
    }
    Button->setEnabled(Action->isEnabled());
  } else if (auto* Item = qobject_cast<QAction*>(Control)) {
    Item->setText(Action->text());
    Item->setEnabled(Action->isEnabled());
  }
}

void TQuizaItemWizardForm::UnbindControl(QObject* Control) {
  Bindings.erase(Control);
  if (auto* Button = qobject_cast<QPushButton*>(Control)) {
    Button->setEnabled(false);
  } else if (auto* Item = qobject_cast<QAction*>(Control)) {
    Item->setEnabled(false);
  }
}

void TQuizaItemWizardForm::RunBound(QObject* Control) {
  const auto Found = Bindings.find(Control);
  if (Found != Bindings.end()) {
    Commands[Found->second]();
  }
}

namespace {

constexpr const char* EditLimitProperty = "QuizaMaxLength";

// The edit's character limit holds back what the user types; a longer text that the program
// shows stays whole (the limit is lifted to it), and the user can only shorten it.
QLineEdit* MakeEdit(int MaxLength, QWidget* Owner) {
  auto* Edit = new QLineEdit(Owner);
  Edit->setProperty(EditLimitProperty, MaxLength);
  Edit->setMaxLength(MaxLength);
  QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, MaxLength](const QString& Text) {
    Edit->setMaxLength(std::max<int>(MaxLength, int(Text.size())));
  });
  return Edit;
}

// Shows a document text in a limited edit without cutting it.
void ShowEditText(QLineEdit* Edit, const QString& Text) {
  const int Limit = Edit->property(EditLimitProperty).toInt();
  Edit->setMaxLength(std::max<int>(Limit, int(Text.size())));
  Edit->setText(Text);
}

QPlainTextEdit* MakeMemo(int MaxLength, QWidget* Owner) {
  auto* Memo = new TQuizaLimitedMemo(MaxLength, Owner);
  Memo->setMinimumHeight(50);
  return Memo;
}

// The element pages stay hidden until a node is shown; their place is kept all the same, so that
// the tree beside them does not change its width under the mouse that clicked a node.
void KeepPlaceWhenHidden(QWidget* Page) {
  QSizePolicy Policy = Page->sizePolicy();
  Policy.setRetainSizeWhenHidden(true);
  Page->setSizePolicy(Policy);
}

QLabel* MakeLabel(const char* Text, QWidget* Owner) {
  return new QLabel(QString::fromUtf8(Text), Owner);
}

}  // namespace

void TQuizaItemWizardForm::BuildForm() {
  resize(639, 476);
  auto* Main = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  Main->addWidget(PageControl);

  // "Общее"
  CommonTabSheet = new QWidget;
  {
    auto* Grid = new QGridLayout(CommonTabSheet);
    TestDescEdit = MakeEdit(100, CommonTabSheet);
    TestIdEdit = MakeEdit(32, CommonTabSheet);
    TestIdEdit->setReadOnly(true);
    TestSourceEdit = MakeEdit(100, CommonTabSheet);
    TestContentVerEdit = MakeEdit(32, CommonTabSheet);
    TestContentVerEdit->setReadOnly(true);
    TestAuthorMemo = MakeMemo(200, CommonTabSheet);
    Grid->addWidget(MakeLabel("Название теста", CommonTabSheet), 0, 0);
    Grid->addWidget(TestDescEdit, 0, 1);
    Grid->addWidget(MakeLabel("Код теста", CommonTabSheet), 0, 2);
    Grid->addWidget(TestIdEdit, 0, 3);
    Grid->addWidget(MakeLabel("Источник", CommonTabSheet), 1, 0);
    Grid->addWidget(TestSourceEdit, 1, 1);
    Grid->addWidget(MakeLabel("Код версии теста", CommonTabSheet), 1, 2);
    Grid->addWidget(TestContentVerEdit, 1, 3);
    Grid->addWidget(
        MakeLabel("Реквизиты автора (имя, организация, email, веб сайт, телефон т т.д.)",
                  CommonTabSheet),
        2, 0, 1, 4);
    Grid->addWidget(TestAuthorMemo, 3, 0, 1, 4);
    auto* HeaderBox = new QGroupBox(QString::fromUtf8("Описание теста (первая страница)"));
    auto* HeaderLayout = new QGridLayout(HeaderBox);
    TestHeaderMemo = MakeMemo(8000, HeaderBox);
    HeaderTextFormatCheckBox =
        new QCheckBox(QString::fromUtf8("Использовать HTML формат"), HeaderBox);
    HTMLEditorButton = new QPushButton(QString::fromUtf8("HTML редактор"), HeaderBox);
    HeaderPreviewButton = new QPushButton(QString::fromUtf8("Предв. просмотр"), HeaderBox);
    HTMLEditorButton->hide();
    HeaderPreviewButton->hide();
    HeaderLayout->addWidget(TestHeaderMemo, 0, 0, 1, 3);
    HeaderLayout->addWidget(HeaderTextFormatCheckBox, 1, 0);
    HeaderLayout->addWidget(HTMLEditorButton, 1, 1);
    HeaderLayout->addWidget(HeaderPreviewButton, 1, 2);
    Grid->addWidget(HeaderBox, 4, 0, 1, 4);
    auto* TimeRow = new QHBoxLayout;
    TestTimeLimitCheckBox =
        new QCheckBox(QString::fromUtf8("Ограничить время ответа на тест, сек"), CommonTabSheet);
    TestTimeLimitEdit = MakeEdit(10, CommonTabSheet);
    TestTimeLimitEdit->setText("0");
    TestTimeLimitUpDown = new QSpinBox(CommonTabSheet);
    TestTimeLimitUpDown->setRange(0, 32767);
    TestTimeLimitUpDown->setSingleStep(600);
    TestTimeLimitInMinutesValueLabel = new QLabel(CommonTabSheet);
    TestTimeLimitEdit->hide();
    TestTimeLimitUpDown->hide();
    TestTimeLimitInMinutesValueLabel->hide();
    TimeRow->addWidget(TestTimeLimitCheckBox);
    TimeRow->addWidget(TestTimeLimitEdit);
    TimeRow->addWidget(TestTimeLimitUpDown);
    TimeRow->addWidget(TestTimeLimitInMinutesValueLabel);
    TimeRow->addStretch();
    Grid->addLayout(TimeRow, 5, 0, 1, 4);
    TestTypeRadioGroup = new QGroupBox(QString::fromUtf8("Тип теста"), CommonTabSheet);
    auto* TypeLayout = new QVBoxLayout(TestTypeRadioGroup);
    TestTypeRadioItems[0] = new QRadioButton(
        QString::fromUtf8("Психологический (нет неправильных ответов)"), TestTypeRadioGroup);
    TestTypeRadioItems[1] = new QRadioButton(
        QString::fromUtf8("Контроль знаний (правильно/неправильно)"), TestTypeRadioGroup);
    TestTypeRadioItems[1]->setChecked(true);
    TypeLayout->addWidget(TestTypeRadioItems[0]);
    TypeLayout->addWidget(TestTypeRadioItems[1]);
    Grid->addWidget(TestTypeRadioGroup, 6, 0, 1, 4);
  }
  PageControl->addTab(CommonTabSheet, QString::fromUtf8("Общее"));

  // Actions of both trees.
  StepAddAction = MakeAction("Добавить вопрос", [this] { AddStep(); });
  StepAnswerAddAction = MakeAction("Добавить ответ", [this] { AddStepAnswer(); });
  StepDeleteAction = MakeAction("Удалить вопрос", [this] { DeleteStepItem(); });
  StepAnswerDeleteAction = MakeAction("Удалить ответ", [this] { DeleteStepItem(); });
  RatingAddAction = MakeAction("Добавить шкалу", [this] {
    AddRating();
    UpdatingGuard Guard(Updating);
    FillAnswerRatingsScales();
  });
  RatingStepAddAction = MakeAction("Добавить порог", [this] { AddRatingStep(); });
  RatingDeleteAction = MakeAction("Удалить шкалу", [this] { DeleteRatingItem(); });
  RatingStepDeleteAction = MakeAction("Удалить порог", [this] { DeleteRatingItem(); });
  StepUpAction = MakeAction("", [this] { MoveStep(true); });
  StepDownAction = MakeAction("", [this] { MoveStep(false); });
  StepAnswerUpAction = MakeAction("", [this] { MoveStepAnswer(true); });
  StepAnswerDownAction = MakeAction("", [this] { MoveStepAnswer(false); });
  RatingUpAction = MakeAction("", [this] { MoveRating(true); });
  RatingDownAction = MakeAction("", [this] { MoveRating(false); });
  StepExpandAllAction = MakeAction("Развернуть все", [this] { StepsTreeView->expandAll(); });
  StepCollapseAllAction = MakeAction("Свернуть все", [this] { StepsTreeView->collapseAll(); });
  RatingExpandAllAction = MakeAction("Развернуть все", [this] { RatingsTreeView->expandAll(); });
  RatingCollapseAllAction = MakeAction("Свернуть все", [this] { RatingsTreeView->collapseAll(); });
  for (QAction* Action :
       {StepDeleteAction, StepAnswerDeleteAction, RatingDeleteAction, RatingStepDeleteAction}) {
    Action->setEnabled(false);
  }

  auto MakeBoundButton = [this](const char* Caption, QWidget* Owner) {
    auto* Button = new QPushButton(QString::fromUtf8(Caption), Owner);
    connect(Button, &QPushButton::clicked, this, [this, Button] { RunBound(Button); });
    Button->setEnabled(false);
    return Button;
  };
  auto MakeActionButton = [](QAction* Action, QWidget* Owner) {
    auto* Button = new QPushButton(Action->text(), Owner);
    connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
    connect(Action, &QAction::changed, Button,
            [Button, Action] { Button->setEnabled(Action->isEnabled()); });
    return Button;
  };
  auto MakePopup = [this](QTreeWidget* Tree, QAction* Add, QAction* AddChild, QAction*& Delete,
                          QAction* Expand, QAction* Collapse) {
    auto* Menu = new QMenu(this);
    Menu->addAction(Add);
    Menu->addAction(AddChild);
    Delete = Menu->addAction(QString::fromUtf8("Удалить"));
    Delete->setEnabled(false);
    connect(Delete, &QAction::triggered, this, [this, Delete] { RunBound(Delete); });
    Menu->addSeparator();
    Menu->addAction(Expand);
    Menu->addAction(Collapse);
    Tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Tree, &QWidget::customContextMenuRequested, this, [this, Tree](const QPoint& At) {
      QMenu* Popup = Tree == StepsTreeView ? StepPopupMenu : RatingPopupMenu;
      if (Popup != nullptr && Tree->contextMenuPolicy() == Qt::CustomContextMenu) {
        Popup->popup(Tree->viewport()->mapToGlobal(At));
      }
    });
    return Menu;
  };

  // "Вопросы"
  StepsTabSheet = new QWidget;
  {
    auto* Layout = new QHBoxLayout(StepsTabSheet);
    auto* Left = new QVBoxLayout;
    StepsTreeView = new QTreeWidget(StepsTabSheet);
    StepsTreeView->setHeaderHidden(true);
    Left->addWidget(StepsTreeView);
    auto* Buttons = new QGridLayout;
    StepAddButton = MakeActionButton(StepAddAction, StepsTabSheet);
    StepAnswerButton = MakeActionButton(StepAnswerAddAction, StepsTabSheet);
    StepDeleteButton = MakeBoundButton("Удалить элемент", StepsTabSheet);
    StepUpButton = MakeBoundButton("▲", StepsTabSheet);
    StepDownButton = MakeBoundButton("▼", StepsTabSheet);
    Buttons->addWidget(StepAddButton, 0, 0);
    Buttons->addWidget(StepAnswerButton, 0, 1);
    Buttons->addWidget(StepDeleteButton, 1, 0);
    Buttons->addWidget(StepUpButton, 1, 1);
    Buttons->addWidget(StepDownButton, 1, 2);
    Left->addLayout(Buttons);
    StepSettingsGroupBox = new QGroupBox(StepsTabSheet);
    auto* Settings = new QVBoxLayout(StepSettingsGroupBox);
    StepIdGenCheckBox = new QCheckBox(QString::fromUtf8("Автонумерация вопросов"));
    StepAnswerIdGenCheckBox = new QCheckBox(QString::fromUtf8("Автонумерация ответов"));
    StepIdGenCheckBox->setChecked(true);
    StepAnswerIdGenCheckBox->setChecked(true);
    Settings->addWidget(StepIdGenCheckBox);
    Settings->addWidget(StepAnswerIdGenCheckBox);
    Left->addWidget(StepSettingsGroupBox);
    Layout->addLayout(Left, 1);

    StepPageControl = new QTabWidget(StepsTabSheet);
    StepPageControl->tabBar()->hide();
    KeepPlaceWhenHidden(StepPageControl);
    StepTabSheet = new QWidget;
    auto* Page = new QVBoxLayout(StepTabSheet);
    StepPanel = new QWidget(StepTabSheet);
    auto* StepGrid = new QGridLayout(StepPanel);
    StepIdEdit = MakeEdit(10, StepPanel);
    StepTextMemo = MakeMemo(8000, StepPanel);
    StepTextFormatCheckBox = new QCheckBox(QString::fromUtf8("Использовать HTML формат"));
    StepHTMLEditorButton = new QPushButton(QString::fromUtf8("HTML редактор"));
    StepPreviewButton = new QPushButton(QString::fromUtf8("Предв. просмотр"));
    // Shown by a question's page when its text is HTML.
    StepHTMLEditorButton->hide();
    StepPreviewButton->hide();
    StepGrid->addWidget(MakeLabel("№", StepPanel), 0, 0);
    StepGrid->addWidget(StepIdEdit, 0, 1);
    StepGrid->addWidget(MakeLabel("Вопрос", StepPanel), 1, 0);
    StepGrid->addWidget(StepTextMemo, 2, 0, 1, 3);
    StepGrid->addWidget(StepTextFormatCheckBox, 3, 0);
    StepGrid->addWidget(StepHTMLEditorButton, 3, 1);
    StepGrid->addWidget(StepPreviewButton, 3, 2);
    Page->addWidget(StepPanel, 1);

    SelectLimitPanel = new QWidget(StepTabSheet);
    auto* LimitGrid = new QGridLayout(SelectLimitPanel);
    StepSelectLimitCheckBox =
        new QCheckBox(QString::fromUtf8("Разрешить выбор нескольких вариантов ответа"));
    StepSelectLimitEdit = MakeEdit(10, SelectLimitPanel);
    StepSelectLimitUpDown = new QSpinBox(SelectLimitPanel);
    StepSelectLimitUpDown->setRange(0, 10);
    StepTimeLimitCheckBox =
        new QCheckBox(QString::fromUtf8("Ограничить время ответа на вопрос, сек"));
    StepTimeLimitEdit = MakeEdit(10, SelectLimitPanel);
    StepTimeLimitUpDown = new QSpinBox(SelectLimitPanel);
    StepTimeLimitUpDown->setRange(0, 3600);
    StepTimeLimitUpDown->setSingleStep(30);
    TestStepTimeLimitInMinutesValueLabel = new QLabel(SelectLimitPanel);
    StepAnswerSkipCheckBox = new QCheckBox(QString::fromUtf8("Разрешить пропускать вопросы"));
    LimitGrid->addWidget(StepSelectLimitCheckBox, 0, 0);
    LimitGrid->addWidget(StepSelectLimitEdit, 0, 1);
    LimitGrid->addWidget(StepSelectLimitUpDown, 0, 2);
    LimitGrid->addWidget(StepTimeLimitCheckBox, 1, 0);
    LimitGrid->addWidget(StepTimeLimitEdit, 1, 1);
    LimitGrid->addWidget(StepTimeLimitUpDown, 1, 2);
    LimitGrid->addWidget(TestStepTimeLimitInMinutesValueLabel, 1, 3);
    LimitGrid->addWidget(StepAnswerSkipCheckBox, 2, 0);
    Page->addWidget(SelectLimitPanel);

    StepAnswerPanel = new QWidget(StepTabSheet);
    auto* AnswerGrid = new QGridLayout(StepAnswerPanel);
    StepAnswerIdEdit = MakeEdit(10, StepAnswerPanel);
    StepAnswerMemo = MakeMemo(8000, StepAnswerPanel);
    StepAnswerTextFormatCheckBox = new QCheckBox(QString::fromUtf8("Использовать HTML формат"));
    StepAnswerHTMLEditorButton = new QPushButton(QString::fromUtf8("HTML редактор"));
    StepAnswerPreviewButton = new QPushButton(QString::fromUtf8("Предв. просмотр"));
    AnswerRatingsStringGrid = new QTableWidget(0, 3, StepAnswerPanel);
    AnswerRatingsStringGrid->verticalHeader()->hide();
    AnswerRatingsStringGrid->verticalHeader()->setDefaultSectionSize(18);
    AnswerGrid->addWidget(MakeLabel("№", StepAnswerPanel), 0, 0);
    AnswerGrid->addWidget(StepAnswerIdEdit, 0, 1);
    AnswerGrid->addWidget(MakeLabel("Текст ответа", StepAnswerPanel), 1, 0);
    AnswerGrid->addWidget(StepAnswerMemo, 2, 0, 1, 3);
    AnswerGrid->addWidget(StepAnswerTextFormatCheckBox, 3, 0);
    AnswerGrid->addWidget(StepAnswerHTMLEditorButton, 3, 1);
    AnswerGrid->addWidget(StepAnswerPreviewButton, 3, 2);
    auto* GridLabel = MakeLabel("Действия при выборе/не выборе этого ответа", StepAnswerPanel);
    QFont Bold = GridLabel->font();
    Bold.setBold(true);
    GridLabel->setFont(Bold);
    AnswerGrid->addWidget(GridLabel, 4, 0, 1, 3);
    AnswerGrid->addWidget(AnswerRatingsStringGrid, 5, 0, 1, 3);
    Page->addWidget(StepAnswerPanel, 1);
    StepPageControl->addTab(StepTabSheet, QString());
    Layout->addWidget(StepPageControl, 2);
    StepPopupMenu = MakePopup(StepsTreeView, StepAddAction, StepAnswerAddAction, StepDeleteMenuItem,
                              StepExpandAllAction, StepCollapseAllAction);
  }
  PageControl->addTab(StepsTabSheet, QString::fromUtf8("Вопросы"));

  // "Результаты"
  RatingsTabSheet = new QWidget;
  {
    auto* Layout = new QHBoxLayout(RatingsTabSheet);
    auto* Left = new QVBoxLayout;
    RatingsTreeView = new QTreeWidget(RatingsTabSheet);
    RatingsTreeView->setHeaderHidden(true);
    Left->addWidget(RatingsTreeView);
    auto* Buttons = new QGridLayout;
    RatingAddButton = MakeActionButton(RatingAddAction, RatingsTabSheet);
    RatingStepAddButton = MakeActionButton(RatingStepAddAction, RatingsTabSheet);
    RatingDeleteButton = MakeBoundButton("Удалить элемент", RatingsTabSheet);
    RatingUpButton = MakeBoundButton("▲", RatingsTabSheet);
    RatingDownButton = MakeBoundButton("▼", RatingsTabSheet);
    Buttons->addWidget(RatingAddButton, 0, 0);
    Buttons->addWidget(RatingStepAddButton, 0, 1);
    Buttons->addWidget(RatingDeleteButton, 1, 0);
    Buttons->addWidget(RatingUpButton, 1, 1);
    Buttons->addWidget(RatingDownButton, 1, 2);
    Left->addLayout(Buttons);
    RatingSettingsGroupBox = new QGroupBox(RatingsTabSheet);
    auto* Settings = new QVBoxLayout(RatingSettingsGroupBox);
    RatingIdGenCheckBox = new QCheckBox(QString::fromUtf8("Автонумерация рейтингов"));
    RatingIdGenCheckBox->setChecked(true);
    Settings->addWidget(RatingIdGenCheckBox);
    Left->addWidget(RatingSettingsGroupBox);
    Layout->addLayout(Left, 1);

    RatingsPageControl = new QTabWidget(RatingsTabSheet);
    RatingsPageControl->tabBar()->hide();
    KeepPlaceWhenHidden(RatingsPageControl);
    RatingTabSheet = new QWidget;
    auto* Page = new QVBoxLayout(RatingTabSheet);
    RatingPanel = new QWidget(RatingTabSheet);
    auto* RatingGrid = new QGridLayout(RatingPanel);
    RatingIdEdit = MakeEdit(10, RatingPanel);
    RatingDescEdit = MakeEdit(100, RatingPanel);
    MinRatingValueEdit = new QLineEdit(RatingPanel);
    MaxRatingValueEdit = new QLineEdit(RatingPanel);
    MinRatingValueEdit->setReadOnly(true);
    MaxRatingValueEdit->setReadOnly(true);
    RatingGrid->addWidget(MakeLabel("№", RatingPanel), 0, 0);
    RatingGrid->addWidget(RatingIdEdit, 0, 1);
    RatingGrid->addWidget(MakeLabel("Название шкалы", RatingPanel), 1, 0);
    RatingGrid->addWidget(RatingDescEdit, 1, 1, 1, 3);
    RatingGrid->addWidget(MakeLabel("min", RatingPanel), 2, 0);
    RatingGrid->addWidget(MinRatingValueEdit, 2, 1);
    RatingGrid->addWidget(MakeLabel("max", RatingPanel), 2, 2);
    RatingGrid->addWidget(MaxRatingValueEdit, 2, 3);
    Page->addWidget(RatingPanel);
    RatingStepPanel = new QWidget(RatingTabSheet);
    auto* StepGrid = new QGridLayout(RatingStepPanel);
    RatingStepValueEdit = MakeEdit(10, RatingStepPanel);
    RatingStepValueDescEdit = MakeEdit(50, RatingStepPanel);
    RatingStepTextMemo = MakeMemo(8000, RatingStepPanel);
    StepGrid->addWidget(MakeLabel("Значение порога (в баллах)", RatingStepPanel), 0, 0);
    StepGrid->addWidget(RatingStepValueEdit, 0, 1);
    StepGrid->addWidget(MakeLabel("Оценка (краткое описание):", RatingStepPanel), 1, 0);
    StepGrid->addWidget(RatingStepValueDescEdit, 1, 1);
    StepGrid->addWidget(MakeLabel("Описание оценки (резюме)", RatingStepPanel), 2, 0);
    StepGrid->addWidget(RatingStepTextMemo, 3, 0, 1, 2);
    Page->addWidget(RatingStepPanel, 1);
    RatingStepBottomPanel = new QWidget(RatingTabSheet);
    auto* Bottom = new QHBoxLayout(RatingStepBottomPanel);
    RatingStepTextFormatCheckBox = new QCheckBox(QString::fromUtf8("Использовать HTML формат"));
    RatingStepHTMLEditorButton = new QPushButton(QString::fromUtf8("HTML редактор"));
    RatingStepPreviewButton = new QPushButton(QString::fromUtf8("Предв. просмотр"));
    Bottom->addWidget(RatingStepTextFormatCheckBox);
    Bottom->addWidget(RatingStepHTMLEditorButton);
    Bottom->addWidget(RatingStepPreviewButton);
    Page->addWidget(RatingStepBottomPanel);
    Page->addStretch();
    RatingsPageControl->addTab(RatingTabSheet, QString());
    Layout->addWidget(RatingsPageControl, 2);
    RatingPopupMenu =
        MakePopup(RatingsTreeView, RatingAddAction, RatingStepAddAction, RatingDeleteMenuItem,
                  RatingExpandAllAction, RatingCollapseAllAction);
  }
  PageControl->addTab(RatingsTabSheet, QString::fromUtf8("Результаты"));

  // "Ресурсы": its tab is never shown.
  ResourceTabSheet = new QWidget;
  {
    auto* Layout = new QVBoxLayout(ResourceTabSheet);
    auto* Splitter = new QSplitter(Qt::Vertical, ResourceTabSheet);
    FileStoreFrame = new TQuizaFileStoreFrame(Splitter);
    ImageStoreFrame = new TQuizaImageStoreFrame(Splitter);
    Splitter->addWidget(FileStoreFrame);
    Splitter->addWidget(ImageStoreFrame);
    Splitter->setSizes({185, 300});
    Layout->addWidget(Splitter);
  }
  PageControl->addTab(ResourceTabSheet, QString::fromUtf8("Ресурсы"));
  PageControl->setTabVisible(3, false);

  // Bottom panel.
  auto* BottomPanel = new QHBoxLayout;
  FileNameEdit = new QLineEdit(this);
  FileNameEdit->setReadOnly(true);
  FileNameEdit->setFrame(false);
  SaveAsHiddenCheckBox = new QCheckBox(
      QString::fromUtf8("Промежуточная версия (сохранять как временный файл, не показывать в "
                        "списке)"),
      this);
  SaveAsHiddenCheckBox->setChecked(true);
  SaveAsHiddenCheckBox->hide();
  SaveAsHiddenCheckBox->setToolTip(QString::fromUtf8(
      "Если флажок включен, то тест будет сохранен как временная версия и не будет доступен в "
      "списке тестов. \nИспользйте этот режим пока новая версия теста готовится и "
      "отлаживается."));
  OkButton = new QPushButton(QString::fromUtf8("Сохранить"), this);
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QString::fromUtf8(QuizaWizardCancelText), this);
  auto* BottomLeft = new QVBoxLayout;
  BottomLeft->addWidget(FileNameEdit);
  BottomLeft->addWidget(SaveAsHiddenCheckBox);
  BottomPanel->addLayout(BottomLeft, 1);
  BottomPanel->addWidget(OkButton);
  BottomPanel->addWidget(CancelButton);
  Main->addLayout(BottomPanel);

  // Handlers.
  connect(TestDescEdit, &QLineEdit::textChanged, this, [this] { TestDescEditChange(); });
  connect(TestSourceEdit, &QLineEdit::textChanged, this, [this] { TestSourceEditChange(); });
  connect(TestAuthorMemo, &QPlainTextEdit::textChanged, this, [this] { TestAuthorMemoChange(); });
  connect(TestHeaderMemo, &QPlainTextEdit::textChanged, this, [this] { TestHeaderMemoChange(); });
  connect(HeaderTextFormatCheckBox, &QCheckBox::clicked, this,
          [this] { HeaderTextFormatCheckBoxClick(); });
  connect(TestIdEdit, &QLineEdit::textChanged, this, [this](const QString& Text) {
    if (!Updating) {
      TestPtr->TestId = StoreText(Text);
      Touch();
    }
  });
  connect(TestContentVerEdit, &QLineEdit::textChanged, this, [this](const QString& Text) {
    if (!Updating) {
      TestPtr->TestContentVer = StoreText(Text);
      Touch();
    }
  });
  for (QRadioButton* Item : TestTypeRadioItems) {
    connect(Item, &QRadioButton::clicked, this, [this] { TestTypeRadioGroupClick(); });
  }
  connect(StepIdEdit, &QLineEdit::textChanged, this, [this] { StepIdEditChange(); });
  connect(StepTextMemo, &QPlainTextEdit::textChanged, this, [this] { StepTextMemoChange(); });
  connect(StepTextFormatCheckBox, &QCheckBox::clicked, this,
          [this] { StepTextFormatCheckBoxClick(); });
  connect(StepSelectLimitCheckBox, &QCheckBox::clicked, this,
          [this] { StepSelectLimitCheckBoxClick(); });
  connect(StepSelectLimitEdit, &QLineEdit::textChanged, this,
          [this] { StepSelectLimitEditChange(); });
  connect(StepAnswerIdEdit, &QLineEdit::textChanged, this, [this] { StepAnswerIdEditChange(); });
  connect(StepAnswerMemo, &QPlainTextEdit::textChanged, this, [this] { StepAnswerMemoChange(); });
  connect(StepAnswerTextFormatCheckBox, &QCheckBox::clicked, this,
          [this] { StepAnswerTextFormatCheckBoxClick(); });
  connect(RatingIdEdit, &QLineEdit::textChanged, this, [this] { RatingIdEditChange(); });
  connect(RatingDescEdit, &QLineEdit::textChanged, this, [this] { RatingDescEditChange(); });
  connect(RatingStepValueEdit, &QLineEdit::textChanged, this,
          [this] { RatingStepValueEditChange(); });
  connect(RatingStepValueDescEdit, &QLineEdit::textChanged, this,
          [this] { RatingStepValueDescEditChange(); });
  connect(RatingStepTextMemo, &QPlainTextEdit::textChanged, this,
          [this] { RatingStepTextMemoChange(); });
  connect(RatingStepTextFormatCheckBox, &QCheckBox::clicked, this,
          [this] { RatingStepTextFormatCheckBoxClick(); });
  for (QCheckBox* Box : {StepIdGenCheckBox, StepAnswerIdGenCheckBox, RatingIdGenCheckBox}) {
    connect(Box, &QCheckBox::clicked, this, [this, Box] { IdGenCheckBoxClick(Box); });
  }
  for (QLineEdit* Edit : {StepIdEdit, StepAnswerIdEdit, RatingIdEdit, RatingStepValueEdit}) {
    connect(Edit, &QLineEdit::editingFinished, this, [this, Edit] { TrimmedEditExit(Edit); });
  }
  connect(AnswerRatingsStringGrid, &QTableWidget::itemChanged, this,
          [this](QTableWidgetItem* Item) {
            AnswerRatingsStringGridSetEditText(Item->column(), Item->row() + 1,
                                               Item->text().toStdString());
          });
  // Up-down controls write their position into their edits while attached.
  const std::pair<QSpinBox*, QLineEdit*> UpDowns[] = {{TestTimeLimitUpDown, TestTimeLimitEdit},
                                                      {StepTimeLimitUpDown, StepTimeLimitEdit},
                                                      {StepSelectLimitUpDown, StepSelectLimitEdit}};
  for (const auto& [UpDown, Edit] : UpDowns) {
    connect(UpDown, &QSpinBox::valueChanged, Edit, [this, UpDown = UpDown, Edit = Edit](int Value) {
      if (Editable && UpDown->isEnabled()) {
        Edit->setText(QString::number(Value));
      }
    });
    // And back: a typed number moves the up-down, so that its arrows step from what is shown. A
    // time limit typed as 0 switches the limit off and leaves the up-down where it was.
    const int Lowest = UpDown == StepSelectLimitUpDown ? 0 : 1;
    connect(Edit, &QLineEdit::textChanged, UpDown,
            [this, UpDown = UpDown, Lowest](const QString& Text) {
              int32_t Value = 0;
              if (Editable && UpDown->isEnabled() && ToInt(Text, Value) && Value >= Lowest &&
                  Value != UpDown->value()) {
                const QSignalBlocker Blocker(UpDown);
                UpDown->setValue(Value);
              }
            });
  }
  connect(TestTimeLimitCheckBox, &QCheckBox::clicked, this,
          [this] { TestTimeLimitCheckBoxClick(); });
  connect(TestTimeLimitEdit, &QLineEdit::textChanged, this, [this] { TestTimeLimitEditChange(); });
  connect(StepTimeLimitCheckBox, &QCheckBox::clicked, this,
          [this] { StepTimeLimitCheckBoxClick(); });
  connect(StepTimeLimitEdit, &QLineEdit::textChanged, this, [this] { StepTimeLimitEditChange(); });
  connect(StepAnswerSkipCheckBox, &QCheckBox::clicked, this,
          [this] { StepAnswerSkipCheckBoxClick(); });
  for (QTreeWidget* Tree : {StepsTreeView, RatingsTreeView}) {
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this, Tree](QTreeWidgetItem* Node) {
      // The tree makes its first node current when it takes the focus, without selecting it;
      // the commands act on the current node, so it is always drawn selected.
      if (Node != nullptr && !Node->isSelected()) {
        const QSignalBlocker Blocker(Tree);
        Tree->clearSelection();
        Node->setSelected(true);
      }
      TreeViewChange(Tree, Node);
    });
  }
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int Index) {
    if (PageControl->widget(Index) == StepsTabSheet) {
      StepsTabSheetShow();
    } else if (PageControl->widget(Index) == RatingsTabSheet) {
      RatingsTabSheetShow();
    }
  });
  const std::pair<QPushButton*, std::pair<const char*, QPlainTextEdit*>> Previews[] = {
      {HeaderPreviewButton, {"quizatview.htp", TestHeaderMemo}},
      {StepPreviewButton, {"quizasview.htp", StepTextMemo}},
      {StepAnswerPreviewButton, {"quizaaview.htp", StepAnswerMemo}},
      {RatingStepPreviewButton, {"quizarview.htp", RatingStepTextMemo}}};
  for (const auto& [Button, Target] : Previews) {
    connect(Button, &QPushButton::clicked, this, [Target = Target] {
      PreviewItemHtml(Target.first, Target.second->toPlainText().toStdString());
    });
  }
  const std::pair<QPushButton*, QPlainTextEdit*> Editors[] = {
      {HTMLEditorButton, TestHeaderMemo},
      {StepHTMLEditorButton, StepTextMemo},
      {StepAnswerHTMLEditorButton, StepAnswerMemo},
      {RatingStepHTMLEditorButton, RatingStepTextMemo}};
  for (const auto& [Button, Memo] : Editors) {
    connect(Button, &QPushButton::clicked, this, [this, Memo = Memo] { EditMemoHtml(Memo); });
  }
  connect(OkButton, &QPushButton::clicked, this, [this] {
    try {
      OkButtonClick();
    } catch (const std::exception& Error) {
      platform::ShowMessage(ApplicationTitle(), Error.what(), platform::MessageKind::Error);
    }
  });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

TQuizaItemWizardForm::TQuizaItemWizardForm(QWidget* Owner, WizardMode WindowMode,
                                           const std::string* TestFileNameStrPtr,
                                           std::unique_ptr<QuizaXMLTestClass> Test)
    : QWidget(Owner), OwnedTest(std::move(Test)) {
  BuildForm();
  QUIZA_ASSERT(OwnedTest != nullptr);
  QUIZA_ASSERT(TestFileNameStrPtr != nullptr);
  TestFileName = *TestFileNameStrPtr;
  Mode = WindowMode;
  FileNameEdit->setText(Q(TestFileName));
  if (Mode == ViewMode) {
    Editable = false;
    SetEditable(false);
    CancelButton->setText(QString::fromUtf8(QuizaWizardCloseText));
  } else {
    for (QLineEdit* Edit : {StepIdEdit, StepAnswerIdEdit, RatingIdEdit}) {
      SetWritable(Edit, false);
    }
    CancelButton->setText(QString::fromUtf8(QuizaWizardCancelText));
    SaveAsHiddenCheckBox->show();
    SaveAsHiddenCheckBox->setChecked(true);
  }
  SetTest(OwnedTest.get());
  UpdateCaption();
  ImageStoreFrame->LoadImages(TestPtr);
  FileStoreFrame->LoadFiles(TestPtr);
}

TQuizaItemWizardForm::~TQuizaItemWizardForm() {
  if (!Closing) {
    FormClose();
  }
}

// ---- Frame ----

void TQuizaItemWizardForm::SetEditable(bool IsEditable) {
  UpdatingGuard Guard(Updating);
  for (QWidget* Control : std::initializer_list<QWidget*>{
           TestDescEdit, TestSourceEdit, TestAuthorMemo, TestHeaderMemo, StepTextMemo,
           StepSelectLimitEdit, StepTimeLimitEdit, StepAnswerMemo, RatingDescEdit,
           RatingStepValueEdit, RatingStepValueDescEdit, RatingStepTextMemo, StepIdEdit,
           StepAnswerIdEdit, RatingIdEdit, TestTimeLimitEdit}) {
    SetWritable(Control, IsEditable);
  }
  for (QWidget* Control : std::initializer_list<QWidget*>{
           HeaderTextFormatCheckBox, HTMLEditorButton, TestTypeRadioGroup, TestTimeLimitCheckBox,
           TestTimeLimitEdit, StepSelectLimitCheckBox, StepTimeLimitCheckBox,
           StepTextFormatCheckBox, StepAnswerTextFormatCheckBox, RatingStepTextFormatCheckBox,
           StepAnswerSkipCheckBox, OkButton}) {
    Control->setEnabled(IsEditable);
  }
  OkButton->setVisible(IsEditable);
  if (!IsEditable) {
    // Detached: the edits show exactly what the loaders write.
    for (QSpinBox* UpDown : {TestTimeLimitUpDown, StepTimeLimitUpDown, StepSelectLimitUpDown}) {
      UpDown->setEnabled(false);
      UpDown->hide();
    }
    for (QAction* Action :
         {StepAddAction, StepAnswerAddAction, RatingAddAction, RatingStepAddAction,
          StepDeleteAction, StepAnswerDeleteAction, RatingDeleteAction, RatingStepDeleteAction,
          StepUpAction, StepDownAction, StepAnswerUpAction, StepAnswerDownAction, RatingUpAction,
          RatingDownAction}) {
      Action->setEnabled(false);
    }
  }
  StepSettingsGroupBox->setVisible(IsEditable);
  RatingSettingsGroupBox->setVisible(IsEditable);
  AnswerRatingsStringGrid->setEditTriggers(IsEditable ? QAbstractItemView::AllEditTriggers
                                                      : QAbstractItemView::NoEditTriggers);
  for (QTreeWidget* Tree : {StepsTreeView, RatingsTreeView}) {
    Tree->setContextMenuPolicy(IsEditable ? Qt::CustomContextMenu : Qt::NoContextMenu);
  }
}

void TQuizaItemWizardForm::UpdateCaption() {
  const std::string Prefix = Mode == ViewMode ? QuizaWizardViewCaption : QuizaWizardEditCaption;
  const std::string Id = OrEmpty(TestPtr->TestId);
  const std::string Caption = IsMissing(TestPtr->TestDesc) ? Prefix + Id + " <Безымянный>"
                                                           : Prefix + Id + " " + TestPtr->TestDesc;
  setWindowTitle(Q(Caption));
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    Sub->setWindowTitle(Q(Caption));
  }
}

void TQuizaItemWizardForm::SetTest(QuizaXMLTestClass* Test) {
  QUIZA_ASSERT(Test != nullptr);
  UpdatingGuard Guard(Updating);
  TestPtr = Test;
  LoadTestHeader();
  InitAnswerRatingsGrid();
  FillAnswerRatingsScales();
}

void TQuizaItemWizardForm::LoadTestHeader() {
  QUIZA_ASSERT(TestPtr != nullptr);
  UpdatingGuard Guard(Updating);
  ShowEditText(TestIdEdit, ShowText(TestPtr->TestId));
  ShowEditText(TestContentVerEdit, ShowText(TestPtr->TestContentVer));
  ShowEditText(TestDescEdit, ShowText(TestPtr->TestDesc));
  if (TestPtr->HeaderAbsent) {
    TestSourceEdit->clear();
    TestAuthorMemo->clear();
    TestHeaderMemo->clear();
    HeaderTextFormatCheckBox->setChecked(false);
  } else {
    const QuizaXMLHeaderClass& Header = TestPtr->Header;
    ShowEditText(TestSourceEdit, ShowText(Header.Source));
    TestAuthorMemo->setPlainText(ShowText(Header.Author));
    TestHeaderMemo->setPlainText(Header.HeaderTextAbsent ? QString()
                                                         : ShowText(Header.HeaderText.Text));
    HeaderTextFormatCheckBox->setChecked(IsHtmlTextFormat(Header.HeaderText.TextFormat));
  }
  HTMLEditorButton->setVisible(HeaderTextFormatCheckBox->isChecked());
  HeaderPreviewButton->setVisible(HeaderTextFormatCheckBox->isChecked());
  const bool Exam = !IsNullString(TestPtr->TestModel) && IsExamModel(TestPtr->TestModel);
  TestTypeRadioItems[Exam ? 1 : 0]->setChecked(true);
  const int32_t Limit = TestPtr->Steps.TimeLimit;
  const int Shown = IsNullInt(Limit) ? 1800 : Limit;
  TestTimeLimitUpDown->setValue(Shown);
  if (Mode == ViewMode) {
    TestTimeLimitEdit->setText(QString::number(Shown));
  }
  const bool Set = !IsNullInt(Limit);
  TestTimeLimitCheckBox->setChecked(Set);
  TestTimeLimitEdit->setVisible(Set);
  TestTimeLimitInMinutesValueLabel->setVisible(Set);
  TestTimeLimitUpDown->setVisible(Set);
  StepPageControl->hide();
  RatingsPageControl->hide();
  RebuildRatingsTree();
  RebuildStepsTree();
  UpdateMinutesLabels();
}

void TQuizaItemWizardForm::PreviewItemHtml(const std::string& TemplateName,
                                           const std::string& ItemText) {
  try {
    // The template is read before the browser window is made, so a missing one costs nothing.
    std::string Text;
    if (!ReadWholeFileText(Text, ProgramFolderPath() + TemplateName)) {
      platform::ShowMessage(ApplicationTitle(), "Ошибка подготовки формы");
      return;
    }
    const std::string Marker = "<!-- #ItemText -->";
    for (std::size_t Pos = Text.find(Marker); Pos != std::string::npos;
         Pos = Text.find(Marker, Pos + ItemText.size())) {
      Text.replace(Pos, Marker.size(), ItemText);
    }
    TQuizaPassWebForm Form;
    Form.setWindowTitle(QString::fromUtf8("HTML:Предварительный просмотр"));
    Form.ShowHTML(Text);
    Form.exec();
  } catch (const std::exception& Error) {
    platform::ShowMessage(ApplicationTitle(), Error.what(), platform::MessageKind::Error);
  }
}

// ---- Trees ----

TreeNodeDataClass* TQuizaItemWizardForm::NewNodeData(TreeNodeItemType Type, uint32_t Index) {
  auto Record = std::make_unique<TreeNodeDataClass>();
  Record->ItemType = Type;
  Record->ItemIndex = Index;
  TreeNodeDataList.push_back(std::move(Record));
  return TreeNodeDataList.back().get();
}

TreeNodeDataClass* TQuizaItemWizardForm::NodeData(const QTreeWidgetItem* Node) {
  if (Node == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<TreeNodeDataClass*>(Node->data(0, Qt::UserRole).value<quintptr>());
}

namespace {

QTreeWidgetItem* AppendNode(QTreeWidget* Tree, QTreeWidgetItem* Parent, const std::string& Caption,
                            TreeNodeDataClass* Record) {
  auto* Node = Parent != nullptr ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Tree);
  Node->setText(0, Q(Caption));
  Node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Record)));
  return Node;
}

}  // namespace

QTreeWidgetItem* TQuizaItemWizardForm::AddRatingNode(QTreeWidget* Tree, uint32_t RatingIndex,
                                                     bool Select) {
  QUIZA_ASSERT(Tree != nullptr);
  QuizaXMLRatingClass* Rating = GetRating(RatingIndex);
  QTreeWidgetItem* Node =
      AppendNode(Tree, nullptr, MakeRatingCaption(Rating->RatingId, Rating->RatingDesc),
                 NewNodeData(RatingItem, RatingIndex));
  for (uint32_t i = 0; i < Rating->RatingSteps.size(); ++i) {
    AddRatingStepNode(Tree, Node, RatingIndex, i);
  }
  if (Select) {
    Tree->setCurrentItem(Node);
    Node->setExpanded(true);
    for (int i = 0; i < Node->childCount(); ++i) {
      Node->child(i)->setExpanded(true);
    }
  }
  return Node;
}

QTreeWidgetItem* TQuizaItemWizardForm::AddRatingStepNode(QTreeWidget* Tree, QTreeWidgetItem* Parent,
                                                         uint32_t RatingIndex, uint32_t StepIndex) {
  QUIZA_ASSERT(Tree != nullptr);
  const QuizaXMLRatingStepClass* Step = GetRatingStep(RatingIndex, StepIndex);
  return AppendNode(Tree, Parent,
                    MakeRatingStepCaption(
                        Step->Value, Step->ValueDesc,
                        Step->RatingStepTextAbsent ? QuizaNullString() : Step->RatingStepText.Text),
                    NewNodeData(RatingStepItem, StepIndex));
}

QTreeWidgetItem* TQuizaItemWizardForm::AddStepNode(QTreeWidget* Tree, uint32_t StepIndex,
                                                   bool Select, bool Expand) {
  QUIZA_ASSERT(Tree != nullptr);
  QuizaXMLStepClass* Step = GetStep(StepIndex);
  QTreeWidgetItem* Node =
      AppendNode(Tree, nullptr, MakeStepCaption(Step->StepId, Step->StepText.Text),
                 NewNodeData(StepItem, StepIndex));
  for (uint32_t i = 0; i < Step->Choices.Items.size(); ++i) {
    AddStepAnswerNode(Tree, Node, StepIndex, i);
  }
  if (Select) {
    Tree->setCurrentItem(Node);
    Node->setExpanded(Expand);
  }
  return Node;
}

QTreeWidgetItem* TQuizaItemWizardForm::AddStepAnswerNode(QTreeWidget* Tree, QTreeWidgetItem* Parent,
                                                         uint32_t StepIndex, uint32_t AnswerIndex) {
  QUIZA_ASSERT(Tree != nullptr);
  const QuizaXMLAnswerClass* Answer = GetStepAnswer(StepIndex, AnswerIndex);
  return AppendNode(Tree, Parent, MakeStepAnswerCaption(Answer->AnswerId, Answer->AnswerText.Text),
                    NewNodeData(StepAnswerItem, AnswerIndex));
}

void TQuizaItemWizardForm::RebuildRatingsTree() {
  const TreeNodeDataClass* Selected = NodeData(RatingsTreeView->currentItem());
  const int Remembered =
      Selected != nullptr && Selected->ItemType == RatingItem ? int(Selected->ItemIndex) : -1;
  RatingsTreeView->setUpdatesEnabled(false);
  RatingsTreeView->clear();
  const auto Count = uint32_t(TestPtr->Result.Items.size());
  for (uint32_t i = 0; i < Count; ++i) {
    AddRatingNode(RatingsTreeView, i, int(i) == Remembered);
  }
  if (Count == 1) {
    QUIZA_ASSERT(RatingsTreeView->topLevelItem(0) != nullptr);
    RatingsTreeView->topLevelItem(0)->setExpanded(true);
  }
  RatingsTreeView->setUpdatesEnabled(true);
}

void TQuizaItemWizardForm::RebuildStepsTree() {
  const QTreeWidgetItem* Current = StepsTreeView->currentItem();
  const TreeNodeDataClass* Selected = NodeData(Current);
  int Remembered = -1;
  bool Expanded = false;
  if (Selected != nullptr && Selected->ItemType == StepItem) {
    Remembered = int(Selected->ItemIndex);
    Expanded = Current->childCount() > 0 && Current->isExpanded();
  }
  StepsTreeView->setUpdatesEnabled(false);
  StepsTreeView->clear();
  for (uint32_t i = 0; i < TestPtr->Steps.Items.size(); ++i) {
    AddStepNode(StepsTreeView, i, int(i) == Remembered, Expanded && int(i) == Remembered);
  }
  StepsTreeView->setUpdatesEnabled(true);
}

void TQuizaItemWizardForm::TreeViewChange(QTreeWidget* /*Tree*/, QTreeWidgetItem* Node) {
  if (Updating || Node == nullptr) {
    return;
  }
  {
    UpdatingGuard Guard(Updating);
    ShowTreeNode(Node);
  }
  if (StepsTreeView->currentItem() != nullptr) {
    StepDeleteAction->setEnabled(false);
  }
  if (RatingsTreeView->currentItem() != nullptr) {
    RatingDeleteAction->setEnabled(false);
  }
  UpdateMoveButtons(Node);
}

void TQuizaItemWizardForm::ShowTreeNode(QTreeWidgetItem* Node) {
  const TreeNodeDataClass* Record = NodeData(Node);
  QAction* DeleteAction = nullptr;
  bool StepsSide = false;
  if (Record == nullptr) {
    RatingsPageControl->hide();
    StepPageControl->hide();
    return;
  }
  switch (Record->ItemType) {
    case RatingItem:
      ShowRating(GetRating(Record->ItemIndex));
      DeleteAction = RatingDeleteAction;
      break;
    case RatingStepItem: {
      QUIZA_ASSERT(Node->parent() != nullptr);
      QUIZA_ASSERT(NodeData(Node->parent()) != nullptr);
      const uint32_t Parent = NodeData(Node->parent())->ItemIndex;
      ShowRatingStep(GetRating(Parent), GetRatingStep(Parent, Record->ItemIndex));
      DeleteAction = RatingStepDeleteAction;
      break;
    }
    case StepItem:
      ShowStep(GetStep(Record->ItemIndex));
      DeleteAction = StepDeleteAction;
      StepsSide = true;
      break;
    case StepAnswerItem: {
      QUIZA_ASSERT(Node->parent() != nullptr);
      QUIZA_ASSERT(NodeData(Node->parent()) != nullptr);
      const uint32_t Parent = NodeData(Node->parent())->ItemIndex;
      ShowStepAnswer(Record->ItemIndex, GetStep(Parent), GetStepAnswer(Parent, Record->ItemIndex));
      DeleteAction = StepAnswerDeleteAction;
      StepsSide = true;
      break;
    }
    default:
      RatingsPageControl->hide();
      StepPageControl->hide();
      return;
  }
  if (Editable) {
    if (StepsSide) {
      StepAddAction->setEnabled(true);
      StepAnswerAddAction->setEnabled(true);
      DeleteAction->setEnabled(true);
      BindToAction(StepDeleteButton, DeleteAction);
      BindToAction(StepDeleteMenuItem, DeleteAction);
    } else {
      RatingAddAction->setEnabled(true);
      RatingStepAddAction->setEnabled(true);
      DeleteAction->setEnabled(true);
      BindToAction(RatingDeleteButton, DeleteAction);
      BindToAction(RatingDeleteMenuItem, DeleteAction);
    }
  }
}

// ---- Pages ----

void TQuizaItemWizardForm::ShowRating(QuizaXMLRatingClass* RatingPtr) {
  QUIZA_ASSERT(RatingPtr != nullptr);
  QUIZA_ASSERT(PageControl->currentWidget() == RatingsTabSheet);
  RatingsPageControl->show();
  RatingsPageControl->setTabText(0, QString::fromUtf8(RatingCaptionWord));
  RatingStepPanel->hide();
  RatingStepBottomPanel->hide();
  if (Editable) {
    if (!RatingIdGenCheckBox->isChecked()) {
      SetWritable(RatingIdEdit, true);
    }
    SetWritable(RatingDescEdit, true);
  }
  UpdateRatingRange(RatingPtr);
  ShowEditText(RatingIdEdit, ShowText(RatingPtr->RatingId));
  ShowEditText(RatingDescEdit, ShowText(RatingPtr->RatingDesc));
}

void TQuizaItemWizardForm::ShowRatingStep(QuizaXMLRatingClass* RatingPtr,
                                          QuizaXMLRatingStepClass* RatingStepPtr) {
  QUIZA_ASSERT(RatingPtr != nullptr);
  QUIZA_ASSERT(RatingStepPtr != nullptr);
  QUIZA_ASSERT(PageControl->currentWidget() == RatingsTabSheet);
  RatingsPageControl->show();
  RatingsPageControl->setTabText(0, QString::fromUtf8(RatingStepCaptionWord));
  RatingStepPanel->show();
  RatingStepBottomPanel->show();
  if (Editable) {
    SetWritable(RatingIdEdit, false);
    SetWritable(RatingDescEdit, false);
  }
  ShowEditText(RatingIdEdit, ShowText(RatingPtr->RatingId));
  ShowEditText(RatingDescEdit, ShowText(RatingPtr->RatingDesc));
  UpdateRatingRange(RatingPtr);
  ShowEditText(RatingStepValueEdit, ShowText(RatingStepPtr->Value));
  ShowEditText(RatingStepValueDescEdit, ShowText(RatingStepPtr->ValueDesc));
  if (RatingStepPtr->RatingStepTextAbsent) {
    RatingStepTextMemo->clear();
    RatingStepTextFormatCheckBox->setChecked(false);
  } else {
    RatingStepTextMemo->setPlainText(ShowText(RatingStepPtr->RatingStepText.Text));
    RatingStepTextFormatCheckBox->setChecked(
        IsHtmlTextFormat(RatingStepPtr->RatingStepText.TextFormat));
  }
  RatingStepHTMLEditorButton->setVisible(RatingStepTextFormatCheckBox->isChecked());
  RatingStepPreviewButton->setVisible(RatingStepTextFormatCheckBox->isChecked());
}

namespace {

// Writes the scale's computed range into the document, or unsets it when it cannot be computed.
bool StoreRatingRange(const QuizaXMLTestClass& Test, QuizaXMLRatingClass& Rating) {
  int64_t Minimum = 0;
  int64_t Maximum = 0;
  if (CalcRatingRange(Minimum, Maximum, Test, Rating.RatingId)) {
    Rating.RatingMinValue = std::to_string(Minimum);
    Rating.RatingMaxValue = std::to_string(Maximum);
    return true;
  }
  Rating.RatingMinValue = QuizaNullString();
  Rating.RatingMaxValue = QuizaNullString();
  return false;
}

}  // namespace

bool TQuizaItemWizardForm::UpdateRatingRange(QuizaXMLRatingClass* RatingPtr) {
  QUIZA_ASSERT(TestPtr != nullptr);
  QUIZA_ASSERT(RatingPtr != nullptr);
  QUIZA_ASSERT(PageControl->currentWidget() == RatingsTabSheet);
  const bool Computed = StoreRatingRange(*TestPtr, *RatingPtr);
  MinRatingValueEdit->setText(Computed ? Q(RatingPtr->RatingMinValue) : QString("?"));
  MaxRatingValueEdit->setText(Computed ? Q(RatingPtr->RatingMaxValue) : QString("?"));
  return Computed;
}

void TQuizaItemWizardForm::UpdateAllRatingRanges() {
  QUIZA_ASSERT(TestPtr != nullptr);
  for (QuizaXMLRatingClass& Rating : TestPtr->Result.Items) {
    StoreRatingRange(*TestPtr, Rating);
  }
  if (PageControl->currentWidget() == RatingsTabSheet) {
    if (QuizaXMLRatingClass* Rating = GetSelectedRating()) {
      UpdatingGuard Guard(Updating);
      UpdateRatingRange(Rating);
    }
  }
}

void TQuizaItemWizardForm::ShowSkipBox(const QuizaXMLStepClass* StepPtr, bool Enable) {
  const bool On = IsOnValue(StepPtr->AllowSkip);
  if (!Editable) {
    StepAnswerSkipCheckBox->setTristate(false);
    StepAnswerSkipCheckBox->setChecked(On);
    return;
  }
  const bool Limited = IsLimitSet(TestPtr->Steps.TimeLimit) || IsLimitSet(StepPtr->TimeLimit);
  if (!Limited) {
    StepAnswerSkipCheckBox->setTristate(false);
    StepAnswerSkipCheckBox->setChecked(On);
    StepAnswerSkipCheckBox->setEnabled(Enable);
  } else if (On) {
    StepAnswerSkipCheckBox->setTristate(false);
    StepAnswerSkipCheckBox->setChecked(true);
    StepAnswerSkipCheckBox->setEnabled(false);
  } else {
    StepAnswerSkipCheckBox->setTristate(true);
    StepAnswerSkipCheckBox->setCheckState(Qt::PartiallyChecked);
    StepAnswerSkipCheckBox->setEnabled(false);
  }
}

namespace {

// The question's limits as ShowStep and ShowStepAnswer show them.
void ShowLimitControls(TQuizaItemWizardForm* Form, const QuizaXMLStepClass* StepPtr,
                       bool SetPositions) {
  const int32_t Select = StepPtr->Choices.SelectLimit;
  const bool SelectSet = !IsNullInt(Select);
  if (SetPositions) {
    Form->StepSelectLimitUpDown->setValue(SelectSet ? Select : 1);
    if (Form->Mode == ViewMode) {
      Form->StepSelectLimitEdit->setText(QString::number(SelectSet ? Select : 1));
    }
  }
  Form->StepSelectLimitCheckBox->setChecked(SelectSet);
  Form->StepSelectLimitEdit->setVisible(SelectSet);
  Form->StepSelectLimitUpDown->setVisible(SelectSet);
  const int32_t Time = StepPtr->TimeLimit;
  const bool TimeSet = !IsNullInt(Time);
  if (SetPositions) {
    Form->StepTimeLimitUpDown->setValue(TimeSet ? Time : 30);
    if (Form->Mode == ViewMode) {
      Form->StepTimeLimitEdit->setText(QString::number(TimeSet ? Time : 30));
    }
  }
  Form->StepTimeLimitCheckBox->setChecked(TimeSet);
  Form->TestStepTimeLimitInMinutesValueLabel->setVisible(TimeSet);
  Form->StepTimeLimitEdit->setVisible(TimeSet);
  Form->StepTimeLimitUpDown->setVisible(TimeSet);
}

}  // namespace

void TQuizaItemWizardForm::ShowStep(QuizaXMLStepClass* StepPtr) {
  QUIZA_ASSERT(StepPtr != nullptr);
  StepPageControl->show();
  StepPageControl->setTabText(0, QString::fromUtf8(StepCaptionWord));
  SelectLimitPanel->show();
  StepAnswerPanel->hide();
  if (Editable) {
    if (!StepIdGenCheckBox->isChecked()) {
      SetWritable(StepIdEdit, true);
    }
    for (QWidget* Control :
         std::initializer_list<QWidget*>{StepTextMemo, StepSelectLimitEdit, StepTimeLimitEdit}) {
      SetWritable(Control, true);
    }
    for (QWidget* Control : std::initializer_list<QWidget*>{
             StepTextFormatCheckBox, StepSelectLimitCheckBox, StepTimeLimitCheckBox,
             StepSelectLimitUpDown, StepTimeLimitUpDown, StepHTMLEditorButton}) {
      Control->setEnabled(true);
    }
  }
  ShowSkipBox(StepPtr, true);
  ShowEditText(StepIdEdit, ShowText(StepPtr->StepId));
  StepTextMemo->setPlainText(ShowText(StepPtr->StepText.Text));
  ShowLimitControls(this, StepPtr, true);
  StepTextFormatCheckBox->setChecked(IsHtmlTextFormat(StepPtr->StepText.TextFormat));
  StepHTMLEditorButton->setVisible(StepTextFormatCheckBox->isChecked());
  StepPreviewButton->setVisible(StepTextFormatCheckBox->isChecked());
  auto* Page = static_cast<QVBoxLayout*>(StepTabSheet->layout());
  Page->setStretchFactor(StepPanel, 1);
  StepPanel->setMaximumHeight(QWIDGETSIZE_MAX);
  UpdateMinutesLabels();
}

void TQuizaItemWizardForm::ShowStepAnswer(uint32_t AnswerIndex, QuizaXMLStepClass* StepPtr,
                                          QuizaXMLAnswerClass* StepAnswerPtr) {
  QUIZA_ASSERT(StepPtr != nullptr);
  QUIZA_ASSERT(StepAnswerPtr != nullptr);
  StepPageControl->show();
  StepPageControl->setTabText(0, QString::fromUtf8(AnswerCaptionWord));
  SelectLimitPanel->show();
  StepAnswerPanel->show();
  if (Editable) {
    if (!StepIdGenCheckBox->isChecked()) {
      SetWritable(StepIdEdit, false);
    }
    for (QWidget* Control :
         std::initializer_list<QWidget*>{StepTextMemo, StepSelectLimitEdit, StepTimeLimitEdit}) {
      SetWritable(Control, false);
    }
    for (QWidget* Control : std::initializer_list<QWidget*>{
             StepTextFormatCheckBox, StepSelectLimitCheckBox, StepTimeLimitCheckBox,
             StepSelectLimitUpDown, StepTimeLimitUpDown, StepHTMLEditorButton}) {
      Control->setEnabled(false);
    }
  }
  ShowSkipBox(StepPtr, false);
  ShowEditText(StepIdEdit, ShowText(StepPtr->StepId));
  StepTextMemo->setPlainText(ShowText(StepPtr->StepText.Text));
  ShowLimitControls(this, StepPtr, false);
  // The question's own buttons follow the question's format, also on its answers' pages.
  StepTextFormatCheckBox->setChecked(IsHtmlTextFormat(StepPtr->StepText.TextFormat));
  StepHTMLEditorButton->setVisible(StepTextFormatCheckBox->isChecked());
  StepPreviewButton->setVisible(StepTextFormatCheckBox->isChecked());
  if (AnswerIndex == 0 && IsMissing(StepAnswerPtr->AnswerId)) {
    StepAnswerIdEdit->clear();
    StepAnswerMemo->setPlainText(QString::fromUtf8(SkipAnswerText));
    StepAnswerIdEdit->setEnabled(false);
    StepAnswerMemo->setEnabled(false);
    SetWritable(StepAnswerMemo, false);
    StepAnswerTextFormatCheckBox->setEnabled(false);
  } else {
    ShowEditText(StepAnswerIdEdit, ShowText(StepAnswerPtr->AnswerId));
    StepAnswerMemo->setPlainText(ShowText(StepAnswerPtr->AnswerText.Text));
    StepAnswerIdEdit->setEnabled(true);
    StepAnswerMemo->setEnabled(true);
    SetWritable(StepAnswerMemo, Editable);
    if (Editable) {
      StepAnswerTextFormatCheckBox->setEnabled(true);
    }
  }
  StepAnswerTextFormatCheckBox->setChecked(IsHtmlTextFormat(StepAnswerPtr->AnswerText.TextFormat));
  StepAnswerHTMLEditorButton->setVisible(StepAnswerTextFormatCheckBox->isChecked());
  StepAnswerPreviewButton->setVisible(StepAnswerTextFormatCheckBox->isChecked());
  ShowAnswerRatings(StepAnswerPtr);
  auto* Page = static_cast<QVBoxLayout*>(StepTabSheet->layout());
  Page->setStretchFactor(StepPanel, 0);
  StepPanel->setMaximumHeight(StepPanel->minimumSizeHint().height());
  UpdateMinutesLabels();
}

// ---- Answer grid ----

void TQuizaItemWizardForm::InitAnswerRatingsGrid() {
  UpdatingGuard Guard(Updating);
  AnswerRatingsStringGrid->setRowCount(0);
  AnswerRatingsStringGrid->setColumnWidth(0, 300);
  AnswerRatingsStringGrid->setHorizontalHeaderLabels({QString::fromUtf8(RatingCaptionWord),
                                                      QString::fromUtf8(OnCaptionWord),
                                                      QString::fromUtf8(OffCaptionWord)});
}

void TQuizaItemWizardForm::FillAnswerRatingsScales() {
  QUIZA_ASSERT(TestPtr != nullptr);
  UpdatingGuard Guard(Updating);
  const auto Count = int(TestPtr->Result.Items.size());
  AnswerRatingsStringGrid->setRowCount(0);
  AnswerRatingsStringGrid->setRowCount(Count);
  AnswerRatingsStringGrid->setEnabled(Count > 0);
  AnswerRatingsStringGrid->setEditTriggers(Count > 0 && Editable
                                               ? QAbstractItemView::AllEditTriggers
                                               : QAbstractItemView::NoEditTriggers);
  for (int i = 0; i < Count; ++i) {
    const QuizaXMLRatingClass& Rating = TestPtr->Result.Items[std::size_t(i)];
    auto* Caption = new QTableWidgetItem(Q(MakeRatingCaption(Rating.RatingId, Rating.RatingDesc)));
    Caption->setFlags(Qt::ItemIsEnabled);
    AnswerRatingsStringGrid->setItem(i, 0, Caption);
    AnswerRatingsStringGrid->setItem(i, 1, new QTableWidgetItem);
    AnswerRatingsStringGrid->setItem(i, 2, new QTableWidgetItem);
  }
}

void TQuizaItemWizardForm::ClearAnswerRatingsGrid(bool KeepFirstColumn) {
  UpdatingGuard Guard(Updating);
  for (int Row = 0; Row < AnswerRatingsStringGrid->rowCount(); ++Row) {
    for (int Column = KeepFirstColumn ? 1 : 0; Column < 3; ++Column) {
      if (QTableWidgetItem* Item = AnswerRatingsStringGrid->item(Row, Column)) {
        Item->setText(QString());
      }
    }
  }
}

void TQuizaItemWizardForm::ShowAnswerRatings(const QuizaXMLAnswerClass* StepAnswerPtr) {
  QUIZA_ASSERT(TestPtr != nullptr);
  QUIZA_ASSERT(StepAnswerPtr != nullptr);
  UpdatingGuard Guard(Updating);
  ClearAnswerRatingsGrid(true);
  auto Fill = [this](const std::vector<QuizaXMLCalcClass>& Calcs, int Column) {
    for (const QuizaXMLCalcClass& Calc : Calcs) {
      const int Row = FindRatingIndex(Calc.RatingId);
      if (Row >= 0) {
        if (QTableWidgetItem* Item = AnswerRatingsStringGrid->item(Row, Column)) {
          Item->setText(ShowText(Calc.Value));
        }
      }
    }
  };
  if (!StepAnswerPtr->AnswerOnAbsent) {
    Fill(StepAnswerPtr->AnswerOn.Items, 1);
  }
  if (!StepAnswerPtr->AnswerOffAbsent) {
    Fill(StepAnswerPtr->AnswerOff.Items, 2);
  }
}

int TQuizaItemWizardForm::FindRatingIndex(const std::string& RatingId) const {
  const QString Wanted = Q(RatingId).toUpper();
  for (std::size_t i = 0; i < TestPtr->Result.Items.size(); ++i) {
    if (Q(TestPtr->Result.Items[i].RatingId).toUpper() == Wanted) {
      return int(i);
    }
  }
  return -1;
}

// ---- Element access ----

QuizaXMLStepClass* TQuizaItemWizardForm::GetStep(uint32_t StepIndex) {
  QUIZA_ASSERT(TestPtr != nullptr);
  auto& Items = TestPtr->Steps.Items;
  return StepIndex < Items.size() ? &Items[StepIndex] : nullptr;
}

QuizaXMLAnswerClass* TQuizaItemWizardForm::GetStepAnswer(uint32_t StepIndex, uint32_t AnswerIndex) {
  QuizaXMLStepClass* Step = GetStep(StepIndex);
  if (Step == nullptr || AnswerIndex >= Step->Choices.Items.size()) {
    return nullptr;
  }
  return &Step->Choices.Items[AnswerIndex];
}

QuizaXMLRatingClass* TQuizaItemWizardForm::GetRating(uint32_t RatingIndex) {
  QUIZA_ASSERT(TestPtr != nullptr);
  auto& Items = TestPtr->Result.Items;
  return RatingIndex < Items.size() ? &Items[RatingIndex] : nullptr;
}

QuizaXMLRatingStepClass* TQuizaItemWizardForm::GetRatingStep(uint32_t RatingIndex,
                                                             uint32_t StepIndex) {
  QuizaXMLRatingClass* Rating = GetRating(RatingIndex);
  if (Rating == nullptr || StepIndex >= Rating->RatingSteps.size()) {
    return nullptr;
  }
  return &Rating->RatingSteps[StepIndex];
}

QuizaXMLStepClass* TQuizaItemWizardForm::GetSelectedStep() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return nullptr;
  }
  if (Record->ItemType == StepItem) {
    return GetStep(Record->ItemIndex);
  }
  const TreeNodeDataClass* Parent = NodeData(Node->parent());
  return Parent != nullptr ? GetStep(Parent->ItemIndex) : nullptr;
}

QuizaXMLAnswerClass* TQuizaItemWizardForm::GetSelectedStepAnswer() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr || Record->ItemType != StepAnswerItem) {
    return nullptr;
  }
  const TreeNodeDataClass* Parent = NodeData(Node->parent());
  return Parent != nullptr ? GetStepAnswer(Parent->ItemIndex, Record->ItemIndex) : nullptr;
}

QuizaXMLRatingClass* TQuizaItemWizardForm::GetSelectedRating() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return nullptr;
  }
  if (Record->ItemType == RatingItem) {
    return GetRating(Record->ItemIndex);
  }
  const TreeNodeDataClass* Parent = NodeData(Node->parent());
  return Parent != nullptr ? GetRating(Parent->ItemIndex) : nullptr;
}

QuizaXMLRatingStepClass* TQuizaItemWizardForm::GetSelectedRatingStep() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr || Record->ItemType != RatingStepItem) {
    return nullptr;
  }
  const TreeNodeDataClass* Parent = NodeData(Node->parent());
  return Parent != nullptr ? GetRatingStep(Parent->ItemIndex, Record->ItemIndex) : nullptr;
}

// ---- Editing operations ----

void TQuizaItemWizardForm::AddStep() {
  auto& Steps = TestPtr->Steps.Items;
  QuizaXMLStepClass Step;
  Step.StepId = std::to_string(NextFreeId(&TestPtr->Steps));
  Steps.push_back(Step);
  Touch();
  const auto Index = uint32_t(Steps.size() - 1);
  if (IsLimitSet(TestPtr->Steps.TimeLimit)) {
    Steps.back().Choices.Items.push_back(QuizaXMLAnswerClass{});
  }
  QTreeWidgetItem* Node = AppendNode(StepsTreeView, nullptr, MakeStepCaption(Step.StepId, ""),
                                     NewNodeData(StepItem, Index));
  if (!Steps.back().Choices.Items.empty()) {
    AppendNode(StepsTreeView, Node, MakeStepAnswerCaption("", ""), NewNodeData(StepAnswerItem, 0));
  }
  StepsTreeView->setCurrentItem(Node);
}

void TQuizaItemWizardForm::AddStepAnswer() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return;
  }
  if (Record->ItemType == StepAnswerItem) {
    Node = Node->parent();
  }
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Step == nullptr || Node == nullptr) {
    return;
  }
  QuizaXMLAnswerClass Answer;
  Answer.AnswerId = std::to_string(NextFreeId(&Step->Choices));
  Step->Choices.Items.push_back(Answer);
  Touch();
  QTreeWidgetItem* Child =
      AppendNode(StepsTreeView, Node, MakeStepAnswerCaption(Answer.AnswerId, ""),
                 NewNodeData(StepAnswerItem, uint32_t(Step->Choices.Items.size() - 1)));
  StepsTreeView->setCurrentItem(Child);
}

void TQuizaItemWizardForm::AddRating() {
  QuizaXMLRatingClass Rating;
  Rating.RatingId = std::to_string(NextFreeId(&TestPtr->Result));
  TestPtr->Result.Items.push_back(Rating);
  Touch();
  QTreeWidgetItem* Node =
      AppendNode(RatingsTreeView, nullptr, MakeRatingCaption(Rating.RatingId, ""),
                 NewNodeData(RatingItem, uint32_t(TestPtr->Result.Items.size() - 1)));
  RatingsTreeView->setCurrentItem(Node);
}

void TQuizaItemWizardForm::AddRatingStep() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return;
  }
  if (Record->ItemType == RatingStepItem) {
    Node = Node->parent();
  }
  QuizaXMLRatingClass* Rating = GetSelectedRating();
  if (Rating == nullptr || Node == nullptr) {
    return;
  }
  Rating->RatingSteps.push_back(QuizaXMLRatingStepClass{});
  Touch();
  QTreeWidgetItem* Child =
      AppendNode(RatingsTreeView, Node, MakeRatingStepCaption("", "", ""),
                 NewNodeData(RatingStepItem, uint32_t(Rating->RatingSteps.size() - 1)));
  RatingsTreeView->setCurrentItem(Child);
  SortRatingSteps();
}

namespace {

// Deletes a node, renumbering the siblings after it; returns its parent.
QTreeWidgetItem* DeleteNode(QTreeWidget* Tree, QTreeWidgetItem* Node) {
  QTreeWidgetItem* Parent = Node->parent();
  const int Count = Parent != nullptr ? Parent->childCount() : Tree->topLevelItemCount();
  const int Position =
      Parent != nullptr ? Parent->indexOfChild(Node) : Tree->indexOfTopLevelItem(Node);
  for (int i = Position + 1; i < Count; ++i) {
    QTreeWidgetItem* Sibling = Parent != nullptr ? Parent->child(i) : Tree->topLevelItem(i);
    if (TreeNodeDataClass* Record = TQuizaItemWizardForm::NodeData(Sibling)) {
      --Record->ItemIndex;
    }
  }
  delete Node;
  return Parent;
}

}  // namespace

void TQuizaItemWizardForm::DeleteStepItem() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return;
  }
  if (Record->ItemType == StepItem) {
    auto& Steps = TestPtr->Steps.Items;
    if (Record->ItemIndex < Steps.size()) {
      Steps.erase(Steps.begin() + Record->ItemIndex);
    }
  } else {
    QuizaXMLStepClass* Step = GetSelectedStep();
    if (Step != nullptr && Record->ItemIndex < Step->Choices.Items.size()) {
      Step->Choices.Items.erase(Step->Choices.Items.begin() + Record->ItemIndex);
    }
  }
  Touch();
  QTreeWidgetItem* Parent = DeleteNode(StepsTreeView, Node);
  if (Parent != nullptr) {
    StepsTreeView->setCurrentItem(Parent);
  }
  if (StepsTreeView->topLevelItemCount() == 0) {
    StepDeleteAction->setEnabled(false);
    UnbindControl(StepDeleteButton);
    UnbindControl(StepDeleteMenuItem);
    StepAnswerAddAction->setEnabled(false);
    ShowTreeNode(nullptr);
  }
}

void TQuizaItemWizardForm::DeleteRatingItem() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  if (Record == nullptr) {
    return;
  }
  const bool Scale = Record->ItemType == RatingItem;
  if (Scale) {
    auto& Ratings = TestPtr->Result.Items;
    if (Record->ItemIndex < Ratings.size()) {
      Ratings.erase(Ratings.begin() + Record->ItemIndex);
    }
  } else {
    QuizaXMLRatingClass* Rating = GetSelectedRating();
    if (Rating != nullptr && Record->ItemIndex < Rating->RatingSteps.size()) {
      Rating->RatingSteps.erase(Rating->RatingSteps.begin() + Record->ItemIndex);
    }
  }
  Touch();
  QTreeWidgetItem* Parent = DeleteNode(RatingsTreeView, Node);
  if (Scale) {
    UpdatingGuard Guard(Updating);
    FillAnswerRatingsScales();
  }
  if (Parent != nullptr) {
    RatingsTreeView->setCurrentItem(Parent);
  }
  if (RatingsTreeView->topLevelItemCount() == 0) {
    RatingDeleteAction->setEnabled(false);
    UnbindControl(RatingDeleteButton);
    UnbindControl(RatingDeleteMenuItem);
    RatingStepAddAction->setEnabled(false);
    ShowTreeNode(nullptr);
  }
}

namespace {

// Moving exchanges the identifiers too when they run in positional order.
void ExchangeIdsWhenNumbered(bool AutoNumbering, std::string& UpperId, std::string& LowerId) {
  if (!AutoNumbering || IsMissing(UpperId) || IsMissing(LowerId)) {
    return;
  }
  int32_t Upper = 0;
  int32_t Lower = 0;
  if (!QuizaStrToInt(UpperId, Upper) || !QuizaStrToInt(LowerId, Lower) ||
      std::to_string(Upper) != UpperId || std::to_string(Lower) != LowerId ||
      int64_t{Upper} + 1 != Lower) {
    return;
  }
  std::swap(UpperId, LowerId);
}

}  // namespace

void TQuizaItemWizardForm::MoveStep(bool Up) {
  const TreeNodeDataClass* Record = NodeData(StepsTreeView->currentItem());
  if (Record == nullptr || Record->ItemType != StepItem) {
    return;
  }
  auto& Steps = TestPtr->Steps.Items;
  const uint32_t From = Record->ItemIndex;
  const uint32_t To = Up ? From - 1 : From + 1;
  if ((Up && From == 0) || To >= Steps.size()) {
    return;
  }
  const uint32_t Upper = std::min(From, To);
  ExchangeIdsWhenNumbered(StepIdGenCheckBox->isChecked(), Steps[Upper].StepId,
                          Steps[Upper + 1].StepId);
  std::swap(Steps[From], Steps[To]);
  Touch();
  StepsTreeView->setCurrentItem(nullptr);
  RebuildStepsTree();
  StepsTreeView->setCurrentItem(StepsTreeView->topLevelItem(int(To)));
}

void TQuizaItemWizardForm::MoveStepAnswer(bool Up) {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Record == nullptr || Record->ItemType != StepAnswerItem || Step == nullptr) {
    return;
  }
  auto& Answers = Step->Choices.Items;
  const uint32_t From = Record->ItemIndex;
  const uint32_t To = Up ? From - 1 : From + 1;
  if ((Up && From == 0) || To >= Answers.size()) {
    return;
  }
  const int StepIndex = StepsTreeView->indexOfTopLevelItem(Node->parent());
  const uint32_t Upper = std::min(From, To);
  ExchangeIdsWhenNumbered(StepAnswerIdGenCheckBox->isChecked(), Answers[Upper].AnswerId,
                          Answers[Upper + 1].AnswerId);
  std::swap(Answers[From], Answers[To]);
  Touch();
  StepsTreeView->setCurrentItem(nullptr);
  RebuildStepsTree();
  if (QTreeWidgetItem* Parent = StepsTreeView->topLevelItem(StepIndex)) {
    Parent->setExpanded(true);
    StepsTreeView->setCurrentItem(Parent->child(int(To)));
  }
}

void TQuizaItemWizardForm::MoveRating(bool Up) {
  const TreeNodeDataClass* Record = NodeData(RatingsTreeView->currentItem());
  if (Record == nullptr || Record->ItemType != RatingItem) {
    return;
  }
  auto& Ratings = TestPtr->Result.Items;
  const uint32_t From = Record->ItemIndex;
  const uint32_t To = Up ? From - 1 : From + 1;
  if ((Up && From == 0) || To >= Ratings.size()) {
    return;
  }
  const uint32_t Upper = std::min(From, To);
  ExchangeIdsWhenNumbered(RatingIdGenCheckBox->isChecked(), Ratings[Upper].RatingId,
                          Ratings[Upper + 1].RatingId);
  std::swap(Ratings[From], Ratings[To]);
  Touch();
  RatingsTreeView->setCurrentItem(nullptr);
  RebuildRatingsTree();
  RatingsTreeView->setCurrentItem(RatingsTreeView->topLevelItem(int(To)));
  UpdatingGuard Guard(Updating);
  FillAnswerRatingsScales();
}

namespace {

int32_t ThresholdValue(const QuizaXMLRatingStepClass& Step) {
  int32_t Value = 0;
  if (IsNullString(Step.Value) || !QuizaStrToInt(Q(Step.Value).trimmed().toStdString(), Value)) {
    return 0;
  }
  return Value;
}

}  // namespace

void TQuizaItemWizardForm::SortRatingSteps() {
  for (;;) {
    QTreeWidgetItem* Node = RatingsTreeView->currentItem();
    const TreeNodeDataClass* Record = NodeData(Node);
    if (Record == nullptr || Record->ItemType != RatingStepItem || Updating) {
      return;
    }
    QuizaXMLRatingClass* Rating = GetSelectedRating();
    QTreeWidgetItem* Parent = Node->parent();
    if (Rating == nullptr || Parent == nullptr) {
      return;
    }
    auto& Steps = Rating->RatingSteps;
    const uint32_t Index = Record->ItemIndex;
    const int32_t V = ThresholdValue(Steps[Index]);
    const bool Last = Index + 1 >= Steps.size();
    int Direction = 0;
    if (Index > 0) {
      const int32_t P = ThresholdValue(Steps[Index - 1]);
      if (V < P) {
        Direction = -1;
      } else if (!Last && V > P && ThresholdValue(Steps[Index + 1]) < V) {
        Direction = 1;
      }
    } else if (!Last && ThresholdValue(Steps[Index + 1]) < V) {
      Direction = 1;
    }
    if (Direction == 0) {
      return;
    }
    std::swap(Steps[Index], Steps[Index + Direction]);
    const int RatingIndex = RatingsTreeView->indexOfTopLevelItem(Parent);
    RatingsTreeView->setCurrentItem(nullptr);
    RebuildRatingsTree();
    if (QTreeWidgetItem* Scale = RatingsTreeView->topLevelItem(RatingIndex)) {
      Scale->setExpanded(true);
      RatingsTreeView->setCurrentItem(Scale->child(int(Index) + Direction));
    }
  }
}

void TQuizaItemWizardForm::UpdateMoveButtons(QTreeWidgetItem* Node) {
  const TreeNodeDataClass* Record = NodeData(Node);
  const bool CanMove = Mode != ViewMode;
  auto BindMove = [this, CanMove](QPushButton* Button, QAction* Action, bool Enabled) {
    BindToAction(Button, Action);
    Button->setEnabled(CanMove && Enabled);
  };
  if (Record == nullptr) {
    for (QPushButton* Button : {StepUpButton, StepDownButton, RatingUpButton, RatingDownButton}) {
      UnbindControl(Button);
    }
    return;
  }
  QTreeWidgetItem* Parent = Node->parent();
  const int Count =
      Parent != nullptr ? Parent->childCount() : Node->treeWidget()->topLevelItemCount();
  const int Position = int(Record->ItemIndex);
  switch (Record->ItemType) {
    case RatingItem:
      BindMove(RatingUpButton, RatingUpAction, Position > 0);
      BindMove(RatingDownButton, RatingDownAction, Position + 1 < Count);
      break;
    case RatingStepItem:
      UnbindControl(RatingUpButton);
      UnbindControl(RatingDownButton);
      break;
    case StepItem:
      BindMove(StepUpButton, StepUpAction, Position > 0);
      BindMove(StepDownButton, StepDownAction, Position + 1 < Count);
      break;
    case StepAnswerItem: {
      const QuizaXMLStepClass* Step = GetSelectedStep();
      const bool On = Step != nullptr && IsOnValue(Step->AllowSkip);
      BindMove(StepUpButton, StepAnswerUpAction, Position > 0 && !(Position == 1 && On));
      BindMove(StepDownButton, StepAnswerDownAction,
               Position + 1 < Count && !(Position == 0 && On));
      break;
    }
  }
}

// ---- Field editing ----

void TQuizaItemWizardForm::UpdateHeaderPresence() {
  QuizaXMLHeaderClass& Header = TestPtr->Header;
  Header.HeaderTextAbsent = IsNullString(Header.HeaderText.Text);
  TestPtr->HeaderAbsent =
      IsNullString(Header.Author) && IsNullString(Header.Source) && Header.HeaderTextAbsent;
}

void TQuizaItemWizardForm::TestDescEditChange() {
  if (Updating) {
    return;
  }
  TestPtr->TestDesc = StoreText(TestDescEdit->text());
  Touch();
  UpdateCaption();
}

void TQuizaItemWizardForm::TestSourceEditChange() {
  if (Updating) {
    return;
  }
  TestPtr->Header.Source = StoreText(TestSourceEdit->text());
  UpdateHeaderPresence();
  Touch();
}

void TQuizaItemWizardForm::TestAuthorMemoChange() {
  if (Updating) {
    return;
  }
  TestPtr->Header.Author = StoreText(TestAuthorMemo->toPlainText());
  UpdateHeaderPresence();
  Touch();
}

void TQuizaItemWizardForm::TestHeaderMemoChange() {
  if (Updating) {
    return;
  }
  TestPtr->Header.HeaderText.Text = StoreText(TestHeaderMemo->toPlainText());
  UpdateHeaderPresence();
  Touch();
}

void TQuizaItemWizardForm::HeaderTextFormatCheckBoxClick() {
  const bool Html = HeaderTextFormatCheckBox->isChecked();
  HeaderPreviewButton->setVisible(Html);
  HTMLEditorButton->setVisible(Html);
  if (Updating) {
    return;
  }
  TestPtr->Header.HeaderText.TextFormat = Html ? "HTML" : "Text";
  Touch();
}

void TQuizaItemWizardForm::TestTypeRadioGroupClick() {
  if (Updating) {
    return;
  }
  TestPtr->TestModel = TestTypeRadioItems[1]->isChecked() ? "Exam" : "Calc";
  Touch();
}

void TQuizaItemWizardForm::UpdateStepNodeCaption() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Record != nullptr && Record->ItemType == StepItem && Step != nullptr) {
    Node->setText(0, Q(MakeStepCaption(Step->StepId, StoreText(StepTextMemo->toPlainText()))));
  }
}

void TQuizaItemWizardForm::UpdateStepAnswerNodeCaption() {
  QTreeWidgetItem* Node = StepsTreeView->currentItem();
  QuizaXMLAnswerClass* Answer = GetSelectedStepAnswer();
  if (Answer != nullptr) {
    Node->setText(0, Q(MakeStepAnswerCaption(Answer->AnswerId, Answer->AnswerText.Text)));
  }
}

void TQuizaItemWizardForm::UpdateRatingNodeCaption() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  const TreeNodeDataClass* Record = NodeData(Node);
  QuizaXMLRatingClass* Rating = GetSelectedRating();
  if (Record != nullptr && Record->ItemType == RatingItem && Rating != nullptr) {
    Node->setText(0, Q(MakeRatingCaption(Rating->RatingId, StoreText(RatingDescEdit->text()))));
  }
  UpdatingGuard Guard(Updating);
  FillAnswerRatingsScales();
}

void TQuizaItemWizardForm::UpdateRatingStepNodeCaption() {
  QTreeWidgetItem* Node = RatingsTreeView->currentItem();
  QuizaXMLRatingStepClass* Step = GetSelectedRatingStep();
  if (Step != nullptr) {
    Node->setText(0,
                  Q(MakeRatingStepCaption(
                      Step->Value, Step->ValueDesc,
                      Step->RatingStepTextAbsent ? QuizaNullString() : Step->RatingStepText.Text)));
  }
}

void TQuizaItemWizardForm::StepIdEditChange() {
  const TreeNodeDataClass* Record = NodeData(StepsTreeView->currentItem());
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr || Record->ItemType != StepItem) {
    return;
  }
  Step->StepId = StoreText(StepIdEdit->text());
  Touch();
  UpdateStepNodeCaption();
}

void TQuizaItemWizardForm::StepTextMemoChange() {
  const TreeNodeDataClass* Record = NodeData(StepsTreeView->currentItem());
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr || Record->ItemType != StepItem) {
    return;
  }
  Step->StepText.Text = StoreText(StepTextMemo->toPlainText());
  Touch();
  UpdateStepNodeCaption();
}

void TQuizaItemWizardForm::StepTextFormatCheckBoxClick() {
  const bool Html = StepTextFormatCheckBox->isChecked();
  StepPreviewButton->setVisible(Html);
  StepHTMLEditorButton->setVisible(Html);
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr) {
    return;
  }
  Step->StepText.TextFormat = Html ? "HTML" : "Text";
  Touch();
}

void TQuizaItemWizardForm::StepSelectLimitCheckBoxClick() {
  const bool Checked = StepSelectLimitCheckBox->isChecked();
  StepSelectLimitEdit->setVisible(Checked);
  StepSelectLimitUpDown->setVisible(Checked && Editable);
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr) {
    return;
  }
  if (Checked) {
    Step->Choices.SelectLimit = StepSelectLimitUpDown->value();
  } else {
    SetNullInt(Step->Choices.SelectLimit);
  }
  Touch();
}

void TQuizaItemWizardForm::StepSelectLimitEditChange() {
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr) {
    return;
  }
  int32_t Value = 0;
  if (StepSelectLimitEdit->text().isEmpty()) {
    SetNullInt(Step->Choices.SelectLimit);
  } else if (ToInt(StepSelectLimitEdit->text(), Value)) {
    Step->Choices.SelectLimit = Value;
  } else {
    return;
  }
  Touch();
}

void TQuizaItemWizardForm::StepAnswerIdEditChange() {
  QuizaXMLAnswerClass* Answer = GetSelectedStepAnswer();
  if (Updating || Answer == nullptr) {
    return;
  }
  Answer->AnswerId = StoreText(StepAnswerIdEdit->text());
  Touch();
  UpdateStepAnswerNodeCaption();
}

void TQuizaItemWizardForm::StepAnswerMemoChange() {
  QuizaXMLAnswerClass* Answer = GetSelectedStepAnswer();
  if (Updating || Answer == nullptr) {
    return;
  }
  Answer->AnswerText.Text = StoreText(StepAnswerMemo->toPlainText());
  Touch();
  UpdateStepAnswerNodeCaption();
}

void TQuizaItemWizardForm::StepAnswerTextFormatCheckBoxClick() {
  const bool Html = StepAnswerTextFormatCheckBox->isChecked();
  StepAnswerPreviewButton->setVisible(Html);
  StepAnswerHTMLEditorButton->setVisible(Html);
  QuizaXMLAnswerClass* Answer = GetSelectedStepAnswer();
  if (Updating || Answer == nullptr) {
    return;
  }
  Answer->AnswerText.TextFormat = Html ? "HTML" : "Text";
  Touch();
}

void TQuizaItemWizardForm::RatingIdEditChange() {
  const TreeNodeDataClass* Record = NodeData(RatingsTreeView->currentItem());
  QuizaXMLRatingClass* Rating = GetSelectedRating();
  if (Updating || Rating == nullptr || Record->ItemType != RatingItem) {
    return;
  }
  Rating->RatingId = StoreText(RatingIdEdit->text());
  Touch();
  UpdateRatingNodeCaption();
}

void TQuizaItemWizardForm::RatingDescEditChange() {
  const TreeNodeDataClass* Record = NodeData(RatingsTreeView->currentItem());
  QuizaXMLRatingClass* Rating = GetSelectedRating();
  if (Updating || Rating == nullptr || Record->ItemType != RatingItem) {
    return;
  }
  Rating->RatingDesc = StoreText(RatingDescEdit->text());
  Touch();
  UpdateRatingNodeCaption();
}

void TQuizaItemWizardForm::RatingStepValueEditChange() {
  QuizaXMLRatingStepClass* Step = GetSelectedRatingStep();
  if (Updating || Step == nullptr) {
    return;
  }
  Step->Value = StoreText(RatingStepValueEdit->text());
  Touch();
  UpdateRatingStepNodeCaption();
  SortRatingSteps();
}

void TQuizaItemWizardForm::RatingStepValueDescEditChange() {
  QuizaXMLRatingStepClass* Step = GetSelectedRatingStep();
  if (Updating || Step == nullptr) {
    return;
  }
  Step->ValueDesc = StoreText(RatingStepValueDescEdit->text());
  Touch();
  UpdateRatingStepNodeCaption();
}

void TQuizaItemWizardForm::RatingStepTextMemoChange() {
  QuizaXMLRatingStepClass* Step = GetSelectedRatingStep();
  if (Updating || Step == nullptr) {
    return;
  }
  Step->RatingStepText.Text = StoreText(RatingStepTextMemo->toPlainText());
  Step->RatingStepTextAbsent = IsNullString(Step->RatingStepText.Text);
  Touch();
  UpdateRatingStepNodeCaption();
}

void TQuizaItemWizardForm::RatingStepTextFormatCheckBoxClick() {
  const bool Html = RatingStepTextFormatCheckBox->isChecked();
  RatingStepPreviewButton->setVisible(Html);
  RatingStepHTMLEditorButton->setVisible(Html);
  QuizaXMLRatingStepClass* Step = GetSelectedRatingStep();
  if (Updating || Step == nullptr) {
    return;
  }
  Step->RatingStepText.TextFormat = Html ? "HTML" : "Text";
  Touch();
}

void TQuizaItemWizardForm::IdGenCheckBoxClick(QCheckBox* Box) {
  if (Mode == ViewMode || Updating) {
    return;
  }
  QLineEdit* Edit = Box == StepIdGenCheckBox         ? StepIdEdit
                    : Box == StepAnswerIdGenCheckBox ? StepAnswerIdEdit
                                                     : RatingIdEdit;
  // An answer's page shows its question's number and a threshold's page its scale's, both
  // locked there: the edit opens only on the page of its own element.
  const TreeNodeDataClass* Step = NodeData(StepsTreeView->currentItem());
  const TreeNodeDataClass* Rating = NodeData(RatingsTreeView->currentItem());
  const bool OwnPage = Edit == StepIdEdit     ? Step != nullptr && Step->ItemType == StepItem
                       : Edit == RatingIdEdit ? Rating != nullptr && Rating->ItemType == RatingItem
                                              : true;
  SetWritable(Edit, !Box->isChecked() && OwnPage);
}

void TQuizaItemWizardForm::TrimmedEditExit(QLineEdit* Edit) {
  const QString Trimmed = Edit->text().trimmed();
  if (Trimmed != Edit->text()) {
    Edit->setText(Trimmed);
  }
}

namespace {

QuizaXMLCalcClass* FindCalc(std::vector<QuizaXMLCalcClass>& Calcs, const std::string& RatingId) {
  const QString Wanted = Q(RatingId).toUpper();
  for (QuizaXMLCalcClass& Calc : Calcs) {
    if (Q(Calc.RatingId).toUpper() == Wanted) {
      return &Calc;
    }
  }
  return nullptr;
}

}  // namespace

QuizaXMLCalcClass* TQuizaItemWizardForm::FindAnswerOnCalc(QuizaXMLAnswerClass* Answer,
                                                          const std::string& RatingId) {
  return FindCalc(Answer->AnswerOn.Items, RatingId);
}

QuizaXMLCalcClass* TQuizaItemWizardForm::FindAnswerOffCalc(QuizaXMLAnswerClass* Answer,
                                                           const std::string& RatingId) {
  return FindCalc(Answer->AnswerOff.Items, RatingId);
}

void TQuizaItemWizardForm::AnswerRatingsStringGridSetEditText(int Column, int Row,
                                                              const std::string& Text) {
  QuizaXMLAnswerClass* Answer = GetSelectedStepAnswer();
  if (Answer == nullptr || Updating || (Column != 1 && Column != 2)) {
    return;
  }
  const QuizaXMLRatingClass* Rating = GetRating(uint32_t(Row - 1));
  if (Row < 1 || Rating == nullptr) {
    return;
  }
  std::vector<QuizaXMLCalcClass>& List =
      Column == 1 ? Answer->AnswerOn.Items : Answer->AnswerOff.Items;
  QuizaXMLCalcClass* Calc = Column == 1 ? FindAnswerOnCalc(Answer, Rating->RatingId)
                                        : FindAnswerOffCalc(Answer, Rating->RatingId);
  int32_t Number = 0;
  const bool Whole = QuizaStrToInt(Text, Number);
  if (Calc != nullptr) {
    // A 0 means "no change" in both columns, so it removes the entry in either.
    if (Text.empty() || (Whole && Number == 0)) {
      List.erase(List.begin() + (Calc - List.data()));
    } else if (Whole) {
      Calc->Value = Text;
    }
  } else if (Whole && Number != 0) {
    QuizaXMLCalcClass NewCalc;
    NewCalc.RatingId = Rating->RatingId;
    NewCalc.Value = Text;
    List.push_back(NewCalc);
  }
  Answer->AnswerOnAbsent = Answer->AnswerOn.Items.empty();
  Answer->AnswerOffAbsent = Answer->AnswerOff.Items.empty();
  Touch();
}

void TQuizaItemWizardForm::StepsTabSheetShow() {
  StepsTreeView->horizontalScrollBar()->setValue(0);
}

void TQuizaItemWizardForm::RatingsTabSheetShow() {
  RatingsTreeView->horizontalScrollBar()->setValue(0);
  if (QuizaXMLRatingClass* Rating = GetSelectedRating()) {
    UpdatingGuard Guard(Updating);
    UpdateRatingRange(Rating);
  }
}

void TQuizaItemWizardForm::EditMemoHtml(QPlainTextEdit* Memo) {
  std::string Text = Memo->toPlainText().toStdString();
  try {
    if (EditHTMLText(Text)) {
      Memo->setPlainText(Q(Text));
    }
  } catch (const std::exception& Error) {
    // The memo keeps its text when the editor cannot hand one back.
    platform::ShowMessage(ApplicationTitle(), Error.what(), platform::MessageKind::Error);
  }
}

// ---- Time limits and skipping ----

void TQuizaItemWizardForm::AddEmptyStepAnswer(QuizaXMLStepClass* StepPtr,
                                              const std::string& Value) {
  QUIZA_ASSERT(!IsEmptyStepAnswerPresent(StepPtr));
  StepPtr->AllowSkip = Value;
  StepPtr->Choices.Items.insert(StepPtr->Choices.Items.begin(), QuizaXMLAnswerClass{});
  Touch();
}

void TQuizaItemWizardForm::RemoveEmptyStepAnswer(QuizaXMLStepClass* StepPtr) {
  QUIZA_ASSERT(IsEmptyStepAnswerPresent(StepPtr));
  StepPtr->AllowSkip = OffSkip;
  StepPtr->Choices.Items.erase(StepPtr->Choices.Items.begin());
  Touch();
}

void TQuizaItemWizardForm::AddEmptyStepAnswers(const std::string& Value) {
  for (QuizaXMLStepClass& Step : TestPtr->Steps.Items) {
    if (!IsEmptyStepAnswerPresent(&Step)) {
      AddEmptyStepAnswer(&Step, Value);
    }
  }
}

void TQuizaItemWizardForm::RemoveAutoEmptyStepAnswers() {
  for (QuizaXMLStepClass& Step : TestPtr->Steps.Items) {
    if (IsEmptyStepAnswerPresent(&Step) && !IsLimitSet(Step.TimeLimit) &&
        !IsOnValue(Step.AllowSkip)) {
      RemoveEmptyStepAnswer(&Step);
    }
  }
}

bool TQuizaItemWizardForm::IsEmptyStepAnswerWithoutChanges(const QuizaXMLStepClass* StepPtr,
                                                           bool Present) const {
  if (!Present) {
    return true;
  }
  const QuizaXMLAnswerClass& Empty = StepPtr->Choices.Items.front();
  return Empty.AnswerOnAbsent && Empty.AnswerOffAbsent && Empty.AnswerOn.Items.empty() &&
         Empty.AnswerOff.Items.empty();
}

bool TQuizaItemWizardForm::AreEmptyStepAnswersWithoutChanges() const {
  return std::all_of(TestPtr->Steps.Items.begin(), TestPtr->Steps.Items.end(),
                     [this](const QuizaXMLStepClass& Step) {
                       return IsEmptyStepAnswerWithoutChanges(&Step,
                                                              IsEmptyStepAnswerPresent(&Step));
                     });
}

void TQuizaItemWizardForm::ChangeTestSkip(bool On) {
  if (On) {
    UpdatingGuard Guard(Updating);
    AddEmptyStepAnswers(AutoSkip);
    RebuildStepsTree();
  } else if (AreEmptyStepAnswersWithoutChanges()) {
    UpdatingGuard Guard(Updating);
    RemoveAutoEmptyStepAnswers();
    RebuildStepsTree();
  }
}

void TQuizaItemWizardForm::ChangeStepSkip(QObject* Source, QuizaXMLStepClass* StepPtr,
                                          bool Wanted) {
  QCheckBox* Box = StepAnswerSkipCheckBox;
  const bool FromBox = Source == Box;
  Qt::CheckState Before = Box->checkState();
  if (FromBox) {
    Before = Box->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
  }
  const bool Present = IsEmptyStepAnswerPresent(StepPtr);
  if (Wanted) {
    if (Before == Qt::Unchecked) {
      UpdatingGuard Guard(Updating);
      if (!FromBox) {
        Box->setTristate(true);
        Box->setCheckState(Qt::PartiallyChecked);
        Box->setEnabled(false);
      }
      // A question whose empty answer came in from a file keeps it.
      if (!Present) {
        AddEmptyStepAnswer(StepPtr, FromBox ? OnSkip : AutoSkip);
      } else {
        StepPtr->AllowSkip = FromBox ? OnSkip : AutoSkip;
      }
      RebuildStepsTree();
    } else if (Before == Qt::Checked) {
      Box->setEnabled(false);
    }
    return;
  }
  if (IsEmptyStepAnswerWithoutChanges(StepPtr, Present)) {
    if (!FromBox) {
      const bool WasGrey = Box->checkState() == Qt::PartiallyChecked;
      Box->setTristate(false);
      if (WasGrey) {
        Box->setCheckState(Qt::Unchecked);
      }
      Box->setEnabled(true);
    }
    if (Box->checkState() != Qt::Unchecked) {
      return;
    }
    UpdatingGuard Guard(Updating);
    if (Present) {
      RemoveEmptyStepAnswer(StepPtr);
    } else {
      StepPtr->AllowSkip = OffSkip;
    }
    RebuildStepsTree();
  } else {
    Box->setTristate(false);
    Box->setCheckState(Qt::Checked);
  }
}

void TQuizaItemWizardForm::StepAnswerSkipCheckBoxClick() {
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr || !StepAnswerSkipCheckBox->isEnabled() ||
      StepAnswerSkipCheckBox->checkState() == Qt::PartiallyChecked) {
    return;
  }
  UpdatingGuard Guard(Updating);
  ChangeStepSkip(StepAnswerSkipCheckBox, Step, StepAnswerSkipCheckBox->isChecked());
}

void TQuizaItemWizardForm::StepTimeLimitCheckBoxClick() {
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr) {
    return;
  }
  {
    UpdatingGuard Guard(Updating);
    const bool Checked = StepTimeLimitCheckBox->isChecked();
    StepTimeLimitEdit->setVisible(Checked);
    StepTimeLimitUpDown->setVisible(Checked && Editable);
    const bool Before = IsLimitSet(Step->TimeLimit);
    if (Checked && StepTimeLimitUpDown->value() > 0) {
      Step->TimeLimit = StepTimeLimitUpDown->value();
      StepTimeLimitEdit->setText(QString::number(Step->TimeLimit));
      TestStepTimeLimitInMinutesValueLabel->show();
    } else {
      SetNullInt(Step->TimeLimit);
      TestStepTimeLimitInMinutesValueLabel->hide();
    }
    Touch();
    const bool After = IsLimitSet(Step->TimeLimit);
    if (!IsLimitSet(TestPtr->Steps.TimeLimit)) {
      const Qt::CheckState Skip = StepAnswerSkipCheckBox->checkState();
      if (((Skip == Qt::Unchecked && Checked) || (Skip == Qt::PartiallyChecked && !Checked)) &&
          Before != After) {
        ChangeStepSkip(StepTimeLimitCheckBox, Step, Checked);
      }
      if (!Checked && StepAnswerSkipCheckBox->checkState() == Qt::Checked) {
        StepAnswerSkipCheckBox->setEnabled(true);
      } else if (Checked && StepAnswerSkipCheckBox->checkState() == Qt::Checked && After) {
        StepAnswerSkipCheckBox->setEnabled(false);
      }
    }
  }
  UpdateMinutesLabels();
}

void TQuizaItemWizardForm::StepTimeLimitEditChange() {
  QuizaXMLStepClass* Step = GetSelectedStep();
  if (Updating || Step == nullptr) {
    return;
  }
  const bool Before = IsLimitSet(Step->TimeLimit);
  int32_t Value = 0;
  if (StepTimeLimitEdit->text().isEmpty()) {
    SetNullInt(Step->TimeLimit);
  } else if (ToInt(StepTimeLimitEdit->text(), Value)) {
    Step->TimeLimit = Value;
    if (Value < 1) {
      SetNullInt(Step->TimeLimit);
    }
  }
  Touch();
  const bool After = IsLimitSet(Step->TimeLimit);
  if (!IsLimitSet(TestPtr->Steps.TimeLimit) && Before != After) {
    if (StepAnswerSkipCheckBox->checkState() == Qt::Checked) {
      StepAnswerSkipCheckBox->setEnabled(!After);
    } else {
      UpdatingGuard Guard(Updating);
      ChangeStepSkip(StepTimeLimitEdit, Step, After);
    }
  }
  {
    UpdatingGuard Guard(Updating);
    if (!After) {
      StepTimeLimitEdit->hide();
      StepTimeLimitUpDown->hide();
      TestStepTimeLimitInMinutesValueLabel->hide();
      StepTimeLimitCheckBox->setChecked(false);
      SetNullInt(Step->TimeLimit);
    } else {
      TestStepTimeLimitInMinutesValueLabel->show();
    }
  }
  UpdateMinutesLabels();
}

void TQuizaItemWizardForm::TestTimeLimitCheckBoxClick() {
  if (Updating) {
    return;
  }
  {
    UpdatingGuard Guard(Updating);
    const bool Checked = TestTimeLimitCheckBox->isChecked();
    TestTimeLimitEdit->setVisible(Checked);
    TestTimeLimitInMinutesValueLabel->setVisible(Checked);
    TestTimeLimitUpDown->setVisible(Checked && Editable);
    const bool Before = IsLimitSet(TestPtr->Steps.TimeLimit);
    if (Checked && TestTimeLimitUpDown->value() > 0) {
      TestPtr->Steps.TimeLimit = TestTimeLimitUpDown->value();
      TestTimeLimitEdit->setText(QString::number(TestPtr->Steps.TimeLimit));
    } else {
      SetNullInt(TestPtr->Steps.TimeLimit);
    }
    Touch();
    if (Before != IsLimitSet(TestPtr->Steps.TimeLimit)) {
      ChangeTestSkip(Checked);
    }
  }
  TreeViewChange(StepsTreeView, StepsTreeView->currentItem());
  UpdateMinutesLabels();
}

void TQuizaItemWizardForm::TestTimeLimitEditChange() {
  if (Updating) {
    return;
  }
  const bool Before = IsLimitSet(TestPtr->Steps.TimeLimit);
  int32_t Value = 0;
  if (TestTimeLimitEdit->text().isEmpty()) {
    SetNullInt(TestPtr->Steps.TimeLimit);
  } else if (ToInt(TestTimeLimitEdit->text(), Value)) {
    TestPtr->Steps.TimeLimit = Value;
    if (Value <= 0) {
      SetNullInt(TestPtr->Steps.TimeLimit);
    }
  }
  Touch();
  const bool After = IsLimitSet(TestPtr->Steps.TimeLimit);
  if (Before != After) {
    ChangeTestSkip(After);
    TreeViewChange(StepsTreeView, StepsTreeView->currentItem());
  }
  {
    UpdatingGuard Guard(Updating);
    if (!After) {
      TestTimeLimitEdit->hide();
      TestTimeLimitUpDown->hide();
      TestTimeLimitInMinutesValueLabel->hide();
      TestTimeLimitCheckBox->setChecked(false);
    }
  }
  UpdateMinutesLabels();
}

void TQuizaItemWizardForm::UpdateMinutesLabels() {
  TestTimeLimitInMinutesValueLabel->setText(MinutesText(TestPtr->Steps.TimeLimit));
  const QuizaXMLStepClass* Step = GetSelectedStep();
  TestStepTimeLimitInMinutesValueLabel->setText(
      MinutesText(Step != nullptr ? Step->TimeLimit : QuizaNullInt));
}

// ---- Save, check and close ----

void TQuizaItemWizardForm::ConvertAutoSkip() {
  for (QuizaXMLStepClass& Step : TestPtr->Steps.Items) {
    if (Step.AllowSkip == AutoSkip) {
      Step.AllowSkip = OnSkip;
    }
  }
}

void TQuizaItemWizardForm::OkButtonClick() {
  // The ranges follow every edit of the answers, whether or not a scale page showed them since.
  UpdateAllRatingRanges();
  ConvertAutoSkip();
  uint8_t Code = 0;
  int32_t Pos1 = -1;
  int32_t Pos2 = -1;
  int32_t Pos3 = -1;
  if (CheckTest(*TestPtr, Code, Pos1, Pos2, Pos3)) {
    if (Mode == ViewMode) {
      return;
    }
    std::string NewFileName;
    SaveTestVersionFile(TestPtr, TestFileName, NewFileName, SaveAsHiddenCheckBox->isChecked());
    UpdatingGuard Guard(Updating);
    ShowEditText(TestContentVerEdit, ShowText(TestPtr->TestContentVer));
    TestFileName = NewFileName;
    FileNameEdit->setText(Q(TestFileName));
    SaveAsHiddenCheckBox->setChecked(true);
    Modified = false;
    return;
  }
  FocusCheckError(Code, Pos1, Pos2);
  platform::ShowMessage(QuizaWizardValidationFailCaption, CheckErrorText(int8_t(Code)),
                        platform::MessageKind::Warning, platform::MessageButtons::Ok);
}

bool TQuizaItemWizardForm::SelectTopNode(QTreeWidget* Tree, int N) {
  QTreeWidgetItem* Node = N >= 0 ? Tree->topLevelItem(N) : nullptr;
  if (Node == nullptr) {
    return false;
  }
  Tree->setCurrentItem(Node);
  return true;
}

bool TQuizaItemWizardForm::SelectChildNode(QTreeWidget* Tree, int N, int M) {
  QTreeWidgetItem* Parent = N >= 0 ? Tree->topLevelItem(N) : nullptr;
  QTreeWidgetItem* Node = Parent != nullptr && M >= 0 ? Parent->child(M) : nullptr;
  if (Node == nullptr) {
    return false;
  }
  Parent->setExpanded(true);
  Tree->setCurrentItem(Node);
  return true;
}

bool TQuizaItemWizardForm::FocusCheckError(int Code, int Pos1, int Pos2) {
  enum class Select { None, Top, Child };
  QWidget* Page = nullptr;
  QWidget* Control = nullptr;
  Select Node = Select::None;
  if (Code <= 2) {
    return true;
  }
  struct Row {
    int From, To;
    QWidget* Page;
    Select Node;
    QWidget* Control;
  };
  const Row Rows[] = {
      {3, 4, CommonTabSheet, Select::None, TestIdEdit},
      {5, 6, CommonTabSheet, Select::None, TestContentVerEdit},
      {7, 8, CommonTabSheet, Select::None, TestDescEdit},
      {9, 9, CommonTabSheet, Select::None, TestAuthorMemo},
      {10, 10, CommonTabSheet, Select::None, TestSourceEdit},
      {11, 11, CommonTabSheet, Select::None, TestHeaderMemo},
      {12, 12, CommonTabSheet, Select::None, HeaderTextFormatCheckBox},
      {13, 13, RatingsTabSheet, Select::None, RatingAddButton},
      {14, 16, RatingsTabSheet, Select::Top, RatingIdEdit},
      {17, 17, RatingsTabSheet, Select::Top, RatingDescEdit},
      {18, 18, RatingsTabSheet, Select::Top, RatingStepAddButton},
      {19, 20, RatingsTabSheet, Select::Child, RatingStepValueEdit},
      {21, 21, RatingsTabSheet, Select::Child, RatingStepValueDescEdit},
      {22, 22, RatingsTabSheet, Select::Child, RatingStepTextMemo},
      {23, 23, RatingsTabSheet, Select::Child, RatingStepTextFormatCheckBox},
      {24, 24, StepsTabSheet, Select::None, StepAddButton},
      {25, 27, StepsTabSheet, Select::Top, StepIdEdit},
      {29, 30, StepsTabSheet, Select::Top, StepTextMemo},
      {31, 31, StepsTabSheet, Select::Top, StepTextFormatCheckBox},
      {32, 32, StepsTabSheet, Select::Top, StepAnswerButton},
      {35, 37, StepsTabSheet, Select::Child, StepAnswerIdEdit},
      {38, 38, StepsTabSheet, Select::Child, StepAnswerMemo},
      {39, 39, StepsTabSheet, Select::Child, StepAnswerTextFormatCheckBox},
      {40, 53, StepsTabSheet, Select::Child, AnswerRatingsStringGrid},
      {54, 54, RatingsTabSheet, Select::Top, MinRatingValueEdit},
  };
  for (const Row& Entry : Rows) {
    if (Code >= Entry.From && Code <= Entry.To) {
      Page = Entry.Page;
      Control = Entry.Control;
      Node = Entry.Node;
    }
  }
  if (Page == nullptr) {
    return false;
  }
  // The page comes first: a scale's page may only be filled while its page is shown.
  const int Previous = PageControl->currentIndex();
  PageControl->setCurrentWidget(Page);
  QTreeWidget* Tree = Page == StepsTabSheet ? StepsTreeView : RatingsTreeView;
  if ((Node == Select::Top && !SelectTopNode(Tree, Pos1)) ||
      (Node == Select::Child && !SelectChildNode(Tree, Pos1, Pos2))) {
    PageControl->setCurrentIndex(Previous);
    return false;
  }
  if (!Control->isEnabled() || Control->focusPolicy() == Qt::NoFocus) {
    return false;
  }
  Control->setFocus();
  return true;
}

void TQuizaItemWizardForm::CancelButtonClick() {
  close();
}

bool TQuizaItemWizardForm::FormCloseQuery() {
  if (!Modified || Mode == ViewMode) {
    return true;
  }
  return platform::ShowMessage(ApplicationTitle(), QuizaWizardUnsavedCloseText,
                               platform::MessageKind::Question,
                               platform::MessageButtons::YesNo) == platform::MessageResult::Yes;
}

void TQuizaItemWizardForm::FormClose() {
  Closing = true;
  ImageStoreFrame->ClearItems();
  FileStoreFrame->ClearItems();
  StepsTreeView->clear();
  RatingsTreeView->clear();
  TreeNodeDataList.clear();
  // Only this window's own entry leaves; another window under the same key stays.
  TQuizaItemWizardFormMapListClass& Registry = Mode != ViewMode ? EditRegistry : ViewRegistry;
  const std::string Key = Mode != ViewMode ? TestPtr->TestId : TestFileName;
  if (FindItemWizardForm(Registry, Key) == this) {
    UnregisterItemWizardForm(Registry, Key);
  }
}

void TQuizaItemWizardForm::closeEvent(QCloseEvent* Event) {
  if (Closing) {
    Event->accept();
    return;
  }
  if (!FormCloseQuery()) {
    Event->ignore();
    return;
  }
  FormClose();
  Event->accept();
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    Sub->close();
  }
}

// ---- Opening ----

TQuizaItemWizardForm* OpenTestWizard(std::unique_ptr<QuizaXMLTestClass> TestPtr, WizardMode Mode,
                                     const std::string& TestFileName) {
  auto* Form = new TQuizaItemWizardForm(nullptr, Mode, &TestFileName, std::move(TestPtr));
  if (QuizaWorkWindowHost != nullptr) {
    QuizaWorkWindowHost->AddMDIChild(Form);
    Form->UpdateCaption();
  } else {
    Form->setAttribute(Qt::WA_DeleteOnClose);
    Form->show();
  }
  return Form;
}

void ShowItemWizardForm(TQuizaItemWizardForm* Form) {
  if (Form == nullptr) {
    return;
  }
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget())) {
    if (QuizaWorkWindowHost != nullptr) {
      QuizaWorkWindowHost->MainMDIArea->setActiveSubWindow(Sub);
    }
    Sub->showNormal();
  } else {
    Form->show();
    Form->raise();
    Form->activateWindow();
  }
}
