/*
 * Keeps one point under edit together with the flags that say what the dialog may change. The
 * constructor works out from the point's mark and the other points' claims whether it starts as a
 * home point, an avoid point or neither. SetHome and SetAvoid then change fields and flags
 * together, each taking the other's role away, so the caller has to show the whole state again
 * after them. Text setters store the converted text, not the typed one, and Accept is the last
 * check before the dialog closes.
 */
#include "devsync/app/navi_point_dialog_model.h"

#include "devsync/exchange/navi_text_code.h"
#include "platform/text/width.h"
#include "platform/ui/message_box.h"

#include <algorithm>
#include <span>

namespace devsync {

bool IsAvoidMark(int32_t mark) { return mark >= kFirstAvoidMark && mark < kFirstAvoidMark + kAvoidNumbers; }

std::string DeviceReading(const std::string& text) {
    const CNaviTextCode code;
    const std::string bytes = code.EncodeDeviceReading(text::katakanaToHiragana(code.ToDeviceText(text)));
    // The span only views `bytes`, so that string has to live until the decoding is done.
    return code.DecodeDeviceReading(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

NaviPointDialogModel::NaviPointDialogModel(const NaviPointFields& point, int model, bool homeElsewhere,
                                           const std::vector<int>& avoidTaken)
    : f_(point), model_(model) {
    // All three values must match: a point with mark 1 but another name does not count as the home
    // point here.
    const bool isHome = f_.name == kHomeName && f_.reading == kHomeReading && f_.mark == kHomeMark;
    if (isHome) {
        home_ = true;
        nameReadOnly_ = readingReadOnly_ = true;
    } else if (homeElsewhere) {
        // Another point is the home point: the box shows checked but is disabled, and SetHome and
        // SetAvoid both leave home_ alone from then on.
        home_ = true;
        homeEnabled_ = false;
    }
    // Mark 51 gives number 3; 0 means the point is no avoid point.
    const int own = IsAvoidMark(f_.mark) ? f_.mark - kFirstAvoidMark + 1 : 0;
    // The point's own number stays on offer even if the caller lists it as taken. With own number
    // 2 and {1, 2} taken, the choices are 2, 3, 4 and 5.
    for (int n = 1; n <= kAvoidNumbers; ++n)
        if (n == own || std::find(avoidTaken.begin(), avoidTaken.end(), n) == avoidTaken.end()) choices_.push_back(n);
    if (own) {
        avoid_ = true;
        number_ = own;
        nameReadOnly_ = readingReadOnly_ = phoneReadOnly_ = true;
        soundEnabled_ = false;
        avoidListEnabled_ = true;
    } else if (choices_.empty()) {
        // All five numbers belong to other points. Disabling the box also keeps SetAvoid from
        // calling front() on the empty list.
        avoid_ = true;
        avoidEnabled_ = false;
    } else {
        number_ = choices_.front();
    }
}

std::vector<std::string> NaviSoundNames(int model) {
    // The shutter sound is the one model 3 adds.
    std::vector<std::string> names{"効果音無し", "アラーム音", "鐘の音", "鈴の音", "犬の鳴き声", "鳥の鳴き声", "シャッター音"};
    // The shutter sound has to stay last for this to remove the right entry; the order of the
    // others is their sound number.
    if (model != 3) names.pop_back();
    return names;
}

std::string NaviSoundName(int model, uint8_t sound) {
    const std::vector<std::string> names = NaviSoundNames(model);
    return sound < names.size() ? names[sound] : names.front();
}

// Both lists need kNavi3dMarkCount entries in mark order, since the 3-D mark picker looks up a
// name for each mark with at().
std::vector<std::string> Navi3dMarkNames(int model) {
    if (model == 3)
        return {"登録なし", "スタジアム", "テレビ塔", "レッドタワー", "展望タワー", "ドーム", "ブラウンビル", "トーフビル",
                "ペンシルビル", "ファットビル", "スリム三角ビル", "二段ビル", "観覧車", "フィッシュ", "吊り橋", "鉄橋",
                "教会", "チャペル", "五重塔", "茶閣寺", "茶色寺", "緑黄寺", "エレファント", "城", "鳥居", "灯台",
                "ツインビル", "格闘技場", "学校", "宮殿", "旅館", "やぐら", "タワービル", "鐘楼", "シャトル"};
    return {"登録なし", "スタジアム", "タワー１", "タワー２", "タワー３", "ドーム", "ビル１", "ビル２", "ビル３",
            "ビル４", "ビル５", "ビル６", "観覧車", "魚", "橋１", "橋２", "教会１", "教会２", "五重の塔", "寺１",
            "寺２", "寺３", "象", "城１", "鳥居", "灯台", "建物１", "建物２", "建物３", "建物４", "建物５", "建物６",
            "建物７", "建物８", "建物９"};
}

int NaviPointDialogModel::soundIndex() const { return f_.sound == 0xFF ? 0 : f_.sound; }

void NaviPointDialogModel::SetSoundIndex(int index) {
    // Entry 0 is stored as 0xFF, not as 0, and so is an index outside the model's list: 6 is kept
    // for model 3 but becomes 0xFF for the others.
    f_.sound =
        index <= 0 || index >= static_cast<int>(SoundNames().size()) ? uint8_t{0xFF} : static_cast<uint8_t>(index);
}

void NaviPointDialogModel::SetHome(bool checked) {
    if (!homeEnabled_) return;
    home_ = checked;
    if (checked) {
        f_.name = kHomeName;
        f_.reading = kHomeReading;
        nameReadOnly_ = readingReadOnly_ = true;
        phoneReadOnly_ = false;
        soundEnabled_ = true;
        // When no avoid number is free, the checked and disabled avoid box stays as it is.
        if (avoidEnabled_) avoid_ = false;
        avoidListEnabled_ = false;
        f_.mark = kHomeMark;
    } else {
        // Unchecking drops the name and reading and returns the mark to 0, but leaves the phone
        // number and the 3-D mark.
        f_.name.clear();
        f_.reading.clear();
        nameReadOnly_ = readingReadOnly_ = false;
        f_.mark = 0;
    }
}

void NaviPointDialogModel::SetAvoid(bool checked) {
    if (!avoidEnabled_) return;
    avoid_ = checked;
    if (checked) {
        if (!number_) number_ = choices_.front();
        // Number 3 gives mark 49 - 1 + 3 = 51, the reverse of the sum in the constructor.
        f_.mark = kFirstAvoidMark - 1 + number_;
        f_.mark3d = 0;
        f_.name = "回避地" + std::to_string(number_);
        f_.reading.clear();
        f_.phone.clear();
        nameReadOnly_ = readingReadOnly_ = phoneReadOnly_ = true;
        if (homeEnabled_) home_ = false;
        soundEnabled_ = false;
        avoidListEnabled_ = true;
    } else {
        // number_ is kept, so checking the box again brings back the same avoid number.
        f_.mark = 0;
        f_.name.clear();
        f_.reading.clear();
        f_.phone.clear();
        nameReadOnly_ = readingReadOnly_ = phoneReadOnly_ = false;
        soundEnabled_ = true;
        avoidListEnabled_ = false;
    }
}

void NaviPointDialogModel::ChooseAvoidNumber(int number) {
    // A number that was not offered is ignored, so number_ stays one of the choices.
    if (std::find(choices_.begin(), choices_.end(), number) == choices_.end()) return;
    number_ = number;
    if (avoid_ && avoidEnabled_) {
        f_.mark = kFirstAvoidMark - 1 + number_;
        f_.name = "回避地" + std::to_string(number_);
    }
}

void NaviPointDialogModel::SetName(const std::string& text) { f_.name = CNaviTextCode().ToDeviceText(text); }

void NaviPointDialogModel::SetReading(const std::string& text) {
    // The device reads hiragana only; katakana typed or pasted is turned into it.
    f_.reading = DeviceReading(text);
}

void NaviPointDialogModel::SetPhone(const std::string& text) {
    f_.phone = text;
    CNaviTextCode().ToPhoneDigits(f_.phone);
}

bool NaviPointDialogModel::MarkButton() const {
    // This looks at the mark and not at home_, which is also true when some other point is the
    // home point. SetMark checks nothing itself, so the caller has to ask here first.
    if (f_.mark == kHomeMark || IsAvoidMark(f_.mark)) {
        ui::beep(ui::Icon::Warning);
        return false;
    }
    return true;
}

bool NaviPointDialogModel::Mark3dButton() const {
    // Unlike the plain mark, the 3-D mark of a home point may be changed.
    if (IsAvoidMark(f_.mark)) {
        ui::beep(ui::Icon::Warning);
        return false;
    }
    return true;
}

bool NaviPointDialogModel::Accept() const {
    if (f_.name.empty()) {
        ui::messageBox(kNoPointNameText, ui::Buttons::Ok, ui::Icon::Warning);
        return false;
    }
    return true;
}

}  // namespace devsync
