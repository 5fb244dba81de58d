#pragma once

// Reading a test document from its XML form into a newly constructed tree, checking the
// structure on the way. One reader per document class; each fills its object from the element it
// is given and returns false at the first fault, with a Russian message naming it. Attributes
// are read first, then the children in the order of the format; comments and white space between
// children are skipped, names are compared with regard to case, and nodes after the last child
// slot are not looked at. After a failure the tree is partly filled and should be discarded.

#include <string>

#include "core/QuizaXMLTest.h"
#include "platform/xml/XmlNode.h"

// The root element's own name is not checked.
bool ReadTestXML(QuizaXMLTestClass& Test, platform::XmlNode Element, std::string& Message);
bool ReadHeaderXML(QuizaXMLHeaderClass& Header, platform::XmlNode Element, std::string& Message);
bool ReadHeaderTextXML(QuizaXMLHeaderTextClass& HeaderText, platform::XmlNode Element,
                       std::string& Message);
bool ReadResultXML(QuizaXMLResultClass& Result, platform::XmlNode Element, std::string& Message);
bool ReadRatingXML(QuizaXMLRatingClass& Rating, platform::XmlNode Element, std::string& Message);
bool ReadRatingStepXML(QuizaXMLRatingStepClass& RatingStep, platform::XmlNode Element,
                       std::string& Message);
bool ReadRatingStepTextXML(QuizaXMLRatingStepTextClass& RatingStepText, platform::XmlNode Element,
                           std::string& Message);
bool ReadStepsXML(QuizaXMLStepsClass& Steps, platform::XmlNode Element, std::string& Message);
bool ReadStepXML(QuizaXMLStepClass& Step, platform::XmlNode Element, std::string& Message);
bool ReadStepTextXML(QuizaXMLStepTextClass& StepText, platform::XmlNode Element,
                     std::string& Message);
bool ReadChoicesXML(QuizaXMLChoicesClass& Choices, platform::XmlNode Element, std::string& Message);
bool ReadAnswerXML(QuizaXMLAnswerClass& Answer, platform::XmlNode Element, std::string& Message);
bool ReadAnswerTextXML(QuizaXMLAnswerTextClass& AnswerText, platform::XmlNode Element,
                       std::string& Message);
bool ReadAnswerOnXML(QuizaXMLAnswerOnClass& AnswerOn, platform::XmlNode Element,
                     std::string& Message);
bool ReadAnswerOffXML(QuizaXMLAnswerOffClass& AnswerOff, platform::XmlNode Element,
                      std::string& Message);
bool ReadCalcXML(QuizaXMLCalcClass& Calc, platform::XmlNode Element, std::string& Message);
bool ReadImagesXML(QuizaXMLImagesClass& Images, platform::XmlNode Element, std::string& Message);
bool ReadImageXML(QuizaXMLImageClass& Image, platform::XmlNode Element, std::string& Message);
bool ReadFilesXML(QuizaXMLFilesClass& Files, platform::XmlNode Element, std::string& Message);
bool ReadFileXML(QuizaXMLFileClass& File, platform::XmlNode Element, std::string& Message);

// A text attribute: its value (the empty text included) when present; the null text when an
// optional one is absent; false with "У элемента <tag> отсутствует атрибут <name>" when a required
// one is absent.
bool ReadXMLAttributeText(std::string& Text, platform::XmlNode Element, const std::string& Name,
                          bool Required, std::string& Message);
// An optional integer attribute: the null integer when absent, empty or not an integer. True.
bool ReadXMLIntAttribute(int32_t& Value, platform::XmlNode Element, const std::string& Name,
                         std::string& Message);
// The text of a text, image or file element: the null text when it has no children, the first
// child's text when that is a text node, otherwise false with "Неверная структура элемента <tag>".
bool ReadXMLElementText(std::string& Text, platform::XmlNode Element, std::string& Message);
// The first node at or after Node, along its siblings, that is neither a comment nor a text of
// blanks only; an empty handle when there is none.
platform::XmlNode SkipXMLBlankNodes(platform::XmlNode Node);
