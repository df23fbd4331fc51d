// Behaviour the callers leave open, decided here:
// - Numbers, dates and currencies of a new record start at 0. A numbered field's index out of
//   range reads empty or 0 and writes nothing.
// - SetKeyword adds the "," only when the text does not already end in one, so a keyword list
//   read and written again keeps its length ("a,b," from a and b, "a,b," again from "a,b,").
// - SetSpotObject takes the record id only from a card reference of the record's own kind
//   (Type=1 for a spot, 2 for an object); another kind, a text that does not parse and an ID that
//   is no text leave the id unset, so no later write of rows or links uses a wrong record.
// - The picture read from a spot object sets the picture flag only when there is one.
// - A user data element of another type than its position's is taken when the runtime's variant
//   conversion converts it; otherwise that field is left unset. An empty date or currency element
//   leaves its field unset (it is what an unset field gives), so a record read back from its spot
//   object keeps the difference between "never given" and a given zero.
// - GetSpotObject gives null when the spot object class cannot be made, for an object record
//   without a drawing object, and when a property call fails (the half-made spot object is
//   released; a drawing object is not, since the record holds no reference to it).
// - SetSpotObject answers false when a property call of the spot object fails; the fields read
//   until then stay filled. No error of a spot object leaves this class.
// - SetSpotObject takes a spot's reading, zip code, address, tel, fax and network id from the
//   spot object's properties (LabelPronounce, ZipCode, Address, Tel, Fax, URL) at every detail,
//   over what its user data holds: the property sheet edits the properties only, and a record
//   that kept the user data's older texts would store the spot without the user's edit.
#include "reclib/mwdb_spot_object.h"

#include "chartview/chartview_ids.h"
#include "platform/com/class_registry.h"
#include "platform/com/safearray.h"

#include <cstdint>
#include <utility>

namespace reclib {

namespace {

namespace spot = chartview::spot;

// User data lengths.
constexpr uint32_t kSpotFullLength = 51;
constexpr uint32_t kObjectFullLength = 5;

// Reads an optionally signed decimal after optional blanks, as scanf's %d does.
bool readNumber(std::string_view& text, int32_t& out) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    const std::size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at++] - '0');
        if (value > int64_t{1} << 31) return false;
    }
    if (at == digits) return false;
    value = negative ? -value : value;
    if (value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    text.remove_prefix(at);
    return true;
}

bool consume(std::string_view& text, std::string_view literal) {
    if (text.substr(0, literal.size()) != literal) return false;
    text.remove_prefix(literal.size());
    return true;
}

// The element converted to the type, or false.
bool converted(const com::Variant& element, com::VARTYPE type, com::Variant& out) {
    return com::VariantChangeType(&out, &element, 0, type) == com::S_OK && out.vt == type;
}

template <class T>
void setField(T& field, decltype(field.value) value) {
    field.value = std::move(value);
    field.set = true;
}

template <class T>
void takeInt(T& field, const com::Variant& e) {
    com::Variant c;
    if (converted(e, com::VT_I4, c)) setField(field, c.lVal);
    else field.set = false;
}

// An empty element is what GetSpotUserData gives for an unset date or currency: it stays unset,
// never the 1899/12/30 or 0 the conversion would make of it.
template <class T>
void takeDate(T& field, const com::Variant& e) {
    com::Variant c;
    if (!e.isEmpty() && converted(e, com::VT_DATE, c)) setField(field, c.date);
    else field.set = false;
}

template <class T>
void takeCurrency(T& field, const com::Variant& e) {
    com::Variant c;
    if (!e.isEmpty() && converted(e, com::VT_CY, c)) setField(field, c.cyVal);
    else field.set = false;
}

template <class T>
void takeText(T& field, const com::Variant& e) {
    com::Variant c;
    if (converted(e, com::VT_BSTR, c)) setField(field, c.toString());
    else field.set = false;
}

template <class T>
com::Variant intElement(const T& field) {
    return field.set ? com::Variant(field.value) : com::Variant();
}
template <class T>
com::Variant dateElement(const T& field) {
    return field.set ? com::Variant(com::Date{field.value}) : com::Variant();
}

}  // namespace

std::string FormatCardReference(int16_t kind, int32_t id) {
    return "Type=" + std::to_string(kind) + "&Record=" + std::to_string(id);
}

bool ParseCardLink(const std::string& text, int& kind, int32_t& id) {
    const std::string_view head = kCardLinkHead;
    if (!text.starts_with(head)) return false;
    const std::string reference = text.substr(head.size());
    if (CMwdbSpotObject::ParseCardReference(reference, &kind, &id) != 2) return false;
    if (kind != kSpotRecord && kind != kObjectRecord) return false;
    return reference == FormatCardReference(static_cast<int16_t>(kind), id);
}

int CMwdbSpotObject::ParseCardReference(const std::string& text, int* kind, int32_t* id) {
    std::string_view rest = text;
    int32_t number = 0;
    if (!consume(rest, "Type=") || !readNumber(rest, number)) return 0;
    if (kind) *kind = number;
    if (!consume(rest, "&Record=") || !readNumber(rest, number)) return 1;
    if (id) *id = number;
    return 2;
}

com::Ptr<com::IClassFactory> SpotObjectClass() {
    com::CLSID clsid;
    if (com::FAILED(com::CLSIDFromProgID(chartview::kSpotObjectProgId, &clsid))) return nullptr;
    com::Ptr<com::IClassFactory> factory;
    if (com::FAILED(com::CoGetClassObject(clsid, com::CLSCTX_INPROC_SERVER, nullptr, com::IClassFactory::iid,
                                          factory.putVoid())))
        return nullptr;
    return factory;
}

CMwdbSpotObject::CMwdbSpotObject() = default;

CMwdbSpotObject::~CMwdbSpotObject() = default;

void CMwdbSpotObject::Clear() {
    for (auto* f : {&spotId_, &longitude_, &latitude_, &attribId_, &prefCode_, &offsetX_, &offsetY_, &objectId_,
                    &viewLevel_, &objectType_})
        f->set = false;
    createDate_.set = updateDate_.set = false;
    lockFlag_.set = false;
    for (auto* f : {&name_, &reading_, &zipCode_, &address_, &tel_, &fax_, &networkId_, &keyword_, &memo_})
        f->set = false;
    for (auto& f : optText_) f.set = false;
    for (auto& f : optMemo_) f.set = false;
    for (auto& f : optNum_) f.set = false;
    for (auto& f : optDateTime_) f.set = false;
    for (auto& f : optCurrency_) f.set = false;
    for (auto& f : optOleObject_) f.set = false;
    pictureSet_ = hyperTextSet_ = objDispSet_ = false;
}

void CMwdbSpotObject::SetKeyword(std::string text) {
    const bool added = !text.empty();
    std::string list = keyword_.set ? keyword_.value + text : std::move(text);
    if (added && list.back() != ',') list += ',';
    setField(keyword_, std::move(list));
}

void CMwdbSpotObject::ReplaceKeyword(const std::string& list) {
    keyword_.set = false;
    SetKeyword(list);
}

void CMwdbSpotObject::SetPictDisp(com::IDispatch* picture) {
    picture_ = com::Ptr<com::IDispatch>(picture);
    pictureSet_ = picture != nullptr;
}

void CMwdbSpotObject::SetHyperTextArray(const com::VARIANT& array) {
    hyperText_.clear();
    hyperTextSet_ = array.vt != com::VT_EMPTY;
    if (hyperTextSet_) hyperText_ = array;
}

void CMwdbSpotObject::SetObjDisp(com::IDispatch* object) {
    objDisp_ = object;
    objDispSet_ = true;
}

// --- numbered fields ----------------------------------------------------------------------------

namespace {
// What an unset or out-of-range numbered text reads as.
const std::string kNoText;

template <class A>
auto* at(A& fields, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < fields.size() ? &fields[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}
}  // namespace

bool CMwdbSpotObject::IsOptText(int index) const { return at(optText_, index) && at(optText_, index)->set; }
const std::string& CMwdbSpotObject::GetOptText(int index) const {
    return at(optText_, index) ? at(optText_, index)->value : kNoText;
}
void CMwdbSpotObject::SetOptText(int index, std::string text) {
    if (auto* f = at(optText_, index)) setField(*f, std::move(text));
}

bool CMwdbSpotObject::IsOptMemo(int index) const { return at(optMemo_, index) && at(optMemo_, index)->set; }
const std::string& CMwdbSpotObject::GetOptMemo(int index) const {
    return at(optMemo_, index) ? at(optMemo_, index)->value : kNoText;
}
void CMwdbSpotObject::SetOptMemo(int index, std::string text) {
    if (auto* f = at(optMemo_, index)) setField(*f, std::move(text));
}

bool CMwdbSpotObject::IsOptNum(int index) const { return at(optNum_, index) && at(optNum_, index)->set; }
int32_t CMwdbSpotObject::GetOptNum(int index) const { return at(optNum_, index) ? at(optNum_, index)->value : 0; }
void CMwdbSpotObject::SetOptNum(int index, int32_t value) {
    if (auto* f = at(optNum_, index)) setField(*f, value);
}

bool CMwdbSpotObject::IsOptDateTime(int index) const {
    return at(optDateTime_, index) && at(optDateTime_, index)->set;
}
com::DATE CMwdbSpotObject::GetOptDateTime(int index) const {
    return at(optDateTime_, index) ? at(optDateTime_, index)->value : 0;
}
void CMwdbSpotObject::SetOptDateTime(int index, com::DATE value) {
    if (auto* f = at(optDateTime_, index)) setField(*f, value);
}

bool CMwdbSpotObject::IsOptCurrency(int index) const {
    return at(optCurrency_, index) && at(optCurrency_, index)->set;
}
com::CY CMwdbSpotObject::GetOptCurrency(int index) const {
    return at(optCurrency_, index) ? at(optCurrency_, index)->value : com::CY{};
}
void CMwdbSpotObject::SetOptCurrency(int index, com::CY value) {
    if (auto* f = at(optCurrency_, index)) setField(*f, value);
}

bool CMwdbSpotObject::IsOptOleObject(int index) const {
    return at(optOleObject_, index) && at(optOleObject_, index)->set;
}
com::Variant CMwdbSpotObject::GetOptOleObject(int index) const {
    return at(optOleObject_, index) ? at(optOleObject_, index)->value : com::Variant();
}
void CMwdbSpotObject::SetOptOleObject(int index, const com::VARIANT& value) {
    if (auto* f = at(optOleObject_, index)) setField(*f, com::Variant(value));
}

// --- user data ----------------------------------------------------------------------------------

com::Variant CMwdbSpotObject::UserDataElement(int detail, int p) const {
    const auto text = [](const Field<std::string>& f) { return f.set ? com::Variant(f.value) : com::Variant(); };
    const auto held = [](bool set, const com::Variant& v) { return set ? v : com::Variant(); };
    if (kind_ == kObjectRecord) {
        switch (detail == kFullDetail ? p : (p == 0 ? 0 : -1)) {
        case 0: return intElement(viewLevel_);
        case 1: return dateElement(createDate_);
        case 2: return dateElement(updateDate_);
        case 3: return text(keyword_);
        case 4: return held(hyperTextSet_, hyperText_);
        default: return {};
        }
    }
    if (detail != kFullDetail && p != 0) return {};
    if (p == 0) return intElement(attribId_);
    if (p == 1) return dateElement(createDate_);
    if (p == 2) return dateElement(updateDate_);
    if (p >= 3 && p <= 9) {
        const Field<std::string>* texts[] = {&reading_, &zipCode_, &address_, &tel_, &fax_, &networkId_, &keyword_};
        return text(*texts[p - 3]);
    }
    if (p >= 10 && p <= 19) return text(optText_[static_cast<std::size_t>(p - 10)]);
    if (p >= 20 && p <= 24) return text(optMemo_[static_cast<std::size_t>(p - 20)]);
    if (p >= 25 && p <= 29) return intElement(optNum_[static_cast<std::size_t>(p - 25)]);
    if (p >= 30 && p <= 34) return dateElement(optDateTime_[static_cast<std::size_t>(p - 30)]);
    if (p >= 35 && p <= 39) {
        const auto& f = optCurrency_[static_cast<std::size_t>(p - 35)];
        return f.set ? com::Variant(f.value) : com::Variant();
    }
    if (p >= 40 && p <= 49) {
        const auto& f = optOleObject_[static_cast<std::size_t>(p - 40)];
        return held(f.set, f.value);
    }
    if (p == 50) return held(hyperTextSet_, hyperText_);
    return {};
}

com::Variant CMwdbSpotObject::GetSpotUserData(int detail) const {
    try {
        uint32_t length = 1;
        if (kind_ == kSpotRecord && detail == kFullDetail) length = kSpotFullLength;
        else if (kind_ == kObjectRecord && detail == kFullDetail) length = kObjectFullLength;
        else if (kind_ != kSpotRecord && kind_ != kObjectRecord) return {};
        com::SafeArray array(com::VT_VARIANT, length, 0);
        // Each element is moved into its empty slot rather than copied in: a full spot's texts
        // would otherwise be copied once more for every spot object made.
        void* data = nullptr;
        if (com::FAILED(com::SafeArrayAccessData(array.get(), &data))) return {};
        {
            const struct Access {
                com::SAFEARRAY* array;
                ~Access() { com::SafeArrayUnaccessData(array); }
            } access{array.get()};
            auto* slots = static_cast<com::VARIANT*>(data);
            for (uint32_t p = 0; p < length; ++p) {
                com::Variant element = UserDataElement(detail, static_cast<int>(p));
                if (!element.isEmpty()) element.detach(&slots[p]);
            }
        }
        return com::Variant(std::move(array));
    } catch (...) {
        // User data that cannot be copied reads as empty, as a spot without any does.
        return {};
    }
}

void CMwdbSpotObject::TakeUserDataElement(int p, const com::Variant& e) {
    if (kind_ == kObjectRecord) {
        switch (p) {
        case 0: takeInt(viewLevel_, e); break;
        case 1: takeDate(createDate_, e); break;
        case 2: takeDate(updateDate_, e); break;
        case 3: takeText(keyword_, e); break;
        case 4: SetHyperTextArray(e); break;
        default: break;
        }
        return;
    }
    if (p == 0) takeInt(attribId_, e);
    else if (p == 1) takeDate(createDate_, e);
    else if (p == 2) takeDate(updateDate_, e);
    else if (p >= 3 && p <= 9) {
        Field<std::string>* texts[] = {&reading_, &zipCode_, &address_, &tel_, &fax_, &networkId_, &keyword_};
        takeText(*texts[p - 3], e);
    } else if (p >= 10 && p <= 19) takeText(optText_[static_cast<std::size_t>(p - 10)], e);
    else if (p >= 20 && p <= 24) takeText(optMemo_[static_cast<std::size_t>(p - 20)], e);
    else if (p >= 25 && p <= 29) takeInt(optNum_[static_cast<std::size_t>(p - 25)], e);
    else if (p >= 30 && p <= 34) takeDate(optDateTime_[static_cast<std::size_t>(p - 30)], e);
    else if (p >= 35 && p <= 39) takeCurrency(optCurrency_[static_cast<std::size_t>(p - 35)], e);
    else if (p >= 40 && p <= 49) setField(optOleObject_[static_cast<std::size_t>(p - 40)], e);
    else if (p == 50) SetHyperTextArray(e);
}

bool CMwdbSpotObject::SetSpotUserData(int detail, const com::VARIANT& data) {
    try {
        if (kind_ != kSpotRecord && kind_ != kObjectRecord) return false;
        if (data.vt != (com::VT_ARRAY | com::VT_VARIANT) || !data.parray) return false;
        const com::SafeArray array = com::SafeArray::copyOf(data.parray);
        if (!array) return false;
        uint32_t length = detail == kFullDetail ? (kind_ == kSpotRecord ? kSpotFullLength : kObjectFullLength) : 1;
        if (array.size() < length) length = array.size();
        for (uint32_t p = 0; p < length; ++p) {
            TakeUserDataElement(static_cast<int>(p), array.at(array.lowerBound() + static_cast<int32_t>(p)));
        }
        return true;
    } catch (...) {
        return false;
    }
}

// --- spot objects -------------------------------------------------------------------------------

com::Ptr<com::IDispatch> CMwdbSpotObject::GetSpotObject(int detail, com::IClassFactory* spotClass) {
    com::Ptr<com::IDispatch> result;
    try {
        if (kind_ == kSpotRecord) {
            com::Ptr<com::IClassFactory> looked;
            if (!spotClass) {
                looked = SpotObjectClass();
                spotClass = looked.get();
            }
            com::Ptr<com::IDispatch> s;
            if (!spotClass ||
                com::FAILED(spotClass->CreateInstance(nullptr, com::iidOf<com::IDispatch>(), s.putVoid())) || !s)
                return nullptr;
            com::IDispatch* d = s.get();
            if (spotId_.set) com::putProperty(d, spot::Code, int32_t{1});
            com::putProperty(d, spot::ID, FormatCardReference(kSpotRecord, spotId_.value));
            if (longitude_.set) com::putProperty(d, spot::Longitude, longitude_.value);
            if (latitude_.set) com::putProperty(d, spot::Latitude, latitude_.value);
            if (prefCode_.set)
                com::putProperty(d, spot::PrefCode,
                                 static_cast<int32_t>(static_cast<uint32_t>(prefCode_.value) * 1000u));
            if (name_.set) com::putProperty(d, spot::Label, name_.value);
            if (memo_.set) com::putProperty(d, spot::Text, memo_.value);
            if (pictureSet_) com::putProperty(d, spot::Picture, picture_);
            if (offsetX_.set) com::putProperty(d, spot::OffsetX, offsetX_.value);
            if (offsetY_.set) com::putProperty(d, spot::OffsetY, offsetY_.value);
            if (reading_.set) com::putProperty(d, spot::LabelPronounce, reading_.value);
            if (zipCode_.set) com::putProperty(d, spot::ZipCode, zipCode_.value);
            if (address_.set) com::putProperty(d, spot::Address, address_.value);
            if (tel_.set) com::putProperty(d, spot::Tel, tel_.value);
            if (fax_.set) com::putProperty(d, spot::Fax, fax_.value);
            if (networkId_.set) com::putProperty(d, spot::URL, networkId_.value);
            result = std::move(s);
        } else if (kind_ == kObjectRecord) {
            if (!objDispSet_ || !objDisp_) return nullptr;
            com::IDispatch* d = objDisp_;
            com::putProperty(d, spot::Lock, false);
            if (objectId_.set) com::putProperty(d, spot::Code, int32_t{1});
            com::putProperty(d, spot::ID, FormatCardReference(kObjectRecord, objectId_.value));
            if (name_.set) com::putProperty(d, spot::Label, name_.value);
            if (memo_.set) com::putProperty(d, spot::Text, memo_.value);
            // The record took no reference when the object was stored; this one is the caller's.
            result = com::Ptr<com::IDispatch>::adopt(d);
        } else {
            return nullptr;
        }
        com::IDispatch* d = result.get();
        com::Variant userData = GetSpotUserData(detail);
        if (userData.vt == (com::VT_ARRAY | com::VT_VARIANT)) com::putProperty(d, spot::UserData, userData);
        const bool locked = lockFlag_.set && lockFlag_.value != 0;
        com::putProperty(d, spot::Attribute, int32_t{locked ? 12 : 58});
        if (lockFlag_.set) com::putProperty(d, spot::Lock, locked);
        return result;
    } catch (...) {
        // The drawing object's reference is not the record's to release.
        if (kind_ == kObjectRecord) (void)result.detach();
        return nullptr;
    }
}

bool CMwdbSpotObject::TakeSpotObjectForm(int detail) {
    if (kind_ != kSpotRecord || detail != kFullDetail) return false;
    const auto orZero = [](Field<int32_t>& f) { setField(f, f.set ? f.value : 0); };
    const auto orEmpty = [](Field<std::string>& f) {
        if (!f.set) setField(f, std::string());
    };
    // The ID always names the record's id, set or not.
    setField(spotId_, spotId_.value);
    orZero(longitude_);
    orZero(latitude_);
    // The prefecture travels in thousands, as the map control counts it.
    setField(prefCode_, prefCode_.set ? static_cast<int32_t>(static_cast<uint32_t>(prefCode_.value) * 1000u) / 1000 : 0);
    setField(lockFlag_, lockFlag_.set && lockFlag_.value != 0 ? 1 : 0);
    orEmpty(name_);
    orEmpty(memo_);
    orZero(offsetX_);
    orZero(offsetY_);
    // The user data array: an unset text or number position reads back as "" or 0, an unset OLE
    // object as an empty value; dates, currencies and the hyperlinks stay unset.
    orZero(attribId_);
    for (auto* f : {&reading_, &zipCode_, &address_, &tel_, &fax_, &networkId_, &keyword_}) orEmpty(*f);
    for (auto& f : optText_) orEmpty(f);
    for (auto& f : optMemo_) orEmpty(f);
    for (auto& f : optNum_) orZero(f);
    for (auto& f : optOleObject_)
        if (!f.set) setField(f, com::Variant());
    objectId_.set = viewLevel_.set = objectType_.set = false;
    objDispSet_ = false;
    return true;
}

bool CMwdbSpotObject::SetSpotObject(int detail, com::IDispatch* spotObject) {
    try {
        if ((kind_ != kSpotRecord && kind_ != kObjectRecord) || !spotObject) return false;
        com::IDispatch* d = spotObject;
        Field<int32_t>& id = kind_ == kSpotRecord ? spotId_ : objectId_;
        const com::Variant reference = com::getProperty(d, spot::ID);
        int kind = 0;
        int32_t record = 0;
        if (reference.vt == com::VT_BSTR && ParseCardReference(reference.toString(), &kind, &record) == 2 &&
            kind == kind_)
            setField(id, record);
        else
            id.set = false;
        const auto lock = [&] { return com::getProperty(d, spot::Lock).toBool() ? 1 : 0; };
        if (kind_ == kSpotRecord) {
            setField(longitude_, com::getProperty(d, spot::Longitude).toInt32());
            setField(latitude_, com::getProperty(d, spot::Latitude).toInt32());
            setField(prefCode_, com::getProperty(d, spot::PrefCode).toInt32() / 1000);
            setField(lockFlag_, lock());
            setField(name_, com::getProperty(d, spot::Label).toString());
            setField(memo_, com::getProperty(d, spot::Text).toString());
            const com::Variant picture = com::getProperty(d, spot::Picture);
            SetPictDisp(picture.vt == com::VT_DISPATCH ? picture.pdispVal : nullptr);
            setField(offsetX_, com::getProperty(d, spot::OffsetX).toInt32());
            setField(offsetY_, com::getProperty(d, spot::OffsetY).toInt32());
        } else {
            setField(objectType_, com::getProperty(d, spot::Type).toInt32());
            setField(lockFlag_, lock());
            setField(name_, com::getProperty(d, spot::Label).toString());
            setField(memo_, com::getProperty(d, spot::Text).toString());
            SetObjDisp(d);
        }
        SetSpotUserData(detail, com::getProperty(d, spot::UserData));
        if (kind_ == kSpotRecord) {
            // These travel twice, as properties and in the user data; the properties are what
            // the property sheet edits and what the map shows, so they win, empty or not.
            setField(reading_, com::getProperty(d, spot::LabelPronounce).toString());
            setField(zipCode_, com::getProperty(d, spot::ZipCode).toString());
            setField(address_, com::getProperty(d, spot::Address).toString());
            setField(tel_, com::getProperty(d, spot::Tel).toString());
            setField(fax_, com::getProperty(d, spot::Fax).toString());
            setField(networkId_, com::getProperty(d, spot::URL).toString());
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace reclib
