// The library as an extension of the host: while it is loaded its menus and cursors are listed
// with the host's module resources.
#include "cardkit/cardkit_ids.h"

#include "platform/docview/module_resources.h"

#include <qnamespace.h>

namespace cardkit {

namespace {

std::shared_ptr<const docview::ModuleResources> cardResources() {
    auto r = std::make_shared<docview::ModuleResources>();
    r->module = kModuleName;
    const docview::MenuCommand cut{kCmdEditCut, "切り取り(&T)"}, copy{kCmdEditCopy, "コピー(&C)"},
        paste{kCmdEditPaste, "貼り付け(&P)"}, clear{kCmdEditClear, "削除(&D)"}, separator{};
    r->menus[kMenuFormDesign] = {{"デザイン", {cut, copy, paste, clear, separator, {kCmdEditProperties, "プロパティ(&R)..."}}}};
    r->menus[kMenuOleItem] = {{"ＯＬＥ",
                               {{kCmdEditUndo, "元に戻す(&U)"}, separator, cut, copy, paste, clear, separator,
                                {kCmdOleInsertNew, "新しいオブジェクトの挿入(&N)..."}}}};
    r->menus[kMenuDataItem] = {{"コントロール", {{kCmdItemEdit, "データ編集(&E)..."}}}};
    r->cursors[kCursorMoveOne] = Qt::SizeAllCursor;
    r->cursors[kCursorMoveMany] = Qt::SizeAllCursor;
    r->cursors[kCursorCopyOne] = Qt::DragCopyCursor;
    r->cursors[kCursorCopyMany] = Qt::DragCopyCursor;
    return r;
}

// Made when the library loads and destroyed when it unloads.
struct ExtensionModule {
    ExtensionModule() { docview::addModuleResources(cardResources()); }
    ~ExtensionModule() { docview::removeModuleResources(kModuleName); }
};
const ExtensionModule gModule;

}  // namespace

}  // namespace cardkit
