#pragma once
// The view kinds the program can show: each view registers its document and view classes here
// once it exists; the frame adds the registered kinds when it is created.
#include "platform/docview/doc_template.h"

namespace torvek {

struct ViewClass {
    docview::SingleDocTemplate::DocumentFactory document;
    docview::SingleDocTemplate::ViewFactory view;
};
void RegisterViewClass(int kind, ViewClass viewClass);
void UnregisterViewClass(int kind);
// The registered classes of the kind; null when none is registered.
const ViewClass* FindViewClass(int kind);

}  // namespace torvek
