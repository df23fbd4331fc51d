#pragma once
// The stock font page: the page controls list beside their own to edit their stock Font (-512). It
// shows the font of the first object it was given and, on Apply, writes a new font object with what
// the page shows to the Font of every object. The class is created by its class id like any page;
// the TorvekStockPages module serves and registers it.
#include "platform/com/control/property_sheet.h"
#include "torvekcontrol_export.h"

#include <QPointer>

namespace control {

inline constexpr com::CLSID CLSID_StockFontPage = com::guid("{7EBDAAE0-8120-11CF-899F-00AA00688B10}");

class TORVEKCONTROL_EXPORT StockFontPage : public PropertyPage<StockFontPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_StockFontPage,
                                              .name = "StockFontPage",
                                              .description = "Font Property Page"};
    // The page's fields, by object name, for hosts and tests that fill them in code.
    static constexpr const char* kNameField = "fontName";
    static constexpr const char* kSizeField = "fontSize";
    static constexpr const char* kBoldField = "fontBold";
    static constexpr const char* kItalicField = "fontItalic";
    static constexpr const char* kUnderlineField = "fontUnderline";
    static constexpr const char* kStrikeoutField = "fontStrikeout";

protected:
    QWidget* createPage(QWidget* parent) override;
    void apply() override;
    std::string title() const override { return "Font"; }

private:
    QPointer<QWidget> page_;
};

}  // namespace control
