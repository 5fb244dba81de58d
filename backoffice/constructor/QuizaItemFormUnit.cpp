/*
 * Builds and runs the editing window for one quiz test. The window has a common-data page, a tree
 * of questions and their answers, a tree of rating scales and their thresholds, and a resources
 * page whose tab is hidden. The caption helpers at the top turn ids and texts into short tree-node
 * captions. The constructor calls BuildForm to make every widget, action and signal connection,
 * sets the mode and editability, and then loads the test through SetTest. Loading runs with
 * Updating set, so the change handlers do not write the loaded values back into the test. Buttons
 * and popup items reach their commands through two maps: Bindings maps a control to an action, and
 * Commands maps an action to its command. OpenTestWizard places a new form in the MDI host or
 * shows it as its own window, and ShowItemWizardForm brings it forward.
 */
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
#include <QScrollArea>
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
#include <initializer_list>
#include <utility>

#include "backoffice/constructor/QuizaAnswerGridColumns.h"
#include "backoffice/constructor/QuizaFileStoreFrameUnit.h"
#include "backoffice/constructor/QuizaImageStoreFrameUnit.h"
#include "backoffice/constructor/QuizaItemFormControls.h"
#include "backoffice/constructor/QuizaRatingRange.h"
#include "backoffice/constructor/QuizaTestFileOperations.h"
#include "backoffice/shell/QuizaApplication.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "engine/ui/QuizaPassWebFormUnit.h"
#include "lib/NovixFileUtils.h"
#include "lib/htmleditor/IEHTMLEditFormUnit.h"
#include "lib/widgets/QuizaLimitedEdit.h"
#include "lib/widgets/QuizaLimitedMemo.h"
#include "platform/base/Assert.h"
#include "platform/base/Messages.h"
#include "platform/html/HtmlCleaner.h"

using namespace QuizaItemFormControls;

// ---- Text tests and captions ----

bool IsHtmlTextFormat(const std::string& Text) {
  // The comparison ignores case because both sides are upper-cased: "html", "Html" and "HTML" all
  // count as HTML format. Any other value, including an empty one, counts as plain text.
  return Q(Text).toUpper() == "HTML";
}

// True only for an exact, case-sensitive match with OnSkip.
bool IsOnValue(const std::string& Text) {
  return Text == OnSkip;
}

// Case-sensitive, unlike IsHtmlTextFormat: "exam" or "EXAM" does not count as the exam model.
bool IsExamModel(const std::string& Text) {
  return Text == "Exam";
}

// The length is counted in Unicode code points, not UTF-8 bytes, so a Cyrillic text is measured by
// its letters even though each takes two bytes. A text of up to 53 code points is returned
// unchanged. A longer one keeps its first 50 code points plus "...", which also makes 53. For
// example, a 60-letter text becomes 50 letters and "...".
std::string ShortenCaptionText(const std::string& Text) {
  const QList<uint> Chars = Q(Text).toUcs4();
  if (Chars.size() <= 53) {
    return Text;
  }
  // The list's 32-bit values are read as char32_t, and fromUcs4 takes only the first 50 of them.
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(Chars.data()), 50).toStdString() +
         "...";
}

namespace {

// The caption is the id, a colon and the shortened text. When the text is missing, a placeholder
// that repeats the id takes its place, so the node still shows something. For example, id "3" with
// a missing text and the word W gives "3:<W:3>". The id goes through OrEmpty on both branches.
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

// An answer with neither an id nor a text is captioned "Пропуск". When only one of the two is
// missing, the answer gets the usual id:text caption.
std::string MakeStepAnswerCaption(const std::string& AnswerId, const std::string& AnswerText) {
  if (IsMissing(AnswerText) && IsMissing(AnswerId)) {
    return "Пропуск";
  }
  return CaptionOf(AnswerId, AnswerText, AnswerCaptionWord);
}

// A threshold node reads "[X>=value]: shown". The shown part is the short value description; if
// that is missing it is the threshold text, and if both are missing it is "?". For example, value
// "10", no description and the text "Good result" give "[X>=10]: Good result". A missing value
// also shows as "?".
std::string MakeRatingStepCaption(const std::string& Value, const std::string& ValueDesc,
                                  const std::string& RatingStepText) {
  const std::string Shown = !IsMissing(ValueDesc)        ? ShortenCaptionText(ValueDesc)
                            : !IsMissing(RatingStepText) ? ShortenCaptionText(RatingStepText)
                                                         : "?";
  return "[X>=" + (IsMissing(Value) ? std::string("?") : Value) + "]: " + Shown;
}

// Only the first choice is examined. A null question, or one with no choices, has no empty answer.
// Otherwise the first answer counts as empty when its id is missing and its text is a null string.
bool IsEmptyStepAnswerPresent(const QuizaXMLStepClass* StepPtr) {
  if (StepPtr == nullptr || StepPtr->Choices.Items.empty()) {
    return false;
  }
  const QuizaXMLAnswerClass& First = StepPtr->Choices.Items.front();
  return IsMissing(First.AnswerId) && IsNullString(First.AnswerText.Text);
}

// ---- Construction ----

QAction* TQuizaItemWizardForm::MakeAction(const char* Caption, std::function<void()> Command) {
  // The action belongs to the form. Its command is stored in Commands under the action and is
  // looked up each time the action fires, so the command stays tied to this one action.
  auto* Action = new QAction(QString::fromUtf8(Caption), this);
  Commands[Action] = std::move(Command);
  connect(Action, &QAction::triggered, this, [this, Action] { Commands[Action](); });
  return Action;
}

// Records which action the control runs through RunBound. The action's text and enabled state are
// copied onto the control once, here; later changes to the action are not copied. An empty action
// text leaves the button's own caption, which is how the arrow buttons keep "▲" and "▼" while
// bound to actions that have no text.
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

// Once the binding is erased, RunBound does nothing for this control. Disabling the control makes
// that visible to the user.
void TQuizaItemWizardForm::UnbindControl(QObject* Control) {
  Bindings.erase(Control);
  if (auto* Button = qobject_cast<QPushButton*>(Control)) {
    Button->setEnabled(false);
  } else if (auto* Item = qobject_cast<QAction*>(Control)) {
    Item->setEnabled(false);
  }
}

// A control with no binding does nothing. Bound controls are the buttons made by MakeBoundButton
// and the Delete items of the popup menus.
void TQuizaItemWizardForm::RunBound(QObject* Control) {
  const auto Found = Bindings.find(Control);
  if (Found != Bindings.end()) {
    Commands[Found->second]();
  }
}

namespace {

// The limit object is made a child of the edit, so the edit owns it and deletes it along with
// itself.
QLineEdit* MakeEdit(int MaxLength, QWidget* Owner) {
  auto* Edit = new QLineEdit(Owner);
  new TQuizaEditLimit(MaxLength, Edit);
  return Edit;
}

// A memo keeps the height its frame and a few lines need: the page scrolls down rather than
// squeeze it below that.
QPlainTextEdit* MakeMemo(int MaxLength, QWidget* Owner) {
  // The minimum height comes from the memo's own size hint, which already counts its frame.
  auto* Memo = new TQuizaLimitedMemo(MaxLength, Owner);
  Memo->setMinimumHeight(Memo->minimumSizeHint().height());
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

// The page's controls go into the returned widget, which scrolls inside the page: the window
// keeps every control within reach at sizes smaller than the controls need, down to what the
// main window's work area leaves it.
QWidget* ScrollingContent(QWidget* Page) {
  // With a resizable widget, the content stretches to fill the area when the area is larger than
  // it needs, and scroll bars appear when the area is smaller.
  auto* Scroll = new QScrollArea(Page);
  Scroll->setWidgetResizable(true);
  Scroll->setFrameShape(QFrame::NoFrame);
  auto* Content = new QWidget;
  Scroll->setWidget(Content);
  // The page's layout holds only the scroll area. The content widget gets its parent through
  // setWidget.
  auto* Layout = new QVBoxLayout(Page);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Scroll);
  return Content;
}

// Tab goes from each control to the next one given.
void ChainTabOrder(std::initializer_list<QWidget*> Controls) {
  QWidget* Before = nullptr;
  for (QWidget* Control : Controls) {
    if (Before != nullptr) {
      QWidget::setTabOrder(Before, Control);
    }
    Before = Control;
  }
}

// A text's two HTML buttons on a row of their own under its format box: beside the box they are
// wider than the page at the window's opening size.
QHBoxLayout* ButtonRow(QPushButton* First, QPushButton* Second) {
  // The stretch keeps both buttons at their natural width on the left of the row.
  auto* Row = new QHBoxLayout;
  Row->addWidget(First);
  Row->addWidget(Second);
  Row->addStretch();
  return Row;
}

}  // namespace

// Builds the whole widget tree and must run before anything reads or fills the controls; the
// constructor calls it first. Order matters inside it: the actions are made before the tree panes
// because MakeActionButton copies an action's text, and each tree exists before MakePopup attaches
// a menu to it.
void TQuizaItemWizardForm::BuildForm() {
  // This is the window's opening size that the layout comments below refer to.
  resize(639, 476);
  auto* Main = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  Main->addWidget(PageControl);

  // "Общее"
  CommonTabSheet = new QWidget;
  {
    // The grid is set on the scrolling content, not on the page itself.
    auto* Grid = new QGridLayout(ScrollingContent(CommonTabSheet));
    TestDescEdit = MakeEdit(100, CommonTabSheet);
    TestIdEdit = MakeEdit(32, CommonTabSheet);
    // The id and the content version are shown read-only. Their textChanged handlers still write
    // to the test when the text is set while Updating is off.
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
    // Both HTML buttons stay hidden until the header text is HTML; LoadTestHeader shows them to
    // match the format box.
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
    // The edit starts at "0". The spin box covers 0 to 32767 seconds and steps by 600, that is ten
    // minutes. All three time controls stay hidden until a limit is set.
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
    // Index 0 is the psychological type and index 1 the exam type. LoadTestHeader checks index 1
    // only for the exam model.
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
  // After a scale is added, the answer grid's list of scales is refilled with Updating set, so the
  // refill does not write into the test.
  RatingAddAction = MakeAction("Добавить шкалу", [this] {
    AddRating();
    UpdatingGuard Guard(Updating);
    FillAnswerRatingsScales();
  });
  RatingStepAddAction = MakeAction("Добавить порог", [this] { AddRatingStep(); });
  RatingDeleteAction = MakeAction("Удалить шкалу", [this] { DeleteRatingItem(); });
  RatingStepDeleteAction = MakeAction("Удалить порог", [this] { DeleteRatingItem(); });
  // The move actions have no text, so the buttons bound to them keep their arrow captions.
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
  // The delete actions start disabled and stay so until something enables them.
  for (QAction* Action :
       {StepDeleteAction, StepAnswerDeleteAction, RatingDeleteAction, RatingStepDeleteAction}) {
    Action->setEnabled(false);
  }

  // The button runs whatever action RunBound finds for it. It starts disabled, and BindToAction
  // enables it when its action is enabled.
  auto MakeBoundButton = [this](const char* Caption, QWidget* Owner) {
    auto* Button = new QPushButton(QString::fromUtf8(Caption), Owner);
    connect(Button, &QPushButton::clicked, this, [this, Button] { RunBound(Button); });
    Button->setEnabled(false);
    return Button;
  };
  // The button copies the action's text once and then follows the action's enabled state through
  // its changed signal; a click triggers the action.
  auto MakeActionButton = [](QAction* Action, QWidget* Owner) {
    auto* Button = new QPushButton(Action->text(), Owner);
    connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
    connect(Action, &QAction::changed, Button,
            [Button, Action] { Button->setEnabled(Action->isEnabled()); });
    return Button;
  };
  // The menu shares the Add and AddChild actions with the buttons. It also has its own Delete
  // item, written back through the reference parameter into StepDeleteMenuItem or
  // RatingDeleteMenuItem, which runs through RunBound in the same way as the delete button. The
  // popup lambda picks its menu by tree, and it checks for null because the menu member is
  // assigned only after MakePopup returns.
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

  // What the questions' and the results' pages each keep of their left side.
  struct TreePaneParts {
    // Each part is a reference, so the pane lambda assigns the form's own members directly.
    QTreeWidget*& Tree;
    QPushButton*& AddButton;
    QPushButton*& AddChildButton;
    QPushButton*& DeleteButton;
    QPushButton*& UpButton;
    QPushButton*& DownButton;
    QGroupBox*& SettingsBox;
  };
  // The left side of the questions' and the results' pages: the tree, its buttons and the box of
  // numbering settings, each setting on from the start.
  auto MakeTreePane = [&](QWidget* Sheet, const TreePaneParts& Parts, QAction* Add,
                          QAction* AddChild,
                          std::initializer_list<std::pair<QCheckBox**, const char*>> Settings) {
    // Rows of the button grid: Add and AddChild in row 0, Delete and Up in row 1, and Down under
    // Up in row 2.
    auto* Left = new QVBoxLayout;
    Parts.Tree = new QTreeWidget(Sheet);
    Parts.Tree->setHeaderHidden(true);
    Left->addWidget(Parts.Tree);
    auto* Buttons = new QGridLayout;
    Parts.AddButton = MakeActionButton(Add, Sheet);
    Parts.AddChildButton = MakeActionButton(AddChild, Sheet);
    Parts.DeleteButton = MakeBoundButton("Удалить элемент", Sheet);
    Parts.UpButton = MakeBoundButton("▲", Sheet);
    Parts.DownButton = MakeBoundButton("▼", Sheet);
    Buttons->addWidget(Parts.AddButton, 0, 0);
    Buttons->addWidget(Parts.AddChildButton, 0, 1);
    Buttons->addWidget(Parts.DeleteButton, 1, 0);
    Buttons->addWidget(Parts.UpButton, 1, 1);
    Buttons->addWidget(Parts.DownButton, 2, 1);
    Left->addLayout(Buttons);
    Parts.SettingsBox = new QGroupBox(Sheet);
    auto* SettingsLayout = new QVBoxLayout(Parts.SettingsBox);
    for (const auto& [Box, Caption] : Settings) {
      *Box = new QCheckBox(QString::fromUtf8(Caption));
      (*Box)->setChecked(true);
      SettingsLayout->addWidget(*Box);
    }
    Left->addWidget(Parts.SettingsBox);
    return Left;
  };

  // "Вопросы"
  StepsTabSheet = new QWidget;
  {
    // The tree pane takes stretch 1 and the element page takes stretch 2, so the page gets two
    // thirds of any extra width.
    auto* Layout = new QHBoxLayout(ScrollingContent(StepsTabSheet));
    Layout->addLayout(MakeTreePane(StepsTabSheet,
                                   {.Tree = StepsTreeView,
                                    .AddButton = StepAddButton,
                                    .AddChildButton = StepAnswerButton,
                                    .DeleteButton = StepDeleteButton,
                                    .UpButton = StepUpButton,
                                    .DownButton = StepDownButton,
                                    .SettingsBox = StepSettingsGroupBox},
                                   StepAddAction, StepAnswerAddAction,
                                   {{&StepIdGenCheckBox, "Автонумерация вопросов"},
                                    {&StepAnswerIdGenCheckBox, "Автонумерация ответов"}}),
                      1);

    StepPageControl = new QTabWidget(StepsTabSheet);
    // The tab widget holds a single page, so its tab bar is hidden and only its frame shows.
    StepPageControl->tabBar()->hide();
    // The panels of an element page take the page's narrow margins only: at the window's opening
    // size the page has no room for wider ones or for a margin of each panel as well.
    KeepPlaceWhenHidden(StepPageControl);
    StepTabSheet = new QWidget;
    auto* Page = new QVBoxLayout(StepTabSheet);
    Page->setContentsMargins(3, 3, 3, 3);
    StepPanel = new QWidget(StepTabSheet);
    auto* StepGrid = new QGridLayout(StepPanel);
    StepGrid->setContentsMargins(0, 0, 0, 0);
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
    StepGrid->addWidget(StepTextFormatCheckBox, 3, 0, 1, 3);
    StepGrid->addLayout(ButtonRow(StepHTMLEditorButton, StepPreviewButton), 4, 0, 1, 3);
    // The question panel and the answer panel each take stretch 1, so their memos share any extra
    // height while the limit panel keeps its natural height.
    Page->addWidget(StepPanel, 1);

    SelectLimitPanel = new QWidget(StepTabSheet);
    auto* LimitGrid = new QGridLayout(SelectLimitPanel);
    LimitGrid->setContentsMargins(0, 0, 0, 0);
    StepSelectLimitCheckBox =
        new QCheckBox(QString::fromUtf8("Разрешить выбор нескольких вариантов ответа"));
    StepSelectLimitEdit = MakeEdit(10, SelectLimitPanel);
    StepSelectLimitUpDown = new QSpinBox(SelectLimitPanel);
    // The select limit ranges from 0 to 10. The question time limit ranges from 0 to 3600 seconds
    // and steps by 30.
    StepSelectLimitUpDown->setRange(0, 10);
    StepTimeLimitCheckBox =
        new QCheckBox(QString::fromUtf8("Ограничить время ответа на вопрос, сек"));
    StepTimeLimitEdit = MakeEdit(10, SelectLimitPanel);
    StepTimeLimitUpDown = new QSpinBox(SelectLimitPanel);
    StepTimeLimitUpDown->setRange(0, 3600);
    StepTimeLimitUpDown->setSingleStep(30);
    TestStepTimeLimitInMinutesValueLabel = new QLabel(SelectLimitPanel);
    StepAnswerSkipCheckBox = new QCheckBox(QString::fromUtf8("Разрешить пропускать вопросы"));
    // Each box's value under its caption: a caption and its value side by side are wider than
    // the page at the window's opening size.
    LimitGrid->addWidget(StepSelectLimitCheckBox, 0, 0, 1, 4);
    LimitGrid->addWidget(StepSelectLimitEdit, 1, 1);
    LimitGrid->addWidget(StepSelectLimitUpDown, 1, 2);
    LimitGrid->addWidget(StepTimeLimitCheckBox, 2, 0, 1, 4);
    LimitGrid->addWidget(StepTimeLimitEdit, 3, 1);
    LimitGrid->addWidget(StepTimeLimitUpDown, 3, 2);
    LimitGrid->addWidget(TestStepTimeLimitInMinutesValueLabel, 3, 3);
    LimitGrid->addWidget(StepAnswerSkipCheckBox, 4, 0, 1, 4);
    // The 12-pixel first column indents each value under its caption, and the last column absorbs
    // the spare width.
    LimitGrid->setColumnMinimumWidth(0, 12);
    LimitGrid->setColumnStretch(3, 1);
    Page->addWidget(SelectLimitPanel);

    StepAnswerPanel = new QWidget(StepTabSheet);
    auto* AnswerGrid = new QGridLayout(StepAnswerPanel);
    AnswerGrid->setContentsMargins(0, 0, 0, 0);
    StepAnswerIdEdit = MakeEdit(10, StepAnswerPanel);
    StepAnswerMemo = MakeMemo(8000, StepAnswerPanel);
    StepAnswerTextFormatCheckBox = new QCheckBox(QString::fromUtf8("Использовать HTML формат"));
    StepAnswerHTMLEditorButton = new QPushButton(QString::fromUtf8("HTML редактор"));
    StepAnswerPreviewButton = new QPushButton(QString::fromUtf8("Предв. просмотр"));
    // The grid starts with no rows and three columns, and has no row numbers. Its rows are 18
    // pixels high.
    AnswerRatingsStringGrid = new QTableWidget(0, 3, StepAnswerPanel);
    AnswerRatingsStringGrid->verticalHeader()->hide();
    AnswerRatingsStringGrid->verticalHeader()->setDefaultSectionSize(18);
    AnswerGridColumns = new TQuizaAnswerGridColumns(AnswerRatingsStringGrid);
    AnswerGrid->addWidget(MakeLabel("№", StepAnswerPanel), 0, 0);
    AnswerGrid->addWidget(StepAnswerIdEdit, 0, 1);
    AnswerGrid->addWidget(MakeLabel("Текст ответа", StepAnswerPanel), 1, 0);
    AnswerGrid->addWidget(StepAnswerMemo, 2, 0, 1, 3);
    AnswerGrid->addWidget(StepAnswerTextFormatCheckBox, 3, 0, 1, 3);
    AnswerGrid->addLayout(ButtonRow(StepAnswerHTMLEditorButton, StepAnswerPreviewButton), 4, 0, 1,
                          3);
    auto* GridLabel = MakeLabel("Действия при выборе/не выборе этого ответа", StepAnswerPanel);
    QFont Bold = GridLabel->font();
    Bold.setBold(true);
    GridLabel->setFont(Bold);
    AnswerGrid->addWidget(GridLabel, 5, 0, 1, 3);
    AnswerGrid->addWidget(AnswerRatingsStringGrid, 6, 0, 1, 3);
    Page->addWidget(StepAnswerPanel, 1);
    // Tab goes down the page as it is drawn: the question, each of its boxes and then its value,
    // the answer and its grid. The boxes made before their panels would come last otherwise.
    ChainTabOrder({StepIdEdit, StepTextMemo, StepTextFormatCheckBox, StepHTMLEditorButton,
                   StepPreviewButton, StepSelectLimitCheckBox, StepSelectLimitEdit,
                   StepSelectLimitUpDown, StepTimeLimitCheckBox, StepTimeLimitEdit,
                   StepTimeLimitUpDown, StepAnswerSkipCheckBox, StepAnswerIdEdit, StepAnswerMemo,
                   StepAnswerTextFormatCheckBox, StepAnswerHTMLEditorButton,
                   StepAnswerPreviewButton, AnswerRatingsStringGrid});
    StepPageControl->addTab(StepTabSheet, QString());
    Layout->addWidget(StepPageControl, 2);
    // The popup is made after the tree pane has assigned StepsTreeView.
    StepPopupMenu = MakePopup(StepsTreeView, StepAddAction, StepAnswerAddAction, StepDeleteMenuItem,
                              StepExpandAllAction, StepCollapseAllAction);
  }
  PageControl->addTab(StepsTabSheet, QString::fromUtf8("Вопросы"));

  // "Результаты"
  RatingsTabSheet = new QWidget;
  {
    auto* Layout = new QHBoxLayout(ScrollingContent(RatingsTabSheet));
    Layout->addLayout(MakeTreePane(RatingsTabSheet,
                                   {.Tree = RatingsTreeView,
                                    .AddButton = RatingAddButton,
                                    .AddChildButton = RatingStepAddButton,
                                    .DeleteButton = RatingDeleteButton,
                                    .UpButton = RatingUpButton,
                                    .DownButton = RatingDownButton,
                                    .SettingsBox = RatingSettingsGroupBox},
                                   RatingAddAction, RatingStepAddAction,
                                   {{&RatingIdGenCheckBox, "Автонумерация рейтингов"}}),
                      1);

    RatingsPageControl = new QTabWidget(RatingsTabSheet);
    RatingsPageControl->tabBar()->hide();
    KeepPlaceWhenHidden(RatingsPageControl);
    RatingTabSheet = new QWidget;
    auto* Page = new QVBoxLayout(RatingTabSheet);
    Page->setContentsMargins(3, 3, 3, 3);
    RatingPanel = new QWidget(RatingTabSheet);
    auto* RatingGrid = new QGridLayout(RatingPanel);
    RatingGrid->setContentsMargins(0, 0, 0, 0);
    RatingIdEdit = MakeEdit(10, RatingPanel);
    RatingDescEdit = MakeEdit(100, RatingPanel);
    // Min and max are plain read-only edits with no length limit, unlike the other fields.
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
    StepGrid->setContentsMargins(0, 0, 0, 0);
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
    // The format box and the HTML buttons sit on their own panel under the threshold panel. The
    // stretch added after them pushes the panels to the top of the page.
    RatingStepBottomPanel = new QWidget(RatingTabSheet);
    auto* Bottom = new QVBoxLayout(RatingStepBottomPanel);
    Bottom->setContentsMargins(0, 0, 0, 0);
    RatingStepTextFormatCheckBox = new QCheckBox(QString::fromUtf8("Использовать HTML формат"));
    RatingStepHTMLEditorButton = new QPushButton(QString::fromUtf8("HTML редактор"));
    RatingStepPreviewButton = new QPushButton(QString::fromUtf8("Предв. просмотр"));
    Bottom->addWidget(RatingStepTextFormatCheckBox);
    Bottom->addLayout(ButtonRow(RatingStepHTMLEditorButton, RatingStepPreviewButton));
    Page->addWidget(RatingStepBottomPanel);
    Page->addStretch();
    ChainTabOrder({RatingIdEdit, RatingDescEdit, MinRatingValueEdit, MaxRatingValueEdit,
                   RatingStepValueEdit, RatingStepValueDescEdit, RatingStepTextMemo,
                   RatingStepTextFormatCheckBox, RatingStepHTMLEditorButton,
                   RatingStepPreviewButton});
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
    // Initial heights: 185 for the file store and 300 for the image store.
    Splitter->setSizes({185, 300});
    Layout->addWidget(Splitter);
  }
  PageControl->addTab(ResourceTabSheet, QString::fromUtf8("Ресурсы"));
  // Index 3 is the fourth tab added, the resources page. Its frames still load the test's images
  // and files in the constructor.
  PageControl->setTabVisible(3, false);

  // Bottom panel.
  auto* BottomPanel = new QHBoxLayout;
  FileNameEdit = new QLineEdit(this);
  FileNameEdit->setReadOnly(true);
  FileNameEdit->setFrame(false);
  // The box is checked and hidden here; the constructor shows it again and re-checks it outside
  // ViewMode.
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
  // Being the default button, Save is clicked by Enter.
  OkButton->setDefault(true);
  CancelButton = new QPushButton(QString::fromUtf8(QuizaWizardCancelText), this);
  // The box has the panel's whole width for its long caption, under the name and the buttons; it
  // does not hold the window wider than the buttons need (a narrow window cuts the caption).
  SaveAsHiddenCheckBox->setMinimumWidth(1);
  BottomPanel->addWidget(FileNameEdit, 1);
  BottomPanel->addWidget(OkButton);
  BottomPanel->addWidget(CancelButton);
  Main->addLayout(BottomPanel);
  Main->addWidget(SaveAsHiddenCheckBox);

  // Handlers.
  connect(TestDescEdit, &QLineEdit::textChanged, this, [this] { TestDescEditChange(); });
  // Each field's change handler is wired once, here. The TestId and content version lambdas below
  // write to the test only while Updating is off, so the loaders' own writes do not count as
  // edits; they then call Touch.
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
  // All three auto-numbering boxes share one handler, which receives the box that was clicked.
  for (QCheckBox* Box : {StepIdGenCheckBox, StepAnswerIdGenCheckBox, RatingIdGenCheckBox}) {
    connect(Box, &QCheckBox::clicked, this, [this, Box] { IdGenCheckBoxClick(Box); });
  }
  // The three id edits and the threshold value edit go through TrimmedEditExit when editing
  // finishes.
  for (QLineEdit* Edit : {StepIdEdit, StepAnswerIdEdit, RatingIdEdit, RatingStepValueEdit}) {
    connect(Edit, &QLineEdit::editingFinished, this, [this, Edit] { TrimmedEditExit(Edit); });
  }
  // The handler gets the column, a 1-based row and the text. For example, an edit in the second
  // row and third column arrives as column 2, row 2.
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
    // Writes only while the form is editable and the up-down is enabled; SetEditable disables the
    // up-downs in a read-only window.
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
              // Text that is not a number, including empty text, fails ToInt and leaves the
              // up-down unchanged.
              int32_t Value = 0;
              if (Editable && UpDown->isEnabled() && ToInt(Text, Value) && Value >= Lowest &&
                  Value != UpDown->value()) {
                // The blocker stops valueChanged from writing the number back into the edit while
                // the user types. A value beyond the range is clamped by setValue: typing 5000 as
                // a question limit moves the up-down to 3600, and the edit keeps 5000.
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
      // TreeViewChange also gets a null node, for example when the tree is cleared.
      TreeViewChange(Tree, Node);
    });
  }
  // Only the questions' and the results' pages have show handlers; the other tabs run nothing when
  // chosen.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int Index) {
    if (PageControl->widget(Index) == StepsTabSheet) {
      StepsTabSheetShow();
    } else if (PageControl->widget(Index) == RatingsTabSheet) {
      RatingsTabSheetShow();
    }
  });
  // Each preview button is paired with a template file name and the memo whose text fills it. The
  // template is read at click time.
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
  // An exception from saving is shown as an error message instead of leaving the Qt slot.
  connect(OkButton, &QPushButton::clicked, this, [this] {
    try {
      OkButtonClick();
    } catch (const std::exception& Error) {
      platform::ShowMessage(ApplicationTitle(), Error.what(), platform::MessageKind::Error);
    }
  });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

// The form owns the test through OwnedTest, and TestPtr points at it. BuildForm runs before the
// asserts so that every control exists before anything touches it.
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
    // Editable is cleared before SetEditable, so the up-down handlers already see a read-only
    // form.
    Editable = false;
    SetEditable(false);
    CancelButton->setText(QString::fromUtf8(QuizaWizardCloseText));
  } else {
    // In edit and create modes the three id edits start read-only, while their auto-numbering
    // boxes start checked.
    for (QLineEdit* Edit : {StepIdEdit, StepAnswerIdEdit, RatingIdEdit}) {
      SetWritable(Edit, false);
    }
    CancelButton->setText(QString::fromUtf8(QuizaWizardCancelText));
    SaveAsHiddenCheckBox->show();
    SaveAsHiddenCheckBox->setChecked(true);
  }
  // The test is loaded after the mode is settled. UpdateCaption and both store frames read
  // TestPtr, which SetTest assigns.
  SetTest(OwnedTest.get());
  UpdateCaption();
  ImageStoreFrame->LoadImages(TestPtr);
  FileStoreFrame->LoadFiles(TestPtr);
}

// FormClose runs here only if the close path has not already run it, as recorded by Closing.
TQuizaItemWizardForm::~TQuizaItemWizardForm() {
  if (!Closing) {
    FormClose();
  }
}

// ---- Frame ----

void TQuizaItemWizardForm::SetEditable(bool IsEditable) {
  // Runs under Updating, so changing writability and enabled states triggers no write into the
  // test. Texts become read-only through SetWritable; boxes and buttons are disabled.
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
           StepAnswerSkipCheckBox, OkButton, StepHTMLEditorButton, StepAnswerHTMLEditorButton,
           RatingStepHTMLEditorButton}) {
    // The editors of the element texts too: a window that only shows changes no text.
    Control->setEnabled(IsEditable);
  }
  // A read-only window shows no Save button.
  OkButton->setVisible(IsEditable);
  // Only the switch to read-only changes the up-downs and the tree actions; a switch back does not
  // re-enable them here.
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
  // The auto-numbering settings are hidden in a read-only window.
  StepSettingsGroupBox->setVisible(IsEditable);
  RatingSettingsGroupBox->setVisible(IsEditable);
  AnswerRatingsStringGrid->setEditTriggers(IsEditable ? QAbstractItemView::AllEditTriggers
                                                      : QAbstractItemView::NoEditTriggers);
  // With NoContextMenu the tree emits no customContextMenuRequested, so the popups never open.
  for (QTreeWidget* Tree : {StepsTreeView, RatingsTreeView}) {
    Tree->setContextMenuPolicy(IsEditable ? Qt::CustomContextMenu : Qt::NoContextMenu);
  }
}

// The title is the mode's prefix, the test id, and then either the description or "<Безымянный>".
// For example, id "T1" and description "Math" give the prefix followed by "T1 Math".
void TQuizaItemWizardForm::UpdateCaption() {
  const std::string Prefix = Mode == ViewMode ? QuizaWizardViewCaption : QuizaWizardEditCaption;
  const std::string Id = OrEmpty(TestPtr->TestId);
  const std::string Caption = IsMissing(TestPtr->TestDesc) ? Prefix + Id + " <Безымянный>"
                                                           : Prefix + Id + " " + TestPtr->TestDesc;
  setWindowTitle(Q(Caption));
  // Inside an MDI sub-window the frame's title is set as well. OpenTestWizard calls this again
  // after AddMDIChild, because the constructor's call comes before the form has that parent.
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    Sub->setWindowTitle(Q(Caption));
  }
}

// Order: the header and the trees first, then the answer grid's setup, then its list of scales,
// all with Updating set.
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
  // A test without a header clears its fields and sets the format to plain text.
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
  // Only a non-null model equal to "Exam" selects the exam type; anything else, including null,
  // selects the psychological type.
  const bool Exam = !IsNullString(TestPtr->TestModel) && IsExamModel(TestPtr->TestModel);
  TestTypeRadioItems[Exam ? 1 : 0]->setChecked(true);
  const int32_t Limit = TestPtr->Steps.TimeLimit;
  // A missing limit still puts 1800 seconds, thirty minutes, into the controls, but the box stays
  // unchecked and the controls stay hidden.
  const int Shown = IsNullInt(Limit) ? 1800 : Limit;
  TestTimeLimitUpDown->setValue(Shown);
  // Written here, not left to the up-down, which writes it only when its position changes.
  TestTimeLimitEdit->setText(QString::number(Shown));
  const bool Set = !IsNullInt(Limit);
  TestTimeLimitCheckBox->setChecked(Set);
  TestTimeLimitEdit->setVisible(Set);
  TestTimeLimitInMinutesValueLabel->setVisible(Set);
  TestTimeLimitUpDown->setVisible(Set);
  // Both element pages stay hidden until a node is chosen; their place is kept by
  // KeepPlaceWhenHidden.
  StepPageControl->hide();
  RatingsPageControl->hide();
  RebuildRatingsTree();
  RebuildStepsTree();
  // The minutes labels are refreshed after the time values are set.
  UpdateMinutesLabels();
}

// The item text is cleaned, put into a template from the program folder in place of every marker,
// and shown in a modal browser window.
void TQuizaItemWizardForm::PreviewItemHtml(const std::string& TemplateName,
                                           const std::string& ItemText) {
  try {
    // The template is read before the browser window is made, so a missing one costs nothing.
    std::string Text;
    if (!ReadWholeFileText(Text, ProgramFolderPath() + TemplateName)) {
      platform::ShowMessage(ApplicationTitle(), "Ошибка подготовки формы");
      return;
    }
    // The preview shows the text as the pages will: cleaned to its formatting.
    const std::string Cleaned = platform::CleanHtmlFragment(ItemText);
    const std::string Marker = "<!-- #ItemText -->";
    // The search resumes after the inserted text, so a marker inside the cleaned text is not
    // replaced again. For example, a template with two markers gets the text twice.
    for (std::size_t Pos = Text.find(Marker); Pos != std::string::npos;
         Pos = Text.find(Marker, Pos + Cleaned.size())) {
      Text.replace(Pos, Marker.size(), Cleaned);
    }
    TQuizaPassWebForm Form;
    Form.setWindowTitle(QString::fromUtf8("HTML:Предварительный просмотр"));
    Form.ShowHTML(Text);
    // exec blocks until the preview is closed; the form lives on the stack and goes with this
    // call.
    Form.exec();
  } catch (const std::exception& Error) {
    platform::ShowMessage(ApplicationTitle(), Error.what(), platform::MessageKind::Error);
  }
}

// ---- Opening ----

TQuizaItemWizardForm* OpenTestWizard(std::unique_ptr<QuizaXMLTestClass> TestPtr, WizardMode Mode,
                                     const std::string& TestFileName) {
  // The form takes ownership of the test.
  auto* Form = new TQuizaItemWizardForm(nullptr, Mode, &TestFileName, std::move(TestPtr));
  // With a host, the form becomes an MDI child. Without one, it is a top-level window that deletes
  // itself when closed.
  if (QuizaWorkWindowHost != nullptr) {
    QuizaWorkWindowHost->AddMDIChild(Form);
    Form->UpdateCaption();
  } else {
    Form->setAttribute(Qt::WA_DeleteOnClose);
    Form->show();
  }
  return Form;
}

// A null form is ignored.
void ShowItemWizardForm(TQuizaItemWizardForm* Form) {
  if (Form == nullptr) {
    return;
  }
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget())) {
    if (QuizaWorkWindowHost != nullptr) {
      QuizaWorkWindowHost->MainMDIArea->setActiveSubWindow(Sub);
    }
    // showNormal restores a minimized or maximized sub-window.
    Sub->showNormal();
  } else {
    // A top-level form is shown, raised above other windows and given focus.
    Form->show();
    Form->raise();
    Form->activateWindow();
  }
}
