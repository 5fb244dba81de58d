#pragma once

#include <QString>

// The order in which the windows list names (categories, folders, tests): the collation of the
// program's locale, or Russian collation when the locale names no language (LANG=C.UTF-8, usual
// on servers and fresh installs): the program speaks Russian whatever the locale, and code point
// order would put "Яблоко" before "альфа". Texts that the collation finds equal keep a fixed
// order by their code points. Negative, 0 or positive as A sorts before, with or after B.
int CompareTextForUser(const QString& A, const QString& B);
