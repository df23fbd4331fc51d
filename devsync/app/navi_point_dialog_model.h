#pragma once
// The rules of the point information dialog of the navigation export ("地点情報設定"), without
// widgets: the home point and avoid point check boxes, the avoid number list, which fields are
// read-only, the mark buttons' refusals, the live conversion of the fields and the sound list.
// The dialog only shows this state.
#include <cstdint>
#include <string>
#include <vector>

namespace devsync {

inline constexpr const char* kNoPointNameText = "名称が設定されていません";  // 413
inline constexpr const char* kHomeName = "自宅";
inline constexpr const char* kHomeReading = "じたく";
inline constexpr int32_t kHomeMark = 1;
// Avoid points carry marks 49 to 53 for the numbers 1 to 5.
inline constexpr int32_t kFirstAvoidMark = 49;
inline constexpr int kAvoidNumbers = 5;

bool IsAvoidMark(int32_t mark);
// A reading as the device keeps it: full-width, katakana turned into hiragana, cut to the device's
// length, and every character its reading code has no byte for left out, so the points page shows
// what a card gives back.
std::string DeviceReading(const std::string& text);

// The sound list: "効果音無し" (no sound, 0xFF) to "鳥の鳴き声", and "シャッター音" for model 3; entry i
// is sound i.
std::vector<std::string> NaviSoundNames(int model);
// The sound's entry in that list (0 for no sound or one the model does not offer).
std::string NaviSoundName(int model, uint8_t sound);
// The names the 3-D mark picker shows, entry i for 3-D mark i ("登録なし" for 0); the container
// model names them differently.
std::vector<std::string> Navi3dMarkNames(int model);

// One point of the export's point list as the dialog edits it.
struct NaviPointFields {
    std::string name, reading, phone;
    int32_t mark = 0;
    int32_t mark3d = 0;
    uint8_t sound = 0xFF;
};

class NaviPointDialogModel {
public:
    // `homeElsewhere`: the page says a point is the home point; `avoidTaken`: the avoid numbers
    // (1 to 5) other points hold.
    NaviPointDialogModel(const NaviPointFields& point, int model, bool homeElsewhere,
                         const std::vector<int>& avoidTaken);

    // The sound list: "効果音無し" to "鳥の鳴き声", and "シャッター音" for model 3.
    std::vector<std::string> SoundNames() const { return NaviSoundNames(model_); }

    // ---- what the dialog shows
    const NaviPointFields& fields() const { return f_; }
    bool home() const { return home_; }
    bool homeEnabled() const { return homeEnabled_; }
    bool avoid() const { return avoid_; }
    bool avoidEnabled() const { return avoidEnabled_; }
    // The numbers the avoid list offers (the point's own and the free ones, increasing) and the
    // one chosen (0 for none).
    const std::vector<int>& avoidChoices() const { return choices_; }
    int avoidNumber() const { return number_; }
    bool avoidListEnabled() const { return avoidListEnabled_; }
    bool nameReadOnly() const { return nameReadOnly_; }
    bool readingReadOnly() const { return readingReadOnly_; }
    bool phoneReadOnly() const { return phoneReadOnly_; }
    bool soundEnabled() const { return soundEnabled_; }
    bool mark3dButtonShown() const { return model_ != 1; }
    int model() const { return model_; }
    int soundIndex() const;

    // ---- the user's actions
    void SetHome(bool checked);
    void SetAvoid(bool checked);
    void ChooseAvoidNumber(int number);
    // The fields as typed, converted at once.
    void SetName(const std::string& text);
    void SetReading(const std::string& text);
    void SetPhone(const std::string& text);
    void SetSoundIndex(int index);
    // The mark buttons: false (after a beep) where the mark may not change; otherwise the caller
    // opens the picker and hands the choice to SetMark / SetMark3d.
    bool MarkButton() const;
    bool Mark3dButton() const;
    void SetMark(int32_t mark) { f_.mark = mark; }
    void SetMark3d(int32_t mark) { f_.mark3d = mark; }
    // OK: an empty name is refused with 413.
    bool Accept() const;

private:
    NaviPointFields f_;
    int model_;
    bool home_ = false, homeEnabled_ = true;
    bool avoid_ = false, avoidEnabled_ = true;
    std::vector<int> choices_;
    int number_ = 0;
    bool avoidListEnabled_ = false;
    bool nameReadOnly_ = false, readingReadOnly_ = false, phoneReadOnly_ = false;
    bool soundEnabled_ = true;
};

}  // namespace devsync
