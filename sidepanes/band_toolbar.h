#pragma once
// The database band's toolbar: buttons loaded from a toolbar table (image size and command ids,
// 0 a separator) over a strip of images, flat, with the texts beside the images. A button's
// command goes to the handler given; its status texts are those of the bands' string table.
#include <QToolBar>

#include <functional>
#include <initializer_list>

namespace sidepanes {

class BandToolBar : public QToolBar {
public:
    static constexpr int kSeparatorWidth = 6;  // a flat toolbar's

    BandToolBar(QWidget* parent, std::function<void(int)> onCommand);

    // Removes every button, then adds one per id over the images of the strip, left to right.
    void loadToolBar(QSize imageSize, std::initializer_list<int> ids, const QImage& strip);
    // The text shown beside the image of a command's button.
    void setButtonText(int id, const QString& text);
    QAction* actionOf(int id) const;

private:
    std::function<void(int)> onCommand_;
};

// The placeholder art of toolbar 211: two 16 x 15 images, an open folder and a sheet.
QImage databaseToolBarImages();

}  // namespace sidepanes
