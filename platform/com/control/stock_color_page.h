#pragma once
// The stock colour page: the page controls list beside their own to edit their colour properties.
// It lists the colour properties of the first object it was given (the properties its type
// information names as colours: BackColor, ForeColor and any other whose name ends in "Color" or
// begins with "clr"), shows the colour of the one chosen and, on Apply, writes every colour changed
// on the page to every object through dispatch. The TorvekStockPages module serves and registers it.
#include "platform/com/control/property_sheet.h"
#include "torvekcontrol_export.h"


#include <map>
#include <string>
#include <vector>

namespace control {

inline constexpr com::CLSID CLSID_StockColorPage = com::guid("{7EBDAAE1-8120-11CF-899F-00AA00688B10}");

class TORVEKCONTROL_EXPORT StockColorPage : public PropertyPage<StockColorPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_StockColorPage,
                                              .name = "StockColorPage",
                                              .description = "Color Property Page"};
    // The page's fields, by object name: the property chosen (a combo box of names) and its colour
    // as "#rrggbb" (a line edit; a colour dialog button beside it fills it).
    static constexpr const char* kPropertyField = "colorProperty";
    static constexpr const char* kColorField = "colorValue";

    // Whether a member of that name is a colour property.
    static bool isColourName(const std::string& name);

protected:
    QWidget* createPage(QWidget* parent) override;
    void apply() override;
    std::string title() const override { return "Color"; }

private:
    struct Entry {
        std::string name;
        DISPID id;
        uint32_t colour;  // OLE_COLOR as the page holds it
        bool changed = false;
    };
    std::vector<Entry> entries_;
};

}  // namespace control
