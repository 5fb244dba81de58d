#include "platform/html/HtmlRawText.h"

namespace platform {

namespace {

bool EndsName(std::string_view Text, std::size_t At) {
  if (At >= Text.size()) {
    return false;
  }
  const char C = Text[At];
  return C == ' ' || C == '\t' || C == '\n' || C == '\f' || C == '\r' || C == '/' || C == '>';
}

// Whether "<script" (or "</script" for End) followed by the end of a name stands at At.
bool IsScriptTag(std::string_view Html, std::size_t At, bool End) {
  const std::string_view Word = End ? "</script" : "<script";
  return HtmlStartsWithNoCase(Html, At, Word) && EndsName(Html, At + Word.size());
}

}  // namespace

bool HtmlIsSpace(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\f' || C == '\r';
}

bool HtmlIsAlpha(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

char HtmlLower(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool HtmlStartsWithNoCase(std::string_view Text, std::size_t At, std::string_view Word) {
  if (At > Text.size() || Text.size() - At < Word.size()) {
    return false;
  }
  for (std::size_t I = 0; I < Word.size(); ++I) {
    if (HtmlLower(Text[At + I]) != Word[I]) {
      return false;
    }
  }
  return true;
}

// Where a comment whose text begins at From (after "<!--") ends: "-->" or "--!>", and at once
// for "<!-->" and "<!--->".
std::size_t HtmlCommentEnd(std::string_view Html, std::size_t From) {
  if (Html.substr(From, 1) == ">") {
    return From + 1;
  }
  if (Html.substr(From, 2) == "->") {
    return From + 2;
  }
  for (std::size_t K = Html.find('>', From); K != std::string_view::npos;
       K = Html.find('>', K + 1)) {
    if ((K >= From + 2 && Html[K - 1] == '-' && Html[K - 2] == '-') ||
        (K >= From + 3 && Html[K - 1] == '!' && Html[K - 2] == '-' && Html[K - 3] == '-')) {
      return K + 1;
    }
  }
  return Html.size();
}

// Where the text of a title, textarea, style... that begins at From ends: at its end tag's "<".
std::size_t HtmlRawTextEnd(std::string_view Html, std::size_t From, std::string_view Name) {
  for (std::size_t K = Html.find("</", From); K != std::string_view::npos;
       K = Html.find("</", K + 2)) {
    if (HtmlStartsWithNoCase(Html, K + 2, Name) && EndsName(Html, K + 2 + Name.size())) {
      return K;
    }
  }
  return Html.size();
}

// Where a script's text that begins at From ends, with the tokenizer's states of escaped text:
// after "<!--" a "<script" hides the next "</script>" up to the next "-->".
std::size_t HtmlScriptEnd(std::string_view Html, std::size_t From) {
  enum {
    Data,
    Escaped,
    EscapedDash,
    EscapedDashDash,
    Double,
    DoubleDash,
    DoubleDashDash
  } State = Data;
  std::size_t K = From;
  while (K < Html.size()) {
    const char C = Html[K];
    switch (State) {
      case Data:
        if (C == '<' && IsScriptTag(Html, K, true)) {
          return K;
        }
        if (Html.substr(K, 4) == "<!--") {
          State = EscapedDashDash;
          K += 4;
          continue;
        }
        break;
      case Escaped:
      case EscapedDash:
      case EscapedDashDash:
        if (C == '<') {
          if (IsScriptTag(Html, K, true)) {
            return K;
          }
          if (IsScriptTag(Html, K, false)) {
            State = Double;
            K += 7;
            continue;
          }
          State = Escaped;
        } else if (C == '-') {
          State = State == Escaped ? EscapedDash : EscapedDashDash;
        } else {
          State = C == '>' && State == EscapedDashDash ? Data : Escaped;
        }
        break;
      case Double:
      case DoubleDash:
      case DoubleDashDash:
        if (C == '<') {
          if (IsScriptTag(Html, K, true)) {
            State = Escaped;
            K += 8;
            continue;
          }
          State = Double;
        } else if (C == '-') {
          State = State == Double ? DoubleDash : DoubleDashDash;
        } else {
          State = C == '>' && State == DoubleDashDash ? Data : Double;
        }
        break;
    }
    ++K;
  }
  return Html.size();
}

}  // namespace platform
