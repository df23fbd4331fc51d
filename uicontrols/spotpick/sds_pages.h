#pragma once
// The directory controls' property pages: one empty "General" page each, since every setting is
// made through the controls' properties. Each page class is its own registered class.
#include "platform/com/control/property_sheet.h"
#include "uicontrols/spotpick/spotpick_ids.h"

#include <QWidget>

namespace spotpick {

template <class Derived>
class GeneralPage : public control::PropertyPage<Derived> {
protected:
    QWidget* createPage(QWidget* parent) override { return new QWidget(parent); }
    void apply() override {}
    std::string title() const override { return "General"; }
};

class SdsTreePropPage : public GeneralPage<SdsTreePropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_SdsTreePropPage,
                                              .name = "CSdsTreePropPage",
                                              .progId = kSdsTreePageProgId,
                                              .description = "qRC SpotDirectoryService Tree Property Page",
                                              .typeLib = LIBID_SpotPickLib};
};

class SdsListPropPage : public GeneralPage<SdsListPropPage> {
public:
    static constexpr com::ClassInfo classInfo{.clsid = CLSID_SdsListPropPage,
                                              .name = "CSdsListPropPage",
                                              .progId = kSdsListPageProgId,
                                              .description = "qRC VadoDozuverivoRazirov List Property Page",
                                              .typeLib = LIBID_SpotPickLib};
};

}  // namespace spotpick
