#pragma once

#include <QLineEdit>
#include <QString>
#include <QTreeWidget>
#include <cstdint>
#include <string>

class TreeNodeDataClass;
class QWidget;

// The constructor window's small pieces between the document and the controls, shared by the
// files that hold the window's parts.
namespace QuizaItemFormControls {

inline constexpr const char* StepCaptionWord = "Вопрос";
inline constexpr const char* AnswerCaptionWord = "Ответ";
inline constexpr const char* RatingCaptionWord = "Шкала";
inline constexpr const char* RatingStepCaptionWord = "Порог";
inline constexpr const char* OnCaptionWord = "выбор";
inline constexpr const char* OffCaptionWord = "не выбор";
inline constexpr const char* SkipAnswerText = "<Пропуск>";
inline constexpr const char* AutoSkip = "Auto";
inline constexpr const char* OnSkip = "On";
inline constexpr const char* OffSkip = "Off";

QString Q(const std::string& Text);
// A document text as a control shows it: empty when unset.
QString ShowText(const std::string& Text);
// A control text as the document stores it: unset when empty, else exactly as typed.
std::string StoreText(const QString& Text);
bool IsMissing(const std::string& Text);
std::string OrEmpty(const std::string& Text);
bool IsLimitSet(int32_t Limit);
bool ToInt(const QString& Text, int32_t& Value);
// Read-only controls take the inactive colour, writable ones the window colour.
void SetWritable(QWidget* Control, bool Writable);
QString MinutesText(int32_t Limit);
// Shows a document text in a limited edit without cutting it.
void ShowEditText(QLineEdit* Edit, const QString& Text);
// A tree node for an element of the document, the record of the element in its data.
QTreeWidgetItem* AppendNode(QTreeWidget* Tree, QTreeWidgetItem* Parent, const std::string& Caption,
                            TreeNodeDataClass* Record);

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

}  // namespace QuizaItemFormControls
