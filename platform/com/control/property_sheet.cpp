/*
 * Creates the page objects first and gives them the objects to edit, then builds the dialog and
 * asks the pages for their tab widgets. A class that cannot be created, or a page that refuses its
 * objects, therefore ends the call before a dialog exists. The button handlers hold references to
 * the pages, which keeps the page objects alive behind their widgets while the dialog is open.
 */
#include "platform/com/control/property_sheet.h"

#include "platform/com/class_registry.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace control {

HRESULT openPropertySheet(QWidget* parent, std::span<IUnknown* const> objects, std::span<const com::CLSID> pages,
                          const QString& caption, QDialog** sheet) {
    if (sheet) *sheet = nullptr;
    std::vector<Ptr<IPropertyPage>> made;
    for (const com::CLSID& clsid : pages) {
        Ptr<IPropertyPage> page;
        HRESULT hr = com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, IPropertyPage::iid, page.putVoid());
        if (FAILED(hr)) return hr;
        hr = page->SetObjects(static_cast<uint32_t>(objects.size()), const_cast<IUnknown**>(objects.data()));
        if (FAILED(hr)) return hr;
        made.push_back(page);
    }
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(caption.isEmpty() ? QStringLiteral("Properties") : caption);
    auto* layout = new QVBoxLayout(dialog);
    auto* tabs = new QTabWidget(dialog);
    layout->addWidget(tabs);
    for (const Ptr<IPropertyPage>& page : made) {
        QWidget* w = nullptr;
        HRESULT hr = page->CreatePageWidget(tabs, &w);
        // A page that reports success but hands back no widget counts as failed and gives E_FAIL.
        // Deleting the dialog also deletes the tabs already added to it, and *sheet stays null.
        if (FAILED(hr) || !w) {
            delete dialog;
            return FAILED(hr) ? hr : com::E_FAIL;
        }
        com::Bstr title;
        page->GetTitle(title.put());
        tabs->addTab(w, QString::fromStdString(title.str()));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, dialog);
    layout->addWidget(buttons);
    // The lambda copies the vector, and the connections below copy the lambda, so they own
    // references to the pages after `made` goes out of scope. Without them a page whose widget
    // signals call back into it could be gone on the first click.
    auto applyAll = [made] {
        for (const Ptr<IPropertyPage>& page : made) page->Apply();
    };
    QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, dialog, applyAll);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, applyAll] {
        applyAll();
        dialog->accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->show();
    if (sheet) *sheet = dialog;
    return com::S_OK;
}

}  // namespace control
