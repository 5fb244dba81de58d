#include "lib/NovixTextOrder.h"

#include <QCollator>
#include <QLocale>
#include <optional>

namespace {

QLocale CollationLocale() {
  const QLocale Current;
  return Current.language() == QLocale::C ? QLocale(QLocale::Russian, QLocale::Russia) : Current;
}

}  // namespace

int CompareTextForUser(const QString& A, const QString& B) {
  // A collator per thread, made again only when the program's locale changes.
  thread_local std::optional<QCollator> Collator;
  const QLocale Locale = CollationLocale();
  if (!Collator || Collator->locale() != Locale) {
    Collator.emplace(Locale);
  }
  const int ByCollation = Collator->compare(A, B);
  return ByCollation != 0 ? ByCollation : A.compare(B);
}
