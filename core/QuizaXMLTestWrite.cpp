/*
 * Builds the XML form of a test tree under a given element, in the same attribute and child order
 * the reader expects. WriteTestXML writes its attributes and then descends: every child element
 * goes through WriteChild, which creates it, fills it with the matching writer and appends it only
 * on success. Attribute and element texts pass through MakeXMLSafeText, and element texts also
 * through NormalizeXMLText when Normalize is set. Optional children are written only while their
 * absent flag is false. Writers chain with && and stop at the first false, while a failed append
 * throws platform::XmlError instead.
 */
#include "core/QuizaXMLTestWrite.h"

#include <vector>

#include "core/QuizaXMLFunctions.h"
#include "platform/text/TextConvert.h"
#include "platform/xml/XmlLibrary.h"

namespace {

// Creates a child element, lets the writer fill it and appends it only when the writer
// succeeded, so that every child is complete before it joins the tree.
template <typename Object, typename Writer>
bool WriteChild(platform::XmlDocument& doc, platform::XmlNode parent, const char* name,
                Writer writer, const Object& object, bool normalize, std::string& errorText) {
  // The child exists in the document but not in the tree until appended. A failing writer leaves
  // it unattached, while siblings appended earlier stay in place.
  platform::XmlNode child = doc.CreateElement(name);
  if (!writer(doc, child, object, normalize, errorText)) {
    return false;
  }
  // An append failure surfaces as an exception, not a false result, so ErrorText is not set for
  // it.
  if (!parent.AppendChild(child)) {
    throw platform::XmlError(std::string("Cannot append element ") + name);
  }
  return true;
}

// One child element per list member, in list order; stops at the first that fails.
template <typename Object, typename Writer>
bool WriteList(platform::XmlDocument& doc, platform::XmlNode parent, const char* name,
               Writer writer, const std::vector<Object>& items, bool normalize,
               std::string& errorText) {
  // Items already written before a failing one remain appended to the parent.
  for (const Object& item : items) {
    if (!WriteChild(doc, parent, name, writer, item, normalize, errorText)) {
      return false;
    }
  }
  return true;
}

// An integer attribute is left out while it holds the null integer.
void WriteXMLIntAttribute(platform::XmlNode element, int32_t value, const char* name) {
  if (!IsNullInt(value)) {
    SetXMLAttribute(element, std::to_string(value), name);
  }
}

// Length of the UTF-8 sequence at text[pos] that is a character XML 1.0 cannot hold, or 0.
size_t ForbiddenCharLength(const std::string& text, size_t pos) {
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c < 0x20) {
    return (c == '\t' || c == '\n' || c == '\r') ? 0 : 1;
  }
  // U+FFFE and U+FFFF.
  if (c == 0xEF && pos + 2 < text.size() && static_cast<unsigned char>(text[pos + 1]) == 0xBF &&
      (static_cast<unsigned char>(text[pos + 2]) & 0xFE) == 0xBE) {
    return 3;
  }
  return 0;
}

}  // namespace

// Input is first made valid UTF-8, so the three-byte check sees whole sequences. Everything else
// is copied byte by byte: lead and continuation bytes are at least 0x80 and never match. For
// example, "a\x01b" becomes "ab".
std::string MakeXMLSafeText(const std::string& Text) {
  const std::string valid = platform::MakeValidUtf8(Text);
  std::string safe;
  safe.reserve(valid.size());
  for (size_t pos = 0; pos < valid.size();) {
    const size_t skip = ForbiddenCharLength(valid, pos);
    if (skip > 0) {
      pos += skip;
    } else {
      safe += valid[pos++];
    }
  }
  return safe;
}

// Tabs and line breaks become spaces, both ends are trimmed, and runs of spaces collapse to one.
// Example: "  a\t\tb \n" becomes "  a  b  ", then "a  b", then "a b". The reader also uses this to
// decide whether a text node is blank.
std::string NormalizeXMLText(const std::string& Text) {
  std::string text = Text;
  for (char& c : text) {
    if (c == '\r' || c == '\n' || c == '\t') {
      c = ' ';
    }
  }
  // Every byte up to 32 counts as blank, so control bytes are trimmed at the ends but kept inside
  // the text.
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) {
    ++begin;
  }
  while (end > begin && isBlank(text[end - 1])) {
    --end;
  }
  std::string result;
  result.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    // Only spaces are joined; interior tabs and line breaks are already spaces here.
    if (text[i] == ' ' && !result.empty() && result.back() == ' ') {
      continue;
    }
    result += text[i];
  }
  return result;
}

// Always returns true, so attribute steps never stop a chain; failures come from element texts and
// child writers only.
bool WriteXMLAttributeText(platform::XmlDocument& /*Doc*/, platform::XmlNode Element,
                           const std::string& Text, const std::string& Name, bool Required,
                           std::string& /*ErrorText*/) {
  // The null text and a text that becomes empty after MakeXMLSafeText both give an empty value.
  const std::string value = IsNullString(Text) ? std::string() : MakeXMLSafeText(Text);
  // An optional attribute with an empty value is left out, so it reads back as the null text
  // rather than the empty text. A required one is written even when empty.
  if (!Required && value.empty()) {
    return true;
  }
  // As with the DOM of old, a refused attribute is not examined: the writer still succeeds.
  SetXMLAttribute(Element, value, Name);
  return true;
}

bool WriteXMLElementText(platform::XmlDocument& /*Doc*/, platform::XmlNode Element,
                         const std::string& Text, bool Normalize, std::string& /*ErrorText*/) {
  // Made safe before normalising, so that a dropped control character cannot leave two spaces
  // that a second save would join.
  std::string text = IsNullString(Text) ? std::string() : MakeXMLSafeText(Text);
  // Image and file contents made by BytesToHexContent hold only hex digits, so normalising leaves
  // them unchanged.
  if (Normalize) {
    text = NormalizeXMLText(text);
  }
  // The result of setting the text is the only way an element text write can fail.
  return SetXMLElementText(Element, text);
}

// The order matches ReadTestXML, so a document written here walks through the reader's slots in
// sequence.
bool WriteTestXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                  const QuizaXMLTestClass& Test, bool Normalize, std::string& ErrorText) {
  bool ok = WriteXMLAttributeText(Doc, Element, Test.FormatVer, "FormatVer", true, ErrorText);
  ok = ok && WriteXMLAttributeText(Doc, Element, Test.TestId, "TestId", true, ErrorText);
  ok = ok && WriteXMLAttributeText(Doc, Element, Test.TestDesc, "TestDesc", true, ErrorText);
  ok = ok && WriteXMLAttributeText(Doc, Element, Test.TestModel, "TestModel", false, ErrorText);
  ok = ok &&
       WriteXMLAttributeText(Doc, Element, Test.TestContentVer, "TestContentVer", true, ErrorText);
  if (ok && !Test.HeaderAbsent) {
    ok = WriteChild(Doc, Element, "Header", WriteHeaderXML, Test.Header, Normalize, ErrorText);
  }
  // Result and Steps are written even with no items. The reader needs at least one Rating and one
  // Step, so those must be present for the document to read back.
  ok = ok && WriteChild(Doc, Element, "Result", WriteResultXML, Test.Result, Normalize, ErrorText);
  ok = ok && WriteChild(Doc, Element, "Steps", WriteStepsXML, Test.Steps, Normalize, ErrorText);
  if (ok && !Test.ImagesAbsent) {
    ok = WriteChild(Doc, Element, "Images", WriteImagesXML, Test.Images, Normalize, ErrorText);
  }
  if (ok && !Test.FilesAbsent) {
    ok = WriteChild(Doc, Element, "Files", WriteFilesXML, Test.Files, Normalize, ErrorText);
  }
  return ok;
}

// HeaderText is written only while HeaderTextAbsent is false; Author and Source are omitted when
// null or empty.
bool WriteHeaderXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                    const QuizaXMLHeaderClass& Header, bool Normalize, std::string& ErrorText) {
  bool ok = WriteXMLAttributeText(Doc, Element, Header.Author, "Author", false, ErrorText);
  ok = ok && WriteXMLAttributeText(Doc, Element, Header.Source, "Source", false, ErrorText);
  if (ok && !Header.HeaderTextAbsent) {
    ok = WriteChild(Doc, Element, "HeaderText", WriteHeaderTextXML, Header.HeaderText, Normalize,
                    ErrorText);
  }
  return ok;
}

bool WriteHeaderTextXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                        const QuizaXMLHeaderTextClass& HeaderText, bool Normalize,
                        std::string& ErrorText) {
  bool ok =
      WriteXMLAttributeText(Doc, Element, HeaderText.TextFormat, "TextFormat", false, ErrorText);
  return ok && WriteXMLElementText(Doc, Element, HeaderText.Text, Normalize, ErrorText);
}

bool WriteResultXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                    const QuizaXMLResultClass& Result, bool Normalize, std::string& ErrorText) {
  return WriteList(Doc, Element, "Rating", WriteRatingXML, Result.Items, Normalize, ErrorText);
}

// The four attributes are written before the RatingStep children, matching the reader.
bool WriteRatingXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                    const QuizaXMLRatingClass& Rating, bool Normalize, std::string& ErrorText) {
  bool ok = WriteXMLAttributeText(Doc, Element, Rating.RatingId, "RatingId", true, ErrorText);
  ok = ok && WriteXMLAttributeText(Doc, Element, Rating.RatingDesc, "RatingDesc", false, ErrorText);
  ok = ok && WriteXMLAttributeText(Doc, Element, Rating.RatingMinValue, "RatingMinValue", true,
                                   ErrorText);
  ok = ok && WriteXMLAttributeText(Doc, Element, Rating.RatingMaxValue, "RatingMaxValue", true,
                                   ErrorText);
  return ok && WriteList(Doc, Element, "RatingStep", WriteRatingStepXML, Rating.RatingSteps,
                         Normalize, ErrorText);
}

// RatingStepText is written only while RatingStepTextAbsent is false.
bool WriteRatingStepXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                        const QuizaXMLRatingStepClass& RatingStep, bool Normalize,
                        std::string& ErrorText) {
  bool ok = WriteXMLAttributeText(Doc, Element, RatingStep.Value, "Value", true, ErrorText);
  ok = ok &&
       WriteXMLAttributeText(Doc, Element, RatingStep.ValueDesc, "ValueDesc", false, ErrorText);
  if (ok && !RatingStep.RatingStepTextAbsent) {
    ok = WriteChild(Doc, Element, "RatingStepText", WriteRatingStepTextXML,
                    RatingStep.RatingStepText, Normalize, ErrorText);
  }
  return ok;
}

bool WriteRatingStepTextXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                            const QuizaXMLRatingStepTextClass& RatingStepText, bool Normalize,
                            std::string& ErrorText) {
  bool ok = WriteXMLAttributeText(Doc, Element, RatingStepText.TextFormat, "TextFormat", false,
                                  ErrorText);
  return ok && WriteXMLElementText(Doc, Element, RatingStepText.Text, Normalize, ErrorText);
}

// TimeLimit cannot fail and is omitted while null.
bool WriteStepsXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                   const QuizaXMLStepsClass& Steps, bool Normalize, std::string& ErrorText) {
  WriteXMLIntAttribute(Element, Steps.TimeLimit, "TimeLimit");
  return WriteList(Doc, Element, "Step", WriteStepXML, Steps.Items, Normalize, ErrorText);
}

// TimeLimit is written only after StepId succeeds, keeping the attribute order StepId, TimeLimit,
// AllowSkip. StepText and Choices are always written.
bool WriteStepXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                  const QuizaXMLStepClass& Step, bool Normalize, std::string& ErrorText) {
  bool ok = WriteXMLAttributeText(Doc, Element, Step.StepId, "StepId", true, ErrorText);
  if (ok) {
    WriteXMLIntAttribute(Element, Step.TimeLimit, "TimeLimit");
  }
  ok = ok && WriteXMLAttributeText(Doc, Element, Step.AllowSkip, "AllowSkip", false, ErrorText);
  ok = ok &&
       WriteChild(Doc, Element, "StepText", WriteStepTextXML, Step.StepText, Normalize, ErrorText);
  return ok &&
         WriteChild(Doc, Element, "Choices", WriteChoicesXML, Step.Choices, Normalize, ErrorText);
}

bool WriteStepTextXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                      const QuizaXMLStepTextClass& StepText, bool Normalize,
                      std::string& ErrorText) {
  bool ok =
      WriteXMLAttributeText(Doc, Element, StepText.TextFormat, "TextFormat", false, ErrorText);
  return ok && WriteXMLElementText(Doc, Element, StepText.Text, Normalize, ErrorText);
}

// SelectLimit is omitted while null; each answer becomes an Answer child.
bool WriteChoicesXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                     const QuizaXMLChoicesClass& Choices, bool Normalize, std::string& ErrorText) {
  WriteXMLIntAttribute(Element, Choices.SelectLimit, "SelectLimit");
  return WriteList(Doc, Element, "Answer", WriteAnswerXML, Choices.Items, Normalize, ErrorText);
}

// AnswerText is always written; AnswerOn and AnswerOff follow in the reader's order when their
// absent flags are false.
bool WriteAnswerXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                    const QuizaXMLAnswerClass& Answer, bool Normalize, std::string& ErrorText) {
  bool ok = WriteXMLAttributeText(Doc, Element, Answer.AnswerId, "AnswerId", true, ErrorText);
  ok = ok && WriteChild(Doc, Element, "AnswerText", WriteAnswerTextXML, Answer.AnswerText,
                        Normalize, ErrorText);
  if (ok && !Answer.AnswerOnAbsent) {
    ok = WriteChild(Doc, Element, "AnswerOn", WriteAnswerOnXML, Answer.AnswerOn, Normalize,
                    ErrorText);
  }
  if (ok && !Answer.AnswerOffAbsent) {
    ok = WriteChild(Doc, Element, "AnswerOff", WriteAnswerOffXML, Answer.AnswerOff, Normalize,
                    ErrorText);
  }
  return ok;
}

bool WriteAnswerTextXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                        const QuizaXMLAnswerTextClass& AnswerText, bool Normalize,
                        std::string& ErrorText) {
  bool ok =
      WriteXMLAttributeText(Doc, Element, AnswerText.TextFormat, "TextFormat", false, ErrorText);
  return ok && WriteXMLElementText(Doc, Element, AnswerText.Text, Normalize, ErrorText);
}

// One Calc per item; an empty list gives an AnswerOn element that the reader rejects.
bool WriteAnswerOnXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                      const QuizaXMLAnswerOnClass& AnswerOn, bool Normalize,
                      std::string& ErrorText) {
  return WriteList(Doc, Element, "Calc", WriteCalcXML, AnswerOn.Items, Normalize, ErrorText);
}

// Same as AnswerOn, but for the AnswerOff items.
bool WriteAnswerOffXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                       const QuizaXMLAnswerOffClass& AnswerOff, bool Normalize,
                       std::string& ErrorText) {
  return WriteList(Doc, Element, "Calc", WriteCalcXML, AnswerOff.Items, Normalize, ErrorText);
}

// Calc has attributes only, so Normalize is not used.
bool WriteCalcXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                  const QuizaXMLCalcClass& Calc, bool /*Normalize*/, std::string& ErrorText) {
  bool ok = WriteXMLAttributeText(Doc, Element, Calc.RatingId, "RatingId", true, ErrorText);
  return ok && WriteXMLAttributeText(Doc, Element, Calc.Value, "Value", true, ErrorText);
}

// An empty list gives an empty Images element, which the reader accepts.
bool WriteImagesXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                    const QuizaXMLImagesClass& Images, bool Normalize, std::string& ErrorText) {
  return WriteList(Doc, Element, "Image", WriteImageXML, Images.Items, Normalize, ErrorText);
}

// FileName first, then the content as element text, so forbidden characters are filtered out of it
// too.
bool WriteImageXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                   const QuizaXMLImageClass& Image, bool Normalize, std::string& ErrorText) {
  bool ok = WriteXMLAttributeText(Doc, Element, Image.FileName, "FileName", true, ErrorText);
  return ok && WriteXMLElementText(Doc, Element, Image.Content, Normalize, ErrorText);
}

bool WriteFilesXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                   const QuizaXMLFilesClass& Files, bool Normalize, std::string& ErrorText) {
  return WriteList(Doc, Element, "File", WriteFileXML, Files.Items, Normalize, ErrorText);
}

// Same shape as an image: required FileName attribute, then the content text.
bool WriteFileXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                  const QuizaXMLFileClass& File, bool Normalize, std::string& ErrorText) {
  bool ok = WriteXMLAttributeText(Doc, Element, File.FileName, "FileName", true, ErrorText);
  return ok && WriteXMLElementText(Doc, Element, File.Content, Normalize, ErrorText);
}
