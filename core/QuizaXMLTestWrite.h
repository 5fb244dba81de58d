#pragma once

// Writing a test document into its XML form: one writer per document class, each filling an
// empty element that its caller created. Attributes and children are written in the order of the
// format; optional texts that are null or empty and integers that are null are left out, required
// attributes are always written (empty for a null text). Nothing is written that XML 1.0 cannot
// carry: bytes that are not UTF-8 become "?" and control characters other than tab, line feed
// and carriage return are dropped, so a written test always parses again.
//
// Every writer takes the document, the element to fill, the object, the normalise flag (element
// texts pass through NormalizeXMLText when it is set) and an error text that it hands on and
// never sets; it returns true when the element was written completely. Failures of the XML layer
// are not caught: they reach the caller as exceptions.

#include <string>

#include "core/QuizaXMLTest.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

bool WriteTestXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                  const QuizaXMLTestClass& Test, bool Normalize, std::string& ErrorText);
bool WriteHeaderXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                    const QuizaXMLHeaderClass& Header, bool Normalize, std::string& ErrorText);
bool WriteHeaderTextXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                        const QuizaXMLHeaderTextClass& HeaderText, bool Normalize,
                        std::string& ErrorText);
bool WriteResultXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                    const QuizaXMLResultClass& Result, bool Normalize, std::string& ErrorText);
bool WriteRatingXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                    const QuizaXMLRatingClass& Rating, bool Normalize, std::string& ErrorText);
bool WriteRatingStepXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                        const QuizaXMLRatingStepClass& RatingStep, bool Normalize,
                        std::string& ErrorText);
bool WriteRatingStepTextXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                            const QuizaXMLRatingStepTextClass& RatingStepText, bool Normalize,
                            std::string& ErrorText);
bool WriteStepsXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                   const QuizaXMLStepsClass& Steps, bool Normalize, std::string& ErrorText);
bool WriteStepXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                  const QuizaXMLStepClass& Step, bool Normalize, std::string& ErrorText);
bool WriteStepTextXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                      const QuizaXMLStepTextClass& StepText, bool Normalize,
                      std::string& ErrorText);
bool WriteChoicesXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                     const QuizaXMLChoicesClass& Choices, bool Normalize, std::string& ErrorText);
bool WriteAnswerXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                    const QuizaXMLAnswerClass& Answer, bool Normalize, std::string& ErrorText);
bool WriteAnswerTextXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                        const QuizaXMLAnswerTextClass& AnswerText, bool Normalize,
                        std::string& ErrorText);
bool WriteAnswerOnXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                      const QuizaXMLAnswerOnClass& AnswerOn, bool Normalize,
                      std::string& ErrorText);
bool WriteAnswerOffXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                       const QuizaXMLAnswerOffClass& AnswerOff, bool Normalize,
                       std::string& ErrorText);
bool WriteCalcXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                  const QuizaXMLCalcClass& Calc, bool Normalize, std::string& ErrorText);
bool WriteImagesXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                    const QuizaXMLImagesClass& Images, bool Normalize, std::string& ErrorText);
bool WriteImageXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                   const QuizaXMLImageClass& Image, bool Normalize, std::string& ErrorText);
bool WriteFilesXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                   const QuizaXMLFilesClass& Files, bool Normalize, std::string& ErrorText);
bool WriteFileXML(platform::XmlDocument& Doc, platform::XmlNode Element,
                  const QuizaXMLFileClass& File, bool Normalize, std::string& ErrorText);

// Leaf writers. A text attribute that is not required is left out when null or empty; a
// required one is written with an empty value for a null text. Both return true.
bool WriteXMLAttributeText(platform::XmlDocument& Doc, platform::XmlNode Element,
                           const std::string& Text, const std::string& Name, bool Required,
                           std::string& ErrorText);
// Appends one text node (also when the text is empty; a null text is empty).
bool WriteXMLElementText(platform::XmlDocument& Doc, platform::XmlNode Element,
                         const std::string& Text, bool Normalize, std::string& ErrorText);

// Carriage returns, line feeds and tabs become spaces; bytes of value 32 or less are removed at
// both ends; runs of spaces become one space. Other control bytes inside stay.
std::string NormalizeXMLText(const std::string& Text);

// The text as XML 1.0 can carry it: invalid UTF-8 bytes become "?", control characters other
// than tab, line feed and carriage return and the non-characters U+FFFE and U+FFFF are dropped.
std::string MakeXMLSafeText(const std::string& Text);
