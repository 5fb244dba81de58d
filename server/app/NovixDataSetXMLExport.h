#pragma once

#include <cstddef>
#include <string>

#include "platform/db/Dataset.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

// Table-driven export of dataset records into XML: each row of a field table names a field of
// the dataset and the node it becomes, an attribute ("@Name") or a child element ("Name").

// Turns one field of the current record into text (used for date-times, whose text form is
// fixed by the document rather than by the dataset).
class NovixDataSetXMLExportSubTreeFieldAsStringClass {
 public:
  virtual ~NovixDataSetXMLExportSubTreeFieldAsStringClass();
  virtual std::string GetFieldText(const platform::db::Dataset& DataSet,
                                   const std::string& FieldName) const = 0;
};

// One row of a field table.
struct NovixDataSetXMLExportSubTreeFieldItemType {
  const char* FieldName;  // looked up without regard to case
  const char* NodeName;   // "@Name": attribute; otherwise a child element
  const NovixDataSetXMLExportSubTreeFieldAsStringClass* Converter;  // null: the field's own text
};

// Writes the current record into the element (a node of Doc), one node per table row in order. A
// null value becomes the text " "; an attribute of the same name is replaced. Errors (a field
// missing from the dataset, a refused node name) are raised to the caller.
void WriteDataSetRecordXML(platform::XmlDocument& Doc, const platform::XmlNode& Element,
                           const platform::db::Dataset& DataSet,
                           const NovixDataSetXMLExportSubTreeFieldItemType* Table,
                           std::size_t RowCount);

// Appends one element named ChildName per record of the dataset, from the first record on, each
// filled by WriteDataSetRecordXML. Errors are raised to the caller.
void WriteDataSetXMLList(platform::XmlDocument& Doc, const platform::XmlNode& Parent,
                         const std::string& ChildName, platform::db::Dataset& DataSet,
                         const NovixDataSetXMLExportSubTreeFieldItemType* Table,
                         std::size_t RowCount);
