#pragma once
// CMwdbSpotObject: one record of the user's spot database in memory (a row of table spot or table
// object with the values that travel with it: the kind's icon picture, label offsets, hyperlinks,
// the drawing object of an object row), and the card reference "Type=%d&Record=%d" by which a
// spot object's ID names such a record. The bridge between the tables and the map display
// module's spot object ("lumvix.SpotObject", reached by ProgID and dispatch ids only). The
// record controls and the exchange tool use this class and the two card reference functions
// from here.
//
// Every field has its own set flag: writers store only set fields, and only set fields go to a
// spot object. Texts are UTF-8; dates are OLE dates; currencies are 64-bit ten-thousandths.
//
// The spot object's UserData carries what has no property of its own: an array of variants from
// index 0 (detail 1 is full, any other value brief; an unset field's position is empty):
//   spot, full (51): 0 kind id (I4), 1 create date, 2 update date (DATE), 3-9 reading, zip code,
//                    address, tel, fax, network id, keyword (BSTR), 10-19 text1-10, 20-24 memo1-5
//                    (BSTR), 25-29 num1-5 (I4), 30-34 date_time1-5 (DATE), 35-39 currency1-5 (CY),
//                    40-49 ole_object1-10 (as stored), 50 hyperlink array (as stored)
//   spot, brief (1): 0 kind id
//   object, full (5): 0 view level (I4), 1 create date, 2 update date (DATE), 3 keyword (BSTR),
//                     4 hyperlink array
//   object, brief (1): 0 view level
#include "reclib_export.h"

#include "platform/com/class_factory.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace reclib {

// Record kinds, also the Type of a card reference and the table codes of table link.
inline constexpr int32_t kSpotRecord = 1;
inline constexpr int32_t kObjectRecord = 2;
// The detail level of a full user data array; any other value is brief.
inline constexpr int kFullDetail = 1;

// "Type=<kind>&Record=<id>".
RECLIB_EXPORT std::string FormatCardReference(int16_t kind, int32_t id);
// A card link, the text a hyperlink names a record with: this head followed by its card reference.
inline constexpr const char* kCardLinkHead = "tk://torvek/card?";
// True when the text is exactly a card link to a spot or an object record (the head and the card
// reference, nothing else), with its kind and id; any other text is kept as it stands by whoever
// rewrites links.
RECLIB_EXPORT bool ParseCardLink(const std::string& text, int& kind, int32_t& id);

// The class that makes new spot objects, looked up in the class registry; null when it cannot be
// made. Whoever makes many spot objects looks it up once and hands it to each GetSpotObject.
RECLIB_EXPORT com::Ptr<com::IClassFactory> SpotObjectClass();

class RECLIB_EXPORT CMwdbSpotObject {
public:
    // A spot record with every flag clear, numbers and dates 0 and texts empty.
    CMwdbSpotObject();
    ~CMwdbSpotObject();
    // A copy would share the picture's and the drawing object's references.
    CMwdbSpotObject(const CMwdbSpotObject&) = delete;
    CMwdbSpotObject& operator=(const CMwdbSpotObject&) = delete;

    // Clears every set flag; values and held references stay until replaced or destroyed.
    void Clear();
    void SetSpotObjType(int32_t kind) { kind_ = kind; }
    int32_t GetSpotObjType() const { return kind_; }

    // Reads "Type=%d&Record=%d" (decimal numbers) into kind and id and gives how many of the two
    // it read; a number it cannot read keeps its previous value. Either pointer may be null.
    static int ParseCardReference(const std::string& text, int* kind, int32_t* id);

#define RECLIB_RECORD_FIELD(Name, Type, member)                  \
    bool Is##Name() const { return member.set; }                 \
    Type Get##Name() const { return member.value; }              \
    void Set##Name(const Type& v) { member.value = v, member.set = true; }
    // Texts are handed over rather than copied where the caller lets go of its own.
#define RECLIB_RECORD_TEXT(Name, member)                                  \
    bool Is##Name() const { return member.set; }                          \
    const std::string& Get##Name() const { return member.value; }         \
    void Set##Name(std::string v) { member.value = std::move(v), member.set = true; }
    RECLIB_RECORD_FIELD(SpotID, int32_t, spotId_)
    RECLIB_RECORD_FIELD(Longitude, int32_t, longitude_)
    RECLIB_RECORD_FIELD(Latitude, int32_t, latitude_)
    RECLIB_RECORD_FIELD(AttribID, int32_t, attribId_)
    RECLIB_RECORD_FIELD(PrefCode, int32_t, prefCode_)
    RECLIB_RECORD_FIELD(CreateDate, com::DATE, createDate_)
    RECLIB_RECORD_FIELD(UpdateDate, com::DATE, updateDate_)
    RECLIB_RECORD_FIELD(LockFlag, int, lockFlag_)
    RECLIB_RECORD_TEXT(Name, name_)
    RECLIB_RECORD_TEXT(Reading, reading_)
    RECLIB_RECORD_TEXT(ZipCode, zipCode_)
    RECLIB_RECORD_TEXT(Address, address_)
    RECLIB_RECORD_TEXT(Tel, tel_)
    RECLIB_RECORD_TEXT(Fax, fax_)
    RECLIB_RECORD_TEXT(NetworkID, networkId_)
    RECLIB_RECORD_TEXT(Memo, memo_)
    RECLIB_RECORD_FIELD(OffsetX, int32_t, offsetX_)
    RECLIB_RECORD_FIELD(OffsetY, int32_t, offsetY_)
    RECLIB_RECORD_FIELD(ObjectID, int32_t, objectId_)
    RECLIB_RECORD_FIELD(ViewLevel, int32_t, viewLevel_)
    RECLIB_RECORD_FIELD(ObjectType, int32_t, objectType_)
#undef RECLIB_RECORD_FIELD
#undef RECLIB_RECORD_TEXT

    // The keyword list, each keyword followed by ",". The first call after the flag was clear
    // replaces the list, later calls append; a text already ending in "," gets no second one.
    bool IsKeyword() const { return keyword_.set; }
    const std::string& GetKeyword() const { return keyword_.value; }
    void SetKeyword(std::string text);
    // Replaces the whole list (empty: none), whatever was set before.
    void ReplaceKeyword(const std::string& list);

    // The kind's icon: the record holds one reference. Get gives a new reference (null when
    // there is none); Set releases the held one and sets the flag only for a picture.
    bool IsPictDisp() const { return pictureSet_; }
    com::Ptr<com::IDispatch> GetPictDisp() const { return picture_; }
    void SetPictDisp(com::IDispatch* picture);

    // The hyperlinks: an array of variants. An empty variant clears the flag.
    bool IsHyperTextArray() const { return hyperTextSet_; }
    com::Variant GetHyperTextArray() const { return hyperText_; }
    void SetHyperTextArray(const com::VARIANT& array);

    // The drawing object of an object row, stored without taking a reference; GetSpotObject
    // hands that reference to its caller.
    bool IsObjDisp() const { return objDispSet_; }
    com::IDispatch* GetObjDisp() const { return objDisp_; }
    void SetObjDisp(com::IDispatch* object);

    // Numbered fields from index 0: texts and OLE objects 0 to 9, the others 0 to 4. An index out
    // of range reads empty or 0 and writes nothing.
    bool IsOptText(int index) const;
    const std::string& GetOptText(int index) const;
    void SetOptText(int index, std::string text);
    bool IsOptMemo(int index) const;
    const std::string& GetOptMemo(int index) const;
    void SetOptMemo(int index, std::string text);
    bool IsOptNum(int index) const;
    int32_t GetOptNum(int index) const;
    void SetOptNum(int index, int32_t value);
    bool IsOptDateTime(int index) const;
    com::DATE GetOptDateTime(int index) const;
    void SetOptDateTime(int index, com::DATE value);
    bool IsOptCurrency(int index) const;
    com::CY GetOptCurrency(int index) const;
    void SetOptCurrency(int index, com::CY value);
    bool IsOptOleObject(int index) const;
    com::Variant GetOptOleObject(int index) const;
    void SetOptOleObject(int index, const com::VARIANT& value);

    // A spot object holding the record's set fields (a new one for a spot, the drawing object for
    // an object record); null for another kind, for an object record without a drawing object,
    // and when the spot object cannot be made or refuses a property. A new spot object comes from
    // spotClass when one is given, else from the class the registry names.
    com::Ptr<com::IDispatch> GetSpotObject(int detail, com::IClassFactory* spotClass = nullptr);
    // Fills the record from a spot object (borrowed); false for another kind, a null object, or
    // a property call that failed (the fields read until then stay filled).
    bool SetSpotObject(int detail, com::IDispatch* spotObject);
    // Leaves a spot record at full detail as GetSpotObject(kFullDetail) followed by SetSpotObject
    // (kFullDetail) into a cleared spot record leaves it, without making the spot object: what a
    // spot object never carries reads back as its default (0, "", unset), the lock flag as 1 or 0.
    // False, with nothing changed, for an object record or another detail.
    bool TakeSpotObjectForm(int detail);
    // The user data array of the record's kind and detail level; empty for another kind.
    com::Variant GetSpotUserData(int detail) const;
    // Takes the elements of a user data array into their fields; false (nothing changed) when
    // data is not an array of variants or the kind is neither a spot nor an object.
    bool SetSpotUserData(int detail, const com::VARIANT& data);

private:
    template <class T>
    struct Field {
        T value{};
        bool set = false;
    };
    // One position of the user data array.
    com::Variant UserDataElement(int detail, int position) const;
    void TakeUserDataElement(int position, const com::Variant& element);

    int32_t kind_ = kSpotRecord;
    Field<int32_t> spotId_, longitude_, latitude_, attribId_, prefCode_;
    Field<com::DATE> createDate_, updateDate_;
    Field<int> lockFlag_;
    Field<std::string> name_, reading_, zipCode_, address_, tel_, fax_, networkId_, keyword_, memo_;
    std::array<Field<std::string>, 10> optText_;
    std::array<Field<std::string>, 5> optMemo_;
    std::array<Field<int32_t>, 5> optNum_;
    std::array<Field<com::DATE>, 5> optDateTime_;
    std::array<Field<com::CY>, 5> optCurrency_;
    std::array<Field<com::Variant>, 10> optOleObject_;
    com::Ptr<com::IDispatch> picture_;
    bool pictureSet_ = false;
    Field<int32_t> offsetX_, offsetY_;
    com::Variant hyperText_;
    bool hyperTextSet_ = false;
    Field<int32_t> objectId_, viewLevel_, objectType_;
    com::IDispatch* objDisp_ = nullptr;
    bool objDispSet_ = false;
};

}  // namespace reclib
