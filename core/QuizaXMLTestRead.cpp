/*
 * Fills the test tree from an element by recursive descent: each reader takes its attributes first
 * and then hands its children to a ChildWalker, which offers one current node to each slot in
 * turn. An Optional slot consumes the node only when its name matches, a Required slot fails when
 * it does not, and a List slot consumes a run of same-named elements. SkipXMLBlankNodes keeps the
 * walker's node off comments and blank texts. Every reader and slot returns at the first false,
 * leaving the message set by whichever step failed.
 */
#include "core/QuizaXMLTestRead.h"

#include <optional>
#include <utility>
#include <vector>

#include "core/QuizaXMLTestWrite.h"

namespace {

// Message for a Required slot, or a List that needs one item, whose element is not the current
// node.
std::string MissingElementText(const char* name) {
  return std::string("Отсутствует обязательный элемент \"") + name + "\"";
}

// An empty handle, as the walker holds after the last child, never matches, so every slot past the
// end sees its element as missing.
bool IsElementNamed(const platform::XmlNode& node, const char* name) {
  return node && node.IsElement() && node.Name() == name;
}

// Walks the children of one element slot by slot, the current node always past blanks.
class ChildWalker {
 public:
  // An element without children leaves Current empty, so its Required slots fail and its Optional
  // slots report absent.
  explicit ChildWalker(const platform::XmlNode& element)
      : Current(SkipXMLBlankNodes(element.FirstChild())) {}

  // Absent is set before looking, so it is true on a mismatch and on reader failure. A
  // non-matching node is not consumed: with Result right after the root attributes, the Header
  // slot leaves HeaderAbsent true and the Result slot then reads that same node.
  template <typename Object, typename Reader>
  bool Optional(const char* name, Reader reader, Object& object, bool& absent,
                std::string& message) {
    absent = true;
    if (!IsElementNamed(Current, name)) {
      return true;
    }
    // On failure the walker does not move; the caller stops anyway, since every slot call is
    // chained with &&.
    if (!reader(object, Current, message)) {
      return false;
    }
    absent = false;
    MoveOn();
    return true;
  }

  // A reader's own failure keeps the reader's message; only a missing or misnamed node gets the
  // missing-element text.
  template <typename Object, typename Reader>
  bool Required(const char* name, Reader reader, Object& object, std::string& message) {
    if (!IsElementNamed(Current, name)) {
      message = MissingElementText(name);
      return false;
    }
    if (!reader(object, Current, message)) {
      return false;
    }
    MoveOn();
    return true;
  }

  // Items are appended to the vector as given. The first node of another name ends the run and is
  // left for the next slot, or unread when the list is the last slot.
  template <typename Object, typename Reader>
  bool List(const char* name, Reader reader, std::vector<Object>& items, bool needsOne,
            std::string& message) {
    bool readOne = false;
    while (IsElementNamed(Current, name)) {
      // A fresh object starts with null texts and absent flags set, so fields the reader does not
      // touch stay "not set".
      Object item;
      if (!reader(item, Current, message)) {
        return false;
      }
      items.push_back(std::move(item));
      readOne = true;
      MoveOn();
    }
    // Zero items is accepted only when needsOne is false, as for Images and Files.
    if (needsOne && !readOne) {
      message = MissingElementText(name);
      return false;
    }
    return true;
  }

 private:
  // Keeps the invariant that Current is a non-blank node or an empty handle.
  void MoveOn() { Current = SkipXMLBlankNodes(Current.NextSibling()); }

  platform::XmlNode Current;
};

}  // namespace

// Blankness is judged by NormalizeXMLText, so a text of spaces, tabs, line breaks or other bytes
// up to 32 counts as blank. Any node of another type stops the walk.
platform::XmlNode SkipXMLBlankNodes(platform::XmlNode Node) {
  while (Node) {
    const platform::XmlNodeType type = Node.Type();
    const bool blank =
        type == platform::XmlNodeType::Comment ||
        (type == platform::XmlNodeType::Text && NormalizeXMLText(Node.Text()).empty());
    if (!blank) {
      break;
    }
    Node = Node.NextSibling();
  }
  return Node;
}

bool ReadXMLAttributeText(std::string& Text, platform::XmlNode Element, const std::string& Name,
                          bool Required, std::string& Message) {
  // A present attribute is taken as is, so an empty attribute reads as the empty text, not the
  // null text.
  if (std::optional<std::string> value = Element.Attribute(Name)) {
    Text = std::move(*value);
    return true;
  }
  if (Required) {
    Message = "У элемента " + Element.Name() + " отсутствует атрибут " + Name;
    return false;
  }
  // Only optional attributes reach here, so the absent case turns into the null text instead of an
  // error.
  SetNullString(Text);
  return true;
}

// The nested read is optional and cannot fail, so its result is not checked and Message is never
// set. For example, TimeLimit="x10" gives 16, while "abc" or "" gives the null integer.
bool ReadXMLIntAttribute(int32_t& Value, platform::XmlNode Element, const std::string& Name,
                         std::string& Message) {
  std::string text;
  ReadXMLAttributeText(text, Element, Name, false, Message);
  // A value that is not a number is taken as absent; judging it is not the reader's task.
  if (text.empty() || IsNullString(text) || !QuizaStrToInt(text, Value)) {
    SetNullInt(Value);
  }
  return true;
}

// Only the first child is examined: a text followed by other nodes keeps just that text, and a
// leading comment or element fails.
bool ReadXMLElementText(std::string& Text, platform::XmlNode Element, std::string& Message) {
  if (!Element.HasChildNodes()) {
    SetNullString(Text);
    return true;
  }
  const platform::XmlNode first = Element.FirstChild();
  if (first.Type() != platform::XmlNodeType::Text) {
    Message = "Неверная структура элемента " + Element.Name();
    return false;
  }
  Text = first.Text();
  return true;
}

// Required attributes are FormatVer, TestId, TestDesc and TestContentVer; TestModel is optional.
// Children must come in the order Header, Result, Steps, Images, Files.
bool ReadTestXML(QuizaXMLTestClass& Test, platform::XmlNode Element, std::string& Message) {
  bool ok = ReadXMLAttributeText(Test.FormatVer, Element, "FormatVer", true, Message);
  ok = ok && ReadXMLAttributeText(Test.TestId, Element, "TestId", true, Message);
  ok = ok && ReadXMLAttributeText(Test.TestDesc, Element, "TestDesc", true, Message);
  ok = ok && ReadXMLAttributeText(Test.TestModel, Element, "TestModel", false, Message);
  ok = ok && ReadXMLAttributeText(Test.TestContentVer, Element, "TestContentVer", true, Message);
  if (!ok) {
    return false;
  }
  // A misplaced element fails the next Required slot. For example, Images before Steps leaves
  // Steps as a missing element.
  ChildWalker children(Element);
  return children.Optional("Header", ReadHeaderXML, Test.Header, Test.HeaderAbsent, Message) &&
         children.Required("Result", ReadResultXML, Test.Result, Message) &&
         children.Required("Steps", ReadStepsXML, Test.Steps, Message) &&
         children.Optional("Images", ReadImagesXML, Test.Images, Test.ImagesAbsent, Message) &&
         children.Optional("Files", ReadFilesXML, Test.Files, Test.FilesAbsent, Message);
}

// Both attributes are optional, and the only child slot is HeaderText.
bool ReadHeaderXML(QuizaXMLHeaderClass& Header, platform::XmlNode Element, std::string& Message) {
  bool ok = ReadXMLAttributeText(Header.Author, Element, "Author", false, Message);
  ok = ok && ReadXMLAttributeText(Header.Source, Element, "Source", false, Message);
  if (!ok) {
    return false;
  }
  ChildWalker children(Element);
  return children.Optional("HeaderText", ReadHeaderTextXML, Header.HeaderText,
                           Header.HeaderTextAbsent, Message);
}

bool ReadHeaderTextXML(QuizaXMLHeaderTextClass& HeaderText, platform::XmlNode Element,
                       std::string& Message) {
  return ReadXMLAttributeText(HeaderText.TextFormat, Element, "TextFormat", false, Message) &&
         ReadXMLElementText(HeaderText.Text, Element, Message);
}

// Result must hold at least one Rating.
bool ReadResultXML(QuizaXMLResultClass& Result, platform::XmlNode Element, std::string& Message) {
  ChildWalker children(Element);
  return children.List("Rating", ReadRatingXML, Result.Items, true, Message);
}

// RatingId, RatingMinValue and RatingMaxValue are required texts; the min and max are kept
// unconverted. At least one RatingStep must follow.
bool ReadRatingXML(QuizaXMLRatingClass& Rating, platform::XmlNode Element, std::string& Message) {
  bool ok = ReadXMLAttributeText(Rating.RatingId, Element, "RatingId", true, Message);
  ok = ok && ReadXMLAttributeText(Rating.RatingDesc, Element, "RatingDesc", false, Message);
  ok = ok && ReadXMLAttributeText(Rating.RatingMinValue, Element, "RatingMinValue", true, Message);
  ok = ok && ReadXMLAttributeText(Rating.RatingMaxValue, Element, "RatingMaxValue", true, Message);
  if (!ok) {
    return false;
  }
  ChildWalker children(Element);
  return children.List("RatingStep", ReadRatingStepXML, Rating.RatingSteps, true, Message);
}

// Value is required; RatingStepText may follow once.
bool ReadRatingStepXML(QuizaXMLRatingStepClass& RatingStep, platform::XmlNode Element,
                       std::string& Message) {
  bool ok = ReadXMLAttributeText(RatingStep.Value, Element, "Value", true, Message);
  ok = ok && ReadXMLAttributeText(RatingStep.ValueDesc, Element, "ValueDesc", false, Message);
  if (!ok) {
    return false;
  }
  ChildWalker children(Element);
  return children.Optional("RatingStepText", ReadRatingStepTextXML, RatingStep.RatingStepText,
                           RatingStep.RatingStepTextAbsent, Message);
}

bool ReadRatingStepTextXML(QuizaXMLRatingStepTextClass& RatingStepText, platform::XmlNode Element,
                           std::string& Message) {
  return ReadXMLAttributeText(RatingStepText.TextFormat, Element, "TextFormat", false, Message) &&
         ReadXMLElementText(RatingStepText.Text, Element, Message);
}

// TimeLimit cannot fail, so its result is ignored; at least one Step is required.
bool ReadStepsXML(QuizaXMLStepsClass& Steps, platform::XmlNode Element, std::string& Message) {
  ReadXMLIntAttribute(Steps.TimeLimit, Element, "TimeLimit", Message);
  ChildWalker children(Element);
  return children.List("Step", ReadStepXML, Steps.Items, true, Message);
}

// StepText and Choices are both required, in that order. TimeLimit falls back to the null integer
// rather than failing.
bool ReadStepXML(QuizaXMLStepClass& Step, platform::XmlNode Element, std::string& Message) {
  bool ok = ReadXMLAttributeText(Step.StepId, Element, "StepId", true, Message);
  ok = ok && ReadXMLIntAttribute(Step.TimeLimit, Element, "TimeLimit", Message);
  ok = ok && ReadXMLAttributeText(Step.AllowSkip, Element, "AllowSkip", false, Message);
  if (!ok) {
    return false;
  }
  ChildWalker children(Element);
  return children.Required("StepText", ReadStepTextXML, Step.StepText, Message) &&
         children.Required("Choices", ReadChoicesXML, Step.Choices, Message);
}

bool ReadStepTextXML(QuizaXMLStepTextClass& StepText, platform::XmlNode Element,
                     std::string& Message) {
  return ReadXMLAttributeText(StepText.TextFormat, Element, "TextFormat", false, Message) &&
         ReadXMLElementText(StepText.Text, Element, Message);
}

// SelectLimit is an optional integer; at least one Answer must follow.
bool ReadChoicesXML(QuizaXMLChoicesClass& Choices, platform::XmlNode Element,
                    std::string& Message) {
  ReadXMLIntAttribute(Choices.SelectLimit, Element, "SelectLimit", Message);
  ChildWalker children(Element);
  return children.List("Answer", ReadAnswerXML, Choices.Items, true, Message);
}

// AnswerText is required, then AnswerOn and AnswerOff are optional in that order. AnswerOff
// followed by AnswerOn reads AnswerOff and leaves the AnswerOn behind it unread.
bool ReadAnswerXML(QuizaXMLAnswerClass& Answer, platform::XmlNode Element, std::string& Message) {
  if (!ReadXMLAttributeText(Answer.AnswerId, Element, "AnswerId", true, Message)) {
    return false;
  }
  ChildWalker children(Element);
  return children.Required("AnswerText", ReadAnswerTextXML, Answer.AnswerText, Message) &&
         children.Optional("AnswerOn", ReadAnswerOnXML, Answer.AnswerOn, Answer.AnswerOnAbsent,
                           Message) &&
         children.Optional("AnswerOff", ReadAnswerOffXML, Answer.AnswerOff, Answer.AnswerOffAbsent,
                           Message);
}

bool ReadAnswerTextXML(QuizaXMLAnswerTextClass& AnswerText, platform::XmlNode Element,
                       std::string& Message) {
  return ReadXMLAttributeText(AnswerText.TextFormat, Element, "TextFormat", false, Message) &&
         ReadXMLElementText(AnswerText.Text, Element, Message);
}

// Present only when the answer has it, and then needs at least one Calc.
bool ReadAnswerOnXML(QuizaXMLAnswerOnClass& AnswerOn, platform::XmlNode Element,
                     std::string& Message) {
  ChildWalker children(Element);
  return children.List("Calc", ReadCalcXML, AnswerOn.Items, true, Message);
}

bool ReadAnswerOffXML(QuizaXMLAnswerOffClass& AnswerOff, platform::XmlNode Element,
                      std::string& Message) {
  ChildWalker children(Element);
  return children.List("Calc", ReadCalcXML, AnswerOff.Items, true, Message);
}

// Both attributes are required texts; Value is kept unconverted.
bool ReadCalcXML(QuizaXMLCalcClass& Calc, platform::XmlNode Element, std::string& Message) {
  return ReadXMLAttributeText(Calc.RatingId, Element, "RatingId", true, Message) &&
         ReadXMLAttributeText(Calc.Value, Element, "Value", true, Message);
}

// Image elements are optional, so an empty Images element is accepted.
bool ReadImagesXML(QuizaXMLImagesClass& Images, platform::XmlNode Element, std::string& Message) {
  ChildWalker children(Element);
  return children.List("Image", ReadImageXML, Images.Items, false, Message);
}

// Content is taken as raw text; decoding it with HexContentToBytes is left to the caller.
bool ReadImageXML(QuizaXMLImageClass& Image, platform::XmlNode Element, std::string& Message) {
  return ReadXMLAttributeText(Image.FileName, Element, "FileName", true, Message) &&
         ReadXMLElementText(Image.Content, Element, Message);
}

bool ReadFilesXML(QuizaXMLFilesClass& Files, platform::XmlNode Element, std::string& Message) {
  ChildWalker children(Element);
  return children.List("File", ReadFileXML, Files.Items, false, Message);
}

// As for images: FileName is required and the content stays as raw hexadecimal text.
bool ReadFileXML(QuizaXMLFileClass& File, platform::XmlNode Element, std::string& Message) {
  return ReadXMLAttributeText(File.FileName, Element, "FileName", true, Message) &&
         ReadXMLElementText(File.Content, Element, Message);
}
