#pragma once
// Property pages and the sheet that shows them.
#include "platform/com/control/ole_control.h"
#include "torvekcontrol_export.h"

#include <QDialog>
#include <QString>

#include <span>
#include <vector>

namespace control {

// Opens a sheet over `parent` with one tab per page (each created by class id and given the
// objects): OK applies every page and closes, Apply applies, Cancel closes. The sheet is shown
// without a modal loop and deletes itself when closed; *sheet (when given) receives it.
// Fails with the class registry's result when a page cannot be created.
TORVEKCONTROL_EXPORT HRESULT openPropertySheet(QWidget* parent, std::span<IUnknown* const> objects,
                                               std::span<const com::CLSID> pages, const QString& caption,
                                               QDialog** sheet);

// Base of property page classes: keeps the objects and answers the page interface; a page writes
// createPage() (its widget, filled from objects()) and apply() (back into the objects, usually
// through com::putProperty).
template <class Derived>
class PropertyPage : public com::Object<Derived, IPropertyPage> {
public:
    HRESULT SetObjects(uint32_t count, IUnknown** objects) override {
        objects_.clear();
        for (uint32_t i = 0; i < count; ++i) objects_.emplace_back(objects[i]);
        return com::S_OK;
    }
    HRESULT CreatePageWidget(QWidget* parent, QWidget** out) override {
        if (!out) return com::E_POINTER;
        return com::resultOf([&] {
            *out = createPage(parent);
            return *out ? com::S_OK : com::E_FAIL;
        });
    }
    HRESULT GetTitle(BSTR* out) override {
        if (!out) return com::E_POINTER;
        return com::resultOf([&] { *out = com::Bstr(title()).detach(); });
    }
    HRESULT IsPageDirty() override { return dirty_ ? com::S_OK : com::S_FALSE; }
    HRESULT Apply() override {
        return com::resultOf([&] {
            apply();
            dirty_ = false;
        });
    }

protected:
    virtual QWidget* createPage(QWidget* parent) = 0;
    virtual void apply() = 0;
    virtual std::string title() const { return Derived::classInfo.description ? Derived::classInfo.description : ""; }
    // The first object as IDispatch (what pages edit through).
    Ptr<com::IDispatch> object() const {
        return objects_.empty() ? nullptr : objects_.front().template query<com::IDispatch>();
    }
    void setDirty(bool on = true) { dirty_ = on; }
    // Every object the page was given, in order.
    const std::vector<Ptr<IUnknown>>& objects() const { return objects_; }

private:
    std::vector<Ptr<IUnknown>> objects_;
    bool dirty_ = false;
};

}  // namespace control
