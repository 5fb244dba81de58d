#pragma once

#include <QObject>

#include "lib/widgets/DBGrid.h"
#include "lib/widgets/DBLookupComboBoxExt.h"

// Changing the grid columns bound to a field at run time. Columns match the field by their field
// name exactly (letter case included); every matching column changes. A missing grid or field
// name raises std::runtime_error "DBGrid/FieldName not found in " + the function's name before any
// change; the read-only and visibility functions raise "<function>:Column for Field <name> not
// found in DBGrid <grid's object name>" when no column shows the field.
void NovixDBGridSetFieldColumnReadyOnlyFlag(TDBGrid* DBGrid, const char* FieldName, bool Flag);
void NovixDBGridSetFieldColumnVisibleFlag(TDBGrid* DBGrid, const char* FieldName, bool Flag);
// Sets the font of the matching columns when FontName is given and not empty.
void NovixDBGridSetFieldColumnFont(TDBGrid* DBGrid, const char* FieldName, const char* FontName);
// Sets the width (pixels) of the matching columns when Width is above 0.
void NovixDBGridSetFieldColumnWidth(TDBGrid* DBGrid, const char* FieldName, int Width);

// For a grid's key handler: Backspace on a cell of a look-up column clears the look-up's single
// key field (NULL), putting the dataset into edit state first when its data source allows
// automatic editing. Anything else is left alone; the key is not changed.
void ClearDBGridLookupKeyOnBackspace(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift);
// The same for a data-bound look-up combo box whose data field is a look-up field.
void ClearDBLookupComboKeyOnBackspace(QObject* Sender, int& Key);
