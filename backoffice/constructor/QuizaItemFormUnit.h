#pragma once

// The test constructor: one window edits (or shows) one test document held in memory. Its two
// trees show the scales with their thresholds and the questions with their answers; the page
// beside a tree shows the selected element. Saving writes a new content version of the test.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/constructor/QuizaItemWizardRegistry.h"
#include "backoffice/shell/QuizaWorkWindowHost.h"
#include "core/QuizaXMLTest.h"

class TQuizaAnswerGridColumns;
class QAction;
class QCheckBox;
class QCloseEvent;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TQuizaFileStoreFrame;
class TQuizaImageStoreFrame;

// What a tree node stands for.
enum TreeNodeItemType : uint8_t {
  RatingItem = 0,      // a scale, top-level node of the scale tree
  RatingStepItem = 1,  // a threshold, child of its scale's node
  StepItem = 2,        // a question, top-level node of the question tree
  StepAnswerItem = 3   // an answer, child of its question's node
};

// The record of one tree node: the element's kind and its position in its own list.
class TreeNodeDataClass {
 public:
  TreeNodeItemType ItemType = RatingItem;
  uint32_t ItemIndex = 0;
};

// Texts of the window.
inline constexpr const char* QuizaWizardCloseText = "Закрыть";
inline constexpr const char* QuizaWizardCancelText = "Отмена";
// A text whose markup the pages show as plain text (too large or too deeply nested to parse):
// the HTML editor does not open on it.
inline constexpr const char* HtmlEditorCannotShowText =
    "HTML редактор не может показать этот текст: его разметка слишком велика или сложна. "
    "Текст оставлен как есть, его можно править в поле.";
inline constexpr const char* QuizaWizardEditCaption = "Конструктор теста: ";
inline constexpr const char* QuizaWizardViewCaption = "Просмотр теста: ";
inline constexpr const char* QuizaWizardValidationFailCaption =
    "Тест содержит ошибки или противоречия!";
inline constexpr const char* QuizaWizardUnsavedCloseText =
    "Изменения теста не сохранены. Закрыть окно без сохранения?";

// Text tests shared by the window's pages.
bool IsHtmlTextFormat(const std::string& Text);  // "HTML" in any letter case
bool IsOnValue(const std::string& Text);         // exactly "On"
bool IsExamModel(const std::string& Text);       // exactly "Exam"

// Node captions; a text counts as missing when it is unset or empty.
std::string ShortenCaptionText(const std::string& Text);
std::string MakeRatingCaption(const std::string& RatingId, const std::string& RatingDesc);
std::string MakeStepCaption(const std::string& StepId, const std::string& StepText);
std::string MakeStepAnswerCaption(const std::string& AnswerId, const std::string& AnswerText);
std::string MakeRatingStepCaption(const std::string& Value, const std::string& ValueDesc,
                                  const std::string& RatingStepText);

// The question has its empty answer (no id, no text) in first place: the option to skip it.
bool IsEmptyStepAnswerPresent(const QuizaXMLStepClass* StepPtr);

// The constructor window. Its member functions lie in one file per part of the window:
// QuizaItemFormUnit.cpp (building, modes, opening), QuizaItemFormTrees.cpp (trees and element
// pages), QuizaItemFormEditing.cpp (adding, deleting, moving, sorting), QuizaItemFormFields.cpp
// (field editing and the answer-to-scale grid), QuizaItemFormTimeLimits.cpp (time limits and
// skipping) and QuizaItemFormSaving.cpp (save, check and close).
class TQuizaItemWizardForm : public QWidget, public TQuizaCloseQueryWindow {
 public:
  TQuizaItemWizardForm(QWidget* Owner, WizardMode Mode, const std::string* TestFileNameStrPtr,
                       std::unique_ptr<QuizaXMLTestClass> Test);
  ~TQuizaItemWizardForm() override;

  // ---- Own fields ----
  bool Editable = true;
  bool Updating = false;
  std::vector<std::unique_ptr<TreeNodeDataClass>> TreeNodeDataList;
  std::string TestFileName;
  WizardMode Mode = ViewMode;
  QuizaXMLTestClass* TestPtr = nullptr;
  // Set by every change of the document, cleared by a save; closing asks while it is set.
  bool Modified = false;

  // ---- Frame ----
  void SetEditable(bool IsEditable);
  void UpdateCaption();
  void SetTest(QuizaXMLTestClass* Test);
  void LoadTestHeader();
  static void PreviewItemHtml(const std::string& TemplateName, const std::string& ItemText);

  // ---- Trees and pages ----
  TreeNodeDataClass* NewNodeData(TreeNodeItemType Type, uint32_t Index);
  static TreeNodeDataClass* NodeData(const QTreeWidgetItem* Node);
  QTreeWidgetItem* AddRatingNode(QTreeWidget* Tree, uint32_t RatingIndex, bool Select);
  QTreeWidgetItem* AddRatingStepNode(QTreeWidget* Tree, QTreeWidgetItem* Parent,
                                     uint32_t RatingIndex, uint32_t StepIndex);
  QTreeWidgetItem* AddStepNode(QTreeWidget* Tree, uint32_t StepIndex, bool Select, bool Expand);
  QTreeWidgetItem* AddStepAnswerNode(QTreeWidget* Tree, QTreeWidgetItem* Parent, uint32_t StepIndex,
                                     uint32_t AnswerIndex);
  void RebuildRatingsTree();
  void RebuildStepsTree();
  void HideStepPage();
  void TreeViewChange(QTreeWidget* Tree, QTreeWidgetItem* Node);
  void ShowTreeNode(QTreeWidgetItem* Node);
  void ShowRating(QuizaXMLRatingClass* RatingPtr);
  void ShowRatingStep(QuizaXMLRatingClass* RatingPtr, QuizaXMLRatingStepClass* RatingStepPtr);
  void ShowStep(QuizaXMLStepClass* StepPtr);
  void ShowStepAnswer(uint32_t AnswerIndex, QuizaXMLStepClass* StepPtr,
                      QuizaXMLAnswerClass* StepAnswerPtr);
  void ShowSkipBox(const QuizaXMLStepClass* StepPtr, bool Enable);
  bool UpdateRatingRange(QuizaXMLRatingClass* RatingPtr);
  // Computes every scale's range into the document (and the shown scale's edits).
  void UpdateAllRatingRanges();
  void InitAnswerRatingsGrid();
  void FillAnswerRatingsScales();
  void ClearAnswerRatingsGrid(bool KeepFirstColumn);
  void ShowAnswerRatings(const QuizaXMLAnswerClass* StepAnswerPtr);
  int FindRatingIndex(const std::string& RatingId) const;

  // ---- Element access ----
  QuizaXMLStepClass* GetStep(uint32_t StepIndex);
  QuizaXMLAnswerClass* GetStepAnswer(uint32_t StepIndex, uint32_t AnswerIndex);
  QuizaXMLRatingClass* GetRating(uint32_t RatingIndex);
  QuizaXMLRatingStepClass* GetRatingStep(uint32_t RatingIndex, uint32_t StepIndex);
  QuizaXMLStepClass* GetSelectedStep();
  QuizaXMLAnswerClass* GetSelectedStepAnswer();
  QuizaXMLRatingClass* GetSelectedRating();
  QuizaXMLRatingStepClass* GetSelectedRatingStep();

  // ---- Editing operations ----
  void AddStep();
  void AddStepAnswer();
  void AddRating();
  void AddRatingStep();
  void DeleteStepItem();
  void DeleteRatingItem();
  void MoveStep(bool Up);
  void MoveStepAnswer(bool Up);
  void MoveRating(bool Up);
  void SortRatingSteps();
  void UpdateMoveButtons(QTreeWidgetItem* Node);

  // ---- Field editing ----
  void TestDescEditChange();
  void TestSourceEditChange();
  void TestAuthorMemoChange();
  void TestHeaderMemoChange();
  void HeaderTextFormatCheckBoxClick();
  void TestTypeRadioGroupClick();
  void StepIdEditChange();
  void StepTextMemoChange();
  void StepTextFormatCheckBoxClick();
  void StepSelectLimitCheckBoxClick();
  void StepSelectLimitEditChange();
  void StepAnswerIdEditChange();
  void StepAnswerMemoChange();
  void StepAnswerTextFormatCheckBoxClick();
  void RatingIdEditChange();
  void RatingDescEditChange();
  void RatingStepValueEditChange();
  void RatingStepValueDescEditChange();
  void RatingStepTextMemoChange();
  void RatingStepTextFormatCheckBoxClick();
  void IdGenCheckBoxClick(QCheckBox* Box);
  void TrimmedEditExit(QLineEdit* Edit);
  void AnswerRatingsStringGridSetEditText(int Column, int Row, const std::string& Text);
  QuizaXMLCalcClass* FindAnswerOnCalc(QuizaXMLAnswerClass* Answer, const std::string& RatingId);
  QuizaXMLCalcClass* FindAnswerOffCalc(QuizaXMLAnswerClass* Answer, const std::string& RatingId);
  void StepsTabSheetShow();
  void RatingsTabSheetShow();
  void EditMemoHtml(QPlainTextEdit* Memo);

  // ---- Time limits and skipping ----
  void AddEmptyStepAnswer(QuizaXMLStepClass* StepPtr, const std::string& Value);
  void RemoveEmptyStepAnswer(QuizaXMLStepClass* StepPtr);
  void AddEmptyStepAnswers(const std::string& Value);
  void RemoveAutoEmptyStepAnswers();
  bool IsEmptyStepAnswerWithoutChanges(const QuizaXMLStepClass* StepPtr, bool Present) const;
  bool AreEmptyStepAnswersWithoutChanges() const;
  void ChangeTestSkip(bool On);
  void ChangeStepSkip(QObject* Source, QuizaXMLStepClass* StepPtr, bool Wanted);
  void StepAnswerSkipCheckBoxClick();
  void StepTimeLimitCheckBoxClick();
  void StepTimeLimitEditChange();
  void TestTimeLimitCheckBoxClick();
  void TestTimeLimitEditChange();
  void UpdateMinutesLabels();

  // ---- Save, check and close ----
  void OkButtonClick();
  void ConvertAutoSkip();
  bool FocusCheckError(int Code, int Pos1, int Pos2);
  bool SelectTopNode(QTreeWidget* Tree, int N);
  bool SelectChildNode(QTreeWidget* Tree, int N, int M);
  void CancelButtonClick();
  bool FormCloseQuery();
  bool CloseQuery() override { return FormCloseQuery(); }
  void FormClose();

  // ---- Controls ----
  QTabWidget* PageControl;
  QWidget* CommonTabSheet;
  QWidget* StepsTabSheet;
  QWidget* RatingsTabSheet;
  QWidget* ResourceTabSheet;
  TQuizaFileStoreFrame* FileStoreFrame;
  TQuizaImageStoreFrame* ImageStoreFrame;

  QLineEdit* TestDescEdit;
  QLineEdit* TestIdEdit;
  QLineEdit* TestSourceEdit;
  QLineEdit* TestContentVerEdit;
  QPlainTextEdit* TestAuthorMemo;
  QPlainTextEdit* TestHeaderMemo;
  QCheckBox* HeaderTextFormatCheckBox;
  QPushButton* HTMLEditorButton;
  QPushButton* HeaderPreviewButton;
  QCheckBox* TestTimeLimitCheckBox;
  QLineEdit* TestTimeLimitEdit;
  QSpinBox* TestTimeLimitUpDown;
  QLabel* TestTimeLimitInMinutesValueLabel;
  QGroupBox* TestTypeRadioGroup;
  QRadioButton* TestTypeRadioItems[2];

  QTreeWidget* StepsTreeView;
  QPushButton* StepAddButton;
  QPushButton* StepAnswerButton;
  QPushButton* StepDeleteButton;
  QPushButton* StepUpButton;
  QPushButton* StepDownButton;
  QGroupBox* StepSettingsGroupBox;
  QCheckBox* StepIdGenCheckBox;
  QCheckBox* StepAnswerIdGenCheckBox;
  QTabWidget* StepPageControl;
  QWidget* StepTabSheet;
  QWidget* StepPanel;
  QLineEdit* StepIdEdit;
  QPlainTextEdit* StepTextMemo;
  QCheckBox* StepTextFormatCheckBox;
  QPushButton* StepHTMLEditorButton;
  QPushButton* StepPreviewButton;
  QWidget* SelectLimitPanel;
  QCheckBox* StepSelectLimitCheckBox;
  QLineEdit* StepSelectLimitEdit;
  QSpinBox* StepSelectLimitUpDown;
  QCheckBox* StepTimeLimitCheckBox;
  QLineEdit* StepTimeLimitEdit;
  QSpinBox* StepTimeLimitUpDown;
  QLabel* TestStepTimeLimitInMinutesValueLabel;
  QCheckBox* StepAnswerSkipCheckBox;
  QWidget* StepAnswerPanel;
  QLineEdit* StepAnswerIdEdit;
  QPlainTextEdit* StepAnswerMemo;
  QCheckBox* StepAnswerTextFormatCheckBox;
  QPushButton* StepAnswerHTMLEditorButton;
  QPushButton* StepAnswerPreviewButton;
  QTableWidget* AnswerRatingsStringGrid;
  QMenu* StepPopupMenu;
  QAction* StepDeleteMenuItem;

  QTreeWidget* RatingsTreeView;
  QPushButton* RatingAddButton;
  QPushButton* RatingStepAddButton;
  QPushButton* RatingDeleteButton;
  QPushButton* RatingUpButton;
  QPushButton* RatingDownButton;
  QGroupBox* RatingSettingsGroupBox;
  QCheckBox* RatingIdGenCheckBox;
  QTabWidget* RatingsPageControl;
  QWidget* RatingTabSheet;
  QWidget* RatingPanel;
  QLineEdit* RatingIdEdit;
  QLineEdit* RatingDescEdit;
  QLineEdit* MinRatingValueEdit;
  QLineEdit* MaxRatingValueEdit;
  QWidget* RatingStepPanel;
  QLineEdit* RatingStepValueEdit;
  QLineEdit* RatingStepValueDescEdit;
  QPlainTextEdit* RatingStepTextMemo;
  QWidget* RatingStepBottomPanel;
  QCheckBox* RatingStepTextFormatCheckBox;
  QPushButton* RatingStepHTMLEditorButton;
  QPushButton* RatingStepPreviewButton;
  QMenu* RatingPopupMenu;
  QAction* RatingDeleteMenuItem;

  QLineEdit* FileNameEdit;
  QCheckBox* SaveAsHiddenCheckBox;
  QPushButton* OkButton;
  QPushButton* CancelButton;

  QAction* StepAddAction;
  QAction* StepAnswerAddAction;
  QAction* StepDeleteAction;
  QAction* StepAnswerDeleteAction;
  QAction* RatingAddAction;
  QAction* RatingStepAddAction;
  QAction* RatingDeleteAction;
  QAction* RatingStepDeleteAction;
  QAction* StepUpAction;
  QAction* StepDownAction;
  QAction* StepAnswerUpAction;
  QAction* StepAnswerDownAction;
  QAction* RatingUpAction;
  QAction* RatingDownAction;
  QAction* StepExpandAllAction;
  QAction* StepCollapseAllAction;
  QAction* RatingExpandAllAction;
  QAction* RatingCollapseAllAction;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  // Enter presses "Сохранить" (or the button that has the focus) and Esc the cancel button, as in
  // a dialog; keys a control uses itself (a new line in a memo, a cell editor's) never get here.
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void BuildForm();
  QAction* MakeAction(const char* Caption, std::function<void()> Command);
  // A button or menu item bound to an action runs the action's command and takes its caption
  // and enabled state at the moment of binding; it keeps both when the action changes later.
  void BindToAction(QObject* Control, QAction* Action);
  void UnbindControl(QObject* Control);
  void RunBound(QObject* Control);
  void UpdateStepNodeCaption();
  void UpdateStepAnswerNodeCaption();
  void UpdateRatingNodeCaption();
  void UpdateRatingStepNodeCaption();
  void UpdateHeaderPresence();
  void Touch() { Modified = true; }

  std::unique_ptr<QuizaXMLTestClass> OwnedTest;
  std::map<QObject*, QAction*> Bindings;
  std::map<QAction*, std::function<void()>> Commands;
  // Keeps the answer grid's columns within its width.
  TQuizaAnswerGridColumns* AnswerGridColumns = nullptr;
  bool Closing = false;
};

// Opens a constructor window (an MDI child of the main window when there is one) on the document
// in the given mode and file path and shows it; the window takes the document.
TQuizaItemWizardForm* OpenTestWizard(std::unique_ptr<QuizaXMLTestClass> TestPtr, WizardMode Mode,
                                     const std::string& TestFileName);

// Brings an open constructor window to the front.
void ShowItemWizardForm(TQuizaItemWizardForm* Form);
