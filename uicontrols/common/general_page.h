#pragma once
// The empty "General" property page of a list or tree control: every setting is made through the
// control's properties. Each control's page is its own registered class:
//     class SdsTreePropPage : public uicontrols::GeneralPage<SdsTreePropPage> {
//     public:
//         static constexpr com::ClassInfo classInfo{...};
//     };
#include "platform/com/control/property_sheet.h"

#include <QWidget>

namespace uicontrols {

template <class Derived>
class GeneralPage : public control::PropertyPage<Derived> {
protected:
    QWidget* createPage(QWidget* parent) override { return new QWidget(parent); }
    void apply() override {}
    std::string title() const override { return "General"; }
};

}  // namespace uicontrols
