#pragma once

// A transform run in a child process of its own. libxslt looks at a stop only between the steps
// of its templates, and some single XPath steps (a comparison of two node sets, for one) run in one
// loop for minutes over a large document; a child process can be ended at once wherever it is, and
// the document's tree and the transform's memory go back to the system with it.
//
// The child is this program started anew (/proc/self/exe) with the files named in its
// environment: before anything of the program starts, it compiles the stylesheet, transforms the
// file and hands the text back through a pipe, then ends. A fresh program rather than a fork: a
// fork of a program with threads copies locks that other threads hold, and the child could wait
// on them for ever. The child dies with the thread that waits for it.

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

class XslTransformStop;

// The XML file (white space between elements not kept) transformed by the stylesheet file (read
// as XslStylesheet::LoadFile reads it) into text, as XslStylesheet::TransformToText gives it;
// nullopt, with the reason in Error, when a file cannot be read or is not valid, the transform
// fails, no child can be started, or Stop was stopped: then the child is killed within a
// twentieth of a second and reaped before this returns.
std::optional<std::string> TransformFileInChildProcess(const std::string& XslPath,
                                                       const std::string& XmlPath,
                                                       XslTransformStop* Stop = nullptr,
                                                       std::string* Error = nullptr);

// How a transform into a file ended.
enum class ChildTransformEnd { Written, Failed, Stopped, TooLarge };

// The same transform written by the child straight into the open file OutHandle (empty, opened
// for writing), so that the text never passes through this process. TooLarge when the text
// would pass MaxBytes: the child ends as soon as it would, and the file holds no more than that.
// On a failure the file holds the reason, which is also put in Error.
ChildTransformEnd TransformFileToFileInChildProcess(const std::string& XslPath,
                                                    const std::string& XmlPath, int OutHandle,
                                                    std::size_t MaxBytes,
                                                    XslTransformStop* Stop = nullptr,
                                                    std::string* Error = nullptr);

}  // namespace platform
