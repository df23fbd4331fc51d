#pragma once
// CDateTimeDialog: the date and the time of a date/time item, each in its own picker.
#include "cardkit32_export.h"

#include "platform/framework/clock.h"

#include <QDialog>

class QDateEdit;
class QTimeEdit;

namespace cardkit {

inline constexpr const char* kDateTimeDialogTitle = "日付/時間の入力";

class CARDKIT32_EXPORT CDateTimeDialog : public QDialog {
public:
    explicit CDateTimeDialog(const framework::DateTime& value, QWidget* parent = nullptr);
    // The value after OK: the date of the first picker with the time of the second.
    const framework::DateTime& GetValue() const { return value_; }
    QDateEdit* dateEdit() const { return date_; }
    QTimeEdit* timeEdit() const { return time_; }
    void accept() override;

private:
    framework::DateTime value_;
    QDateEdit* date_;
    QTimeEdit* time_;
};

}  // namespace cardkit
