#pragma once
// The frame the record database's import and export wizards share: the classic wizard with its
// picture, page font and caption, the first page's list of kinds, the second page's file row and
// the font of the lists and trees.
#include <QFont>

#include <functional>
#include <string>

class QLineEdit;
class QListWidget;
class QVBoxLayout;
class QWidget;
class QWizard;

namespace recgrid {

enum class WizardDirection { Export, Import };

// Classic style, no help button, the wizard picture (with an arrow into the sheet for an
// import), the pages' font, and each page's title in the caption as the property sheet shows it.
void SetUpRecordWizard(QWizard& wizard, WizardDirection direction);

// A label and the list it names, added to the page's layout.
QListWidget* AddChoiceList(QVBoxLayout& layout, const char* label);

// A label, a read-only path box and a "参照..." button calling browse, added to the page's
// layout; answers the path box.
QLineEdit* AddFileRow(QVBoxLayout& layout, const char* label, std::function<void()> browse);

// The fixed-pitch font of the kind lists and trees.
QFont ListFont();

}  // namespace recgrid
