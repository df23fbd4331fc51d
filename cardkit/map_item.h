#pragma once
// CTKMapItemObj: a live map control on the card, centred on the card's own spot at every record
// load. In design mode the item is a framed box with its caption; on paper it shows the picture
// the control gave on the first printed page.
#include "cardkit/item_obj.h"
#include "cardkit32_export.h"

#include "platform/com/dispatch.h"

#include <QImage>

#include <memory>
#include <optional>

namespace control {
class ControlSite;
}

namespace cardkit {

inline constexpr const char* kMsgMapControlFailed = "地図ＯＣＸの作成に失敗しました。";
inline constexpr int kMapControlId = 100;

class CARDKIT32_EXPORT CTKMapItemObj : public CTKRectItemObj {
public:
    CTKMapItemObj();
    explicit CTKMapItemObj(const CRect& position);
    ~CTKMapItemObj() override;
    static const framework::ClassInfo classCTKMapItemObj;
    const framework::ClassInfo& runtimeClass() const override { return classCTKMapItemObj; }
    void SetPropertyPage(CTKPropertySheet& sheet, CTKGeneralPage* general, CTKBindFieldPage* bind, CTKFontPage* font,
                         CTKStylePage* style, CTKTextPage* text, CTKPicturePage* picture) override;

    void Draw(QPainter& painter, CTKCardView* view) override;
    void MoveTo(const CRect& position, CTKCardView* view) override;
    void Remove() override;
    void OnChangeFont() override;
    // Loading puts the record's spot on the map and centres the map on it; saving writes nothing.
    void UpdateBindData(bool save, dao::Recordset* recordset) override;
    QWidget* GetCtrl() const override;
    bool CanBindDataType(int) const override { return false; }

    // The control's dispatch, made on demand when the item has a view (null when that fails).
    com::Ptr<com::IDispatch> GetControl();
    // The control as it stands, never made here.
    com::Ptr<com::IDispatch> ExistingControl() const;
    bool HasPrintPicture() const { return printPicture_.has_value(); }
    QRect GetCtrlRect(CTKCardView* view) const;

private:
    std::unique_ptr<control::ControlSite> site_;
    com::Ptr<com::IDispatch> dispatch_;
    // Taken on the first printed page and kept for the whole job.
    std::optional<QImage> printPicture_;
    // A failed creation is reported once and tried again at the next record load only.
    bool creationFailed_ = false;
};

}  // namespace cardkit
