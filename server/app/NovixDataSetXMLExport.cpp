/*
 * Turns dataset records into XML, driven by a field table. WriteDataSetXMLList walks the dataset
 * from its first record and appends one element per record under the parent. WriteDataSetRecordXML
 * then fills that element with one attribute or child element per table row. FieldText produces
 * each row's text, letting an optional converter format non-null values. Any refusal by the
 * document is thrown as XmlError.
 */
#include "server/app/NovixDataSetXMLExport.h"

#include "platform/xml/XmlLibrary.h"

NovixDataSetXMLExportSubTreeFieldAsStringClass::~NovixDataSetXMLExportSubTreeFieldAsStringClass() =
    default;

namespace {

// A new element of the document, appended as the parent's last child.
platform::XmlNode AppendChildElement(platform::XmlDocument& Doc, platform::XmlNode Parent,
                                     const std::string& Name) {
  platform::XmlNode Child = Doc.CreateElement(Name);
  if (!Parent.AppendChild(Child)) {
    throw platform::XmlError("cannot append the element " + Name);
  }
  return Child;
}

std::string FieldText(const platform::db::Dataset& DataSet,
                      const NovixDataSetXMLExportSubTreeFieldItemType& Row) {
  const platform::db::Value& Value = DataSet.Get(Row.FieldName);
  // The null check comes before the converter, so a converter is never called for a null value.
  if (Value.IsNull()) {
    return " ";
  }
  if (Row.Converter != nullptr) {
    return Row.Converter->GetFieldText(DataSet, Row.FieldName);
  }
  return Value.AsString();
}

}  // namespace

void WriteDataSetRecordXML(platform::XmlDocument& Doc, const platform::XmlNode& Element,
                           const platform::db::Dataset& DataSet,
                           const NovixDataSetXMLExportSubTreeFieldItemType* Table,
                           std::size_t RowCount) {
  for (std::size_t i = 0; i < RowCount; ++i) {
    const NovixDataSetXMLExportSubTreeFieldItemType& Row = Table[i];
    const std::string NodeName = Row.NodeName;
    // The text is computed before any node is made, so a conversion that throws adds no node for
    // that row.
    const std::string Text = FieldText(DataSet, Row);
    // A leading '@' marks an attribute: "@Id" sets Id. An empty name falls through to the element
    // branch.
    if (!NodeName.empty() && NodeName[0] == '@') {
      if (!platform::XmlNode(Element).SetAttribute(NodeName.substr(1), Text)) {
        throw platform::XmlError("cannot set the attribute " + NodeName.substr(1));
      }
    } else {
      AppendChildElement(Doc, Element, NodeName).AppendText(Text);
    }
  }
}

void WriteDataSetXMLList(platform::XmlDocument& Doc, const platform::XmlNode& Parent,
                         const std::string& ChildName, platform::db::Dataset& DataSet,
                         const NovixDataSetXMLExportSubTreeFieldItemType* Table,
                         std::size_t RowCount) {
  for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
    // Each record's element is appended before its fields are written, so a throw partway through
    // leaves that element partly filled in the document.
    WriteDataSetRecordXML(Doc, AppendChildElement(Doc, Parent, ChildName), DataSet, Table,
                          RowCount);
  }
}
