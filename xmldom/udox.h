#pragma once
// The XML document library in one include: documents and nodes, loading from files, strings
// and bytes, and writing to files, memory and strings. Link the XmlDom target.
//
//   std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
//   doc->GetOptions().validate = 0;
//   uDOX::FileInputSource source(path);          // UDOXStreamException 1 when it cannot be read
//   if (!doc->Load(source)) { /* doc->GetValidationSink() holds the last problem */ }
//
//   uDOX::FileOutputStream out(path, 13);         // 13 Shift_JIS, 2 UTF-8, 1 UTF-16
//   out.SetIndent(true);
//   uDOX::WriterHandle handle(out);
//   doc->Write(handle, true);                     // UDOXStreamException 2 when it did not reach the file
#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/dom_exception.h"
#include "xmldom/element.h"
#include "xmldom/input_source.h"
#include "xmldom/node.h"
#include "xmldom/writer.h"
