// The spot object as its clients see it: created by ProgID from the registered module, driven by
// dispatch id and through its bag.
#include "chartview/spot_object.h"
#include "chartview/chartview_ids.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_object.h"
#include "geostore/shapes/polypoints.h"
#include "geostore/shapes/rect_object.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

using namespace chartview;

namespace {

// Takes the way a client takes: ProgID to class id, class id to object, asked for by the spot's
// own dispatch interface. The checks are EXPECT and not ASSERT because ASSERT can't be used in a
// function that returns a value; after a failure the caller may therefore get a null pointer.
com::Ptr<com::IDispatch> newSpot() {
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID(kSpotObjectProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_SpotObject);
    com::Ptr<com::IDispatch> spot;
    EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, DIID_ISpotObject, spot.putVoid()),
              com::S_OK);
    return spot;
}

// A property put passes its value as the one argument and names it DISPID_PROPERTYPUT, which is
// how automation tells the new value from index arguments. The result is returned unchecked, since
// many tests expect a put to be refused.
com::HRESULT put(com::IDispatch* d, com::DISPID id, com::Variant value) {
    com::DISPID named = com::DISPID_PROPERTYPUT;
    com::DISPPARAMS params{&value, &named, 1, 1};
    return d->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

// Unlike put, this checks for success itself, so it suits only properties that must be readable.
// The dispatch id is added to the message because the helper's own line would not show which
// property failed.
com::Variant get(com::IDispatch* d, com::DISPID id) {
    com::DISPPARAMS none{};
    com::Variant result;
    EXPECT_EQ(d->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              com::S_OK)
        << "dispid " << id;
    return result;
}

// The form the creating methods take their points in: one flat array with longitude and latitude
// in turn, so {100, 200, 300, 400} is two points.
com::Variant int32s(const std::vector<int32_t>& values) {
    return com::Variant(com::SafeArray::fromInt32s(values));
}

// Anything that is not an array gives an empty list, so a comparison with expected points fails
// cleanly. The elements are read from a copy, which leaves the array in the variant with its
// owner, and each is converted, so the element type itself is not tested.
std::vector<int32_t> int32sOf(const com::Variant& v) {
    std::vector<int32_t> out;
    if (!(v.vt & com::VT_ARRAY)) return out;
    com::SafeArray a = com::SafeArray::copyOf(v.parray);
    for (uint32_t i = 0; i < a.size(); ++i) out.push_back(a.at(static_cast<int32_t>(i)).toInt32());
    return out;
}

com::Ptr<com::IDispatch> pictureOf(int w, int h) {
    // QImage leaves the pixels of a new image uninitialised, hence the fill before the picture is
    // made from it.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    return com::createPicture(image);
}

// The types must match first, so the number 42 and the text "42" differ. Texts are then compared
// by content and objects by identity; any remaining type is compared through its text form, and a
// value that has none, such as an array, counts as different.
bool sameVariant(const com::Variant& a, const com::Variant& b) {
    if (a.vt != b.vt) return false;
    if (a.vt == com::VT_BSTR) return com::bstrView(a.bstrVal) == com::bstrView(b.bstrVal);
    if (a.vt == com::VT_DISPATCH) return a.pdispVal == b.pdispVal;
    com::Variant x, y;
    if (com::FAILED(com::detail::changeTo(a, com::VT_BSTR, x)) || com::FAILED(com::detail::changeTo(b, com::VT_BSTR, y)))
        return false;
    return com::bstrView(x.bstrVal) == com::bstrView(y.bstrVal);
}

}  // namespace

// Every read-write property: a put of the sample, then a get answers the sample with the
// property's own type.
TEST(SpotObject, PropertiesPutThenGet) {
    // The expected type stands beside the sample because the answer's type is checked by itself.
    // UserData and ID hold variants, so for these two it is simply the type of the sample that was
    // put.
    struct Case {
        com::DISPID id;
        com::VARTYPE vt;
        com::Variant sample;
    };
    // The flags are given the opposite of what a new spot has (Lock starts false, the three
    // visibility flags start true), so a put that did nothing would be noticed.
    const std::vector<Case> cases = {
        {spot::Lock, com::VT_BOOL, com::Variant(true)},
        {spot::UserData, com::VT_I4, com::Variant(int32_t{77})},
        {spot::TextAlign, com::VT_I2, com::Variant(int16_t{lumvixAlignCenter})},
        {spot::DrawStyle, com::VT_I2, com::Variant(int16_t{lumvixDrawStyleDot})},
        {spot::FillStyle, com::VT_I2, com::Variant(int16_t{lumvixFillStyle050})},
        {spot::BackColor, com::VT_I4, com::Variant(int32_t{0x123456})},
        {spot::ForeColor, com::VT_I4, com::Variant(int32_t{0x00FF00})},
        {spot::LineColor, com::VT_I4, com::Variant(int32_t{0x0000FF})},
        {spot::DrawWidth, com::VT_I4, com::Variant(int32_t{100})},
        {spot::OffsetX, com::VT_I4, com::Variant(int32_t{-20})},
        {spot::OffsetY, com::VT_I4, com::Variant(int32_t{450})},
        {spot::TextColor, com::VT_I4, com::Variant(int32_t{0x808080})},
        {spot::Longitude, com::VT_I4, com::Variant(int32_t{139 * 3600 * 256 + 12345})},
        {spot::Latitude, com::VT_I4, com::Variant(int32_t{35 * 3600 * 256 - 99})},
        {spot::Text, com::VT_BSTR, com::Variant("メモ")},
        {spot::Visible, com::VT_BOOL, com::Variant(false)},
        {spot::LabelVisible, com::VT_BOOL, com::Variant(false)},
        {spot::IconVisible, com::VT_BOOL, com::Variant(false)},
        {spot::Code, com::VT_I4, com::Variant(int32_t{1})},
        {spot::Label, com::VT_BSTR, com::Variant("東京駅")},
        {spot::PrefCode, com::VT_I4, com::Variant(int32_t{13101})},
        {spot::EdgeBegin, com::VT_I2, com::Variant(int16_t{lumvixEdgeArrow})},
        {spot::EdgeEnd, com::VT_I2, com::Variant(int16_t{lumvixEdgeEllipse})},
        {spot::EdgeBeginWidth, com::VT_I4, com::Variant(int32_t{100})},
        {spot::EdgeBeginHeight, com::VT_I4, com::Variant(int32_t{150})},
        {spot::Attribute, com::VT_I4, com::Variant(int32_t{58})},
        {spot::Order, com::VT_I4, com::Variant(int32_t{3})},
        {spot::LabelPronounce, com::VT_BSTR, com::Variant("とうきょうえき")},
        {spot::ZipCode, com::VT_BSTR, com::Variant("100-0005")},
        {spot::Address, com::VT_BSTR, com::Variant("東京都千代田区丸の内1")},
        {spot::Tel, com::VT_BSTR, com::Variant("03-0000-0000")},
        {spot::Fax, com::VT_BSTR, com::Variant("03-0000-0001")},
        {spot::URL, com::VT_BSTR, com::Variant("http://example.com/")},
        {spot::Mail, com::VT_BSTR, com::Variant("a@example.com")},
        {spot::HighwayCode, com::VT_I4, com::Variant(int32_t{0x10})},
        {spot::GenreCode, com::VT_BSTR, com::Variant("0101")},
        {spot::AddressPronounce, com::VT_BSTR, com::Variant("とうきょうと")},
        {spot::ID, com::VT_BSTR, com::Variant("Type=1&Record=42")},
    };
    // One spot serves the whole table, and Lock is put first with true. The puts after it
    // therefore run on a locked spot and must still succeed; moving Lock to the end would lose
    // that check.
    auto spotObject = newSpot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(put(spotObject.get(), c.id, c.sample), com::S_OK);
        com::Variant back = get(spotObject.get(), c.id);
        EXPECT_EQ(back.vt, c.vt);
        EXPECT_TRUE(sameVariant(back, c.sample));
    }
}

// Text properties of a new spot, and those emptied, answer an empty text, never a null one.
TEST(SpotObject, EmptyTextsAreEmptyStrings) {
    auto spotObject = newSpot();
    for (com::DISPID id : {spot::Text, spot::Label, spot::LabelPronounce, spot::ZipCode, spot::Address, spot::Tel,
                           spot::Fax, spot::URL, spot::Mail, spot::GenreCode, spot::AddressPronounce}) {
        SCOPED_TRACE(id);
        // Read before anything is put, so this is the text a spot is born with.
        com::Variant fresh = get(spotObject.get(), id);
        ASSERT_EQ(fresh.vt, com::VT_BSTR);
        // In COM a null BSTR also stands for an empty text, so comparing contents alone would not
        // notice one. The pointer is checked for that reason, here and after the emptying below.
        EXPECT_NE(fresh.bstrVal, nullptr);
        // A real text goes in first, so that the put of the null text has something to remove.
        ASSERT_EQ(put(spotObject.get(), id, com::Variant("x")), com::S_OK);
        ASSERT_EQ(put(spotObject.get(), id, com::Variant(static_cast<const char*>(nullptr))), com::S_OK);
        com::Variant emptied = get(spotObject.get(), id);
        ASSERT_EQ(emptied.vt, com::VT_BSTR);
        EXPECT_NE(emptied.bstrVal, nullptr);
        EXPECT_EQ(com::bstrView(emptied.bstrVal), "");
    }
}

TEST(SpotObject, GetOnlyPropertiesRefusePuts) {
    auto spotObject = newSpot();
    EXPECT_TRUE(com::FAILED(put(spotObject.get(), spot::Type, com::Variant(int32_t{lumvixObjectPolyline}))));
    EXPECT_TRUE(com::FAILED(put(spotObject.get(), spot::PointArray, com::Variant())));
    // The refused put named a polyline; the kind must still be the one of a spot without a shape.
    EXPECT_EQ(get(spotObject.get(), spot::Type).toInt32(), lumvixObjectNone);
}

TEST(SpotObject, DefaultsOfANewSpot) {
    auto s = newSpot();
    EXPECT_EQ(get(s.get(), spot::Lock).boolVal, com::VARIANT_FALSE);
    EXPECT_EQ(get(s.get(), spot::Visible).boolVal, com::VARIANT_TRUE);
    EXPECT_EQ(get(s.get(), spot::LabelVisible).boolVal, com::VARIANT_TRUE);
    EXPECT_EQ(get(s.get(), spot::IconVisible).boolVal, com::VARIANT_TRUE);
    // These two are variants without a type of their own, so before the first put they answer an
    // empty variant and not a 0 or an empty text.
    EXPECT_EQ(get(s.get(), spot::UserData).vt, com::VT_EMPTY);
    EXPECT_EQ(get(s.get(), spot::ID).vt, com::VT_EMPTY);
    com::Variant picture = get(s.get(), spot::Picture);
    // Either form counts as having no picture: an empty variant, or an object variant whose
    // pointer is null. The later tests for a removed icon accept the same two.
    EXPECT_TRUE(picture.vt == com::VT_EMPTY || (picture.vt == com::VT_DISPATCH && !picture.pdispVal));
}

// A put of a value of another type converts it as automation does, or fails with a type mismatch.
TEST(SpotObject, PutsConvertTheirValues) {
    auto s = newSpot();
    ASSERT_EQ(put(s.get(), spot::Longitude, com::Variant("123456")), com::S_OK);
    EXPECT_EQ(get(s.get(), spot::Longitude).toInt32(), 123456);
    ASSERT_EQ(put(s.get(), spot::Label, com::Variant(int32_t{42})), com::S_OK);
    EXPECT_EQ(com::bstrView(get(s.get(), spot::Label).bstrVal), "42");
    // The text holds no number, so there is nothing to convert it to.
    EXPECT_TRUE(com::FAILED(put(s.get(), spot::Longitude, com::Variant("east"))));
    // TextAlign is 16 bits wide, at most 32767. A put that only cut 100000 down to its low 16 bits
    // would store -31072 and report success; it has to be refused instead.
    EXPECT_TRUE(com::FAILED(put(s.get(), spot::TextAlign, com::Variant(int32_t{100000}))));
}

// UserData and ID keep a copy of what was put and hand out copies.
TEST(SpotObject, VariantPropertiesAreCopies) {
    auto s = newSpot();
    // An array of variants with a number and a text in it, so the copy has to reach into the
    // elements and keep their different types.
    com::SafeArray row(com::VT_VARIANT, 2);
    row.set(0, com::Variant(int32_t{5}));
    row.set(1, com::Variant("name"));
    com::Variant data(std::move(row));
    ASSERT_EQ(put(s.get(), spot::UserData, data), com::S_OK);
    com::Variant first = get(s.get(), spot::UserData);
    ASSERT_EQ(first.vt, com::VT_ARRAY | com::VT_VARIANT);
    // A different array than the one put in: changes the client makes to its own array later can't
    // reach the spot.
    EXPECT_NE(first.parray, data.parray);
    // The exchange takes the array out of the variant, and the temporary SafeArray that adopts it
    // frees it at the end of this statement. Without the null left behind, the variant would free
    // the same array a second time.
    com::SafeArray::adopt(std::exchange(first.parray, nullptr));  // drop the caller's copy
    // The type is reset as well, so the variant no longer claims to hold an array it has lost.
    first.vt = com::VT_EMPTY;
    // Read after the first answer was freed: had the spot handed out its own array, the contents
    // would be gone by now.
    com::Variant second = get(s.get(), spot::UserData);
    ASSERT_EQ(second.vt, com::VT_ARRAY | com::VT_VARIANT);
    com::SafeArray back = com::SafeArray::copyOf(second.parray);
    EXPECT_EQ(back.at(0).toInt32(), 5);
    EXPECT_EQ(com::bstrView(back.at(1).bstrVal), "name");
}

TEST(SpotObject, PictureSetsTheIconSizeAndEmptyRemovesIt) {
    auto s = newSpot();
    // Twice as wide as high, so that the comparison of width and height below would show the two
    // swapped.
    auto picture = pictureOf(32, 16);
    ASSERT_EQ(put(s.get(), spot::Picture, com::Variant(picture.get())), com::S_OK);
    com::Variant back = get(s.get(), spot::Picture);
    ASSERT_EQ(back.vt, com::VT_DISPATCH);
    EXPECT_EQ(back.pdispVal, picture.get());
    auto access = s.query<ISpotObjectAccess>();
    ASSERT_TRUE(access);
    // The cast is possible because the spot was created inside this process. The plain pointer
    // holds no reference of its own; it relies on s and access, which live to the end of the test.
    auto* object = static_cast<SpotObject*>(access.get());
    // The icon size is expected in the unit of the picture's own width property, not in the 32
    // pixels of the image.
    EXPECT_EQ(object->iconWidth(), com::getProperty(picture.get(), com::DISPID_PICT_WIDTH).toInt32());
    EXPECT_GT(object->iconWidth(), object->iconHeight());
    EXPECT_GT(object->iconHeight(), 0);

    // A locked spot keeps its icon, and the put still succeeds.
    ASSERT_EQ(put(s.get(), spot::Lock, com::Variant(true)), com::S_OK);
    EXPECT_EQ(put(s.get(), spot::Picture, com::Variant()), com::S_OK);
    EXPECT_EQ(get(s.get(), spot::Picture).pdispVal, picture.get());
    ASSERT_EQ(put(s.get(), spot::Lock, com::Variant(false)), com::S_OK);

    // The ways a client may say "no picture": an empty variant, a null variant, and an object
    // variant with a null pointer.
    for (com::Variant none : {com::Variant(), com::Variant::null(), com::Variant(static_cast<com::IDispatch*>(nullptr))}) {
        // Put again in each round, otherwise the second and third would have no icon to remove.
        ASSERT_EQ(put(s.get(), spot::Picture, com::Variant(picture.get())), com::S_OK);
        EXPECT_EQ(put(s.get(), spot::Picture, none), com::S_OK);
        com::Variant gone = get(s.get(), spot::Picture);
        EXPECT_TRUE(gone.vt == com::VT_EMPTY || !gone.pdispVal);
        // The size must go with the picture; a width left behind would describe an icon that is no
        // longer there.
        EXPECT_EQ(object->iconWidth(), 0);
    }
    EXPECT_TRUE(com::FAILED(put(s.get(), spot::Picture, com::Variant("not a picture"))));
}

// TextFont answers the spot's own font object, so changes made on it stay; Font keeps a copy.
TEST(SpotObject, Fonts) {
    auto s = newSpot();
    // Nothing was put before this, so a new spot has to supply a font by itself.
    com::Variant textFont = get(s.get(), spot::TextFont);
    ASSERT_EQ(textFont.vt, com::VT_DISPATCH);
    ASSERT_NE(textFont.pdispVal, nullptr);
    com::putProperty(textFont.pdispVal, com::DISPID_FONT_NAME, com::Variant("ＭＳ ゴシック"));
    // The name was changed on the object the first get returned. Seeing it through a second get
    // shows that no copy was handed out.
    com::Variant again = get(s.get(), spot::TextFont);
    EXPECT_EQ(com::fontDescriptionOf(again.pdispVal).name, "ＭＳ ゴシック");

    com::FontDescription d;
    d.name = "ＭＳ Ｐゴシック";
    // CY is a fixed-point number scaled by 10,000, so 120000 is a size of 12 points.
    d.size = com::CY{120000};
    auto mine = com::createFont(d);
    ASSERT_EQ(put(s.get(), spot::Font, com::Variant(static_cast<com::IDispatch*>(mine.get()))), com::S_OK);
    com::Variant held = get(s.get(), spot::Font);
    ASSERT_EQ(held.vt, com::VT_DISPATCH);
    // The object differs while the description is equal: the spot made a font of its own from the
    // one it was given.
    EXPECT_NE(held.pdispVal, mine.get());
    EXPECT_EQ(com::fontDescriptionOf(held.pdispVal), d);
}

namespace {

com::Ptr<com::IPropertyBag> bagOf(com::IDispatch* spotObject) {
    // The bag is a second interface of the same spot, so what is written through it can be read
    // back through the dispatch pointer and the other way round.
    com::Ptr<com::IPropertyBag> bag;
    EXPECT_EQ(spotObject->QueryInterface(com::IPropertyBag::iid, bag.putVoid()), com::S_OK);
    return bag;
}

// The spot's own object behind its dispatch pointer, for the in-process accessors.
SpotObject* objectOf(const com::Ptr<com::IDispatch>& d) {
    // The returned pointer holds no reference, because the one taken here ends with the function.
    // The caller's d must stay alive for as long as the result is used.
    auto access = d.query<ISpotObjectAccess>();
    return access ? static_cast<SpotObject*>(access.get()) : nullptr;
}

}  // namespace

// The bag reads and writes the property of the same name, except for three names of its own.
TEST(SpotObjectBag, NamesMapToProperties) {
    struct Case {
        const char* bagName;
        com::DISPID id;
        com::Variant value;
    };
    // "Name" and "NamePronounce" stand for Label and LabelPronounce, and "Icon", tested after the
    // loop, for Picture. The lower-case "latitude" is deliberate: the bag must find a name
    // whatever its case.
    const std::vector<Case> cases = {
        {"Name", spot::Label, com::Variant("港の見える丘")},
        {"NamePronounce", spot::LabelPronounce, com::Variant("みなとのみえるおか")},
        {"Longitude", spot::Longitude, com::Variant(int32_t{35000000})},
        {"latitude", spot::Latitude, com::Variant(int32_t{12000000})},
        {"URL", spot::URL, com::Variant("http://example.com/spot")},
        {"Code", spot::Code, com::Variant(int32_t{1})},
        {"ID", spot::ID, com::Variant("Type=2&Record=7")},
        {"ZipCode", spot::ZipCode, com::Variant("231-0862")},
        {"HighwayCode", spot::HighwayCode, com::Variant(int32_t{3})},
    };
    auto s = newSpot();
    auto bag = bagOf(s.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bagName);
        // Write takes a pointer to a variant it could change, so it gets a copy and not the
        // constant case.
        com::Variant in(c.value);
        ASSERT_EQ(bag->Write(c.bagName, &in), com::S_OK);
        // Each value is checked twice, first through the dispatch id and then through the bag, so
        // a name that was written and read under the same wrong property would still be caught.
        EXPECT_TRUE(sameVariant(get(s.get(), c.id), c.value));
        com::Variant out;
        ASSERT_EQ(bag->Read(c.bagName, &out, nullptr), com::S_OK);
        EXPECT_TRUE(sameVariant(out, c.value));
    }
    auto picture = pictureOf(8, 8);
    com::Variant icon(static_cast<com::IDispatch*>(picture.get()));
    ASSERT_EQ(bag->Write("Icon", &icon), com::S_OK);
    EXPECT_EQ(get(s.get(), spot::Picture).pdispVal, picture.get());
    com::Variant iconBack;
    ASSERT_EQ(bag->Read("Icon", &iconBack, nullptr), com::S_OK);
    // Compared by address: the picture has to pass through the bag as the same object, not as a
    // copy.
    EXPECT_EQ(iconBack.pdispVal, picture.get());
    com::Variant type;
    // Type can be read through the bag like any property; the next test shows that writing it is
    // refused.
    ASSERT_EQ(bag->Read("Type", &type, nullptr), com::S_OK);
    EXPECT_EQ(type.toInt32(), lumvixObjectNone);
}

TEST(SpotObjectBag, FailuresAnswerEFailAndLeaveTheValueEmpty) {
    auto s = newSpot();
    auto bag = bagOf(s.get());
    // Names a spot does not have, members that are no properties, and a get-only property's write.
    for (const char* name : {"Description", "TK99GenreCode", "Surface", "Distance", "GetDistance", "Label2", ""}) {
        SCOPED_TRACE(name);
        // Starts with a number in it, so that finding it empty afterwards proves the failed Read
        // cleared it.
        com::Variant out(int32_t{99});
        EXPECT_EQ(bag->Read(name, &out, nullptr), com::E_FAIL);
        EXPECT_EQ(out.vt, com::VT_EMPTY);
        com::Variant in(int32_t{1});
        EXPECT_EQ(bag->Write(name, &in), com::E_FAIL);
    }
    com::Variant type(int32_t{lumvixObjectPolygon});
    EXPECT_EQ(bag->Write("Type", &type), com::E_FAIL);
    // The name is known here and only the conversion fails. The bag answers the same E_FAIL for
    // that as for a name it does not know.
    com::Variant notANumber("abc");
    EXPECT_EQ(bag->Write("Longitude", &notANumber), com::E_FAIL);

    // A null name or a null value is told apart from the failures above by E_POINTER, even when
    // the other argument is good.
    com::Variant v;
    EXPECT_EQ(bag->Read(nullptr, &v, nullptr), com::E_POINTER);
    EXPECT_EQ(bag->Read("Name", nullptr, nullptr), com::E_POINTER);
    EXPECT_EQ(bag->Write(nullptr, &v), com::E_POINTER);
    EXPECT_EQ(bag->Write("Name", nullptr), com::E_POINTER);
}

// Copying a plain bag that lacks "Icon" writes an empty value: the write must succeed.
TEST(SpotObjectBag, EmptyIconWriteSucceedsAndRemovesTheIcon) {
    auto s = newSpot();
    auto bag = bagOf(s.get());
    com::Variant empty;
    // The spot has no icon yet, so this is a removal with nothing to remove, and it has to succeed
    // all the same.
    EXPECT_EQ(bag->Write("Icon", &empty), com::S_OK);
    auto picture = pictureOf(8, 8);
    ASSERT_EQ(put(s.get(), spot::Picture, com::Variant(static_cast<com::IDispatch*>(picture.get()))), com::S_OK);
    EXPECT_EQ(bag->Write("icon", &empty), com::S_OK);
    com::Variant gone;
    ASSERT_EQ(bag->Read("Icon", &gone, nullptr), com::S_OK);
    EXPECT_TRUE(gone.vt == com::VT_EMPTY || !gone.pdispVal);
}

namespace {

bool callBool(com::IDispatch* d, com::DISPID id, com::Variant arg) {
    // Compared with VARIANT_FALSE because automation's true is -1 and not 1; anything but zero
    // counts as true.
    return com::call(d, id, arg).boolVal != com::VARIANT_FALSE;
}

}  // namespace

// The creating methods over 0, 1, 2 and n points, unlocked and locked.
TEST(SpotObjectCreate, EllipseTakesTheTwoCornersOfItsBox) {
    // Positions are in 1/256 arc-second, so a degree is 3600 * 256 = 921,600 and 139 degrees are
    // 128,102,400, well inside 32 bits. The box is 25600 / 256 = 100 seconds wide and 12800 / 256
    // = 50 seconds high.
    const int32_t w = 139 * 3600 * 256, s = 35 * 3600 * 256, e = w + 25600, n = s + 12800;
    struct Case {
        std::vector<int32_t> points;
        bool made;
    };
    // The corners come in both orders, south-east first and north-west first, and must give the
    // same box.
    const std::vector<Case> cases = {
        {{}, false},
        {{w, n}, false},
        {{w, n, e}, false},  // an odd count is no list of points
        {{e, s, w, n}, true},
        {{w, n, e, s, w + 5, s + 5}, true},  // the first two points make the box
    };
    for (bool locked : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.points.size() << " values, locked " << locked);
            auto spotObject = newSpot();
            // The lock is set before the shape is made, since it is the creating call itself that
            // has to respect it.
            ASSERT_EQ(put(spotObject.get(), spot::Lock, com::Variant(locked)), com::S_OK);
            const bool made = callBool(spotObject.get(), spot::CreateEllipse, int32s(c.points));
            EXPECT_EQ(made, c.made && !locked);
            // A refused call must not leave a kind behind without its shape, so Type is checked on
            // the failing cases too.
            EXPECT_EQ(get(spotObject.get(), spot::Type).toInt32(), made ? lumvixObjectEllipse : lumvixObjectNone);
            if (!made) continue;
            int32_t left = 0, top = 0, right = 0, bottom = 0;
            // GetWholeRect answers through its arguments: each variant refers to one of the
            // variables above, which the call fills in.
            com::Variant refs[] = {com::Variant::ref(&left), com::Variant::ref(&top), com::Variant::ref(&right),
                                   com::Variant::ref(&bottom)};
            com::Variant ok = com::invoke(spotObject.get(), spot::GetWholeRect, com::DISPATCH_METHOD, refs, 4);
            EXPECT_NE(ok.boolVal, com::VARIANT_FALSE);
            EXPECT_EQ(left, w);
            // Latitude grows to the north, so top is the larger of the two values and bottom the
            // smaller.
            EXPECT_EQ(top, n);
            EXPECT_EQ(right, e);
            EXPECT_EQ(bottom, s);
            // An ellipse has a box and no list of points, so there is nothing for GetObject to
            // give.
            EXPECT_EQ(com::call(spotObject.get(), spot::GetObject).vt, com::VT_EMPTY);
        }
    }
}

// Lines and point sets over 0, 1, 2 and n points, unlocked and locked: the new Type, the object's
// points as GetObject and GetCoordinates give them.
TEST(SpotObjectCreate, LinesAndPointSets) {
    struct Maker {
        com::DISPID id;
        int32_t type;
    };
    const Maker makers[] = {{spot::CreatePolyline, lumvixObjectPolyline},
                            {spot::CreatePolypoints, lumvixObjectPolypoints},
                            {spot::CreateRoute, lumvixObjectRoute}};
    // None, one, two and five points: two is the fewest that makes a shape, so the second and
    // third lists sit on either side of the limit.
    const std::vector<std::vector<int32_t>> lists = {
        {}, {100, 200}, {100, 200, 300, 400}, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}};
    for (const Maker& m : makers) {
        for (bool locked : {false, true}) {
            for (const auto& points : lists) {
                SCOPED_TRACE(::testing::Message() << "type " << m.type << ", " << points.size() / 2 << " points, locked "
                                                  << locked);
                auto s = newSpot();
                ASSERT_EQ(put(s.get(), spot::Lock, com::Variant(locked)), com::S_OK);
                // Four values are two points. The lock wins over a list that would otherwise do.
                const bool expected = !locked && points.size() >= 4;
                EXPECT_EQ(callBool(s.get(), m.id, int32s(points)), expected);
                EXPECT_EQ(get(s.get(), spot::Type).toInt32(), expected ? m.type : lumvixObjectNone);
                if (!expected) continue;
                // The points must come back in the order they were given, neither sorted nor
                // thinned out nor closed with a repeat of the first.
                EXPECT_EQ(int32sOf(com::call(s.get(), spot::GetObject)), points);
                EXPECT_EQ(int32sOf(com::call(s.get(), spot::GetCoordinates, int32_t{25000})), points);
                com::Variant pointArray = get(s.get(), spot::PointArray);
                ASSERT_EQ(pointArray.vt, com::VT_DISPATCH);
                // Two values make one point, so the list of ten values must be counted as five.
                EXPECT_EQ(com::getProperty(pointArray.pdispVal, 1).toInt32(), static_cast<int32_t>(points.size() / 2));
            }
        }
    }
}

// A new route: a fixed node at every point, and search conditions that are all 0.
TEST(SpotObjectCreate, RouteNodesAndConditions) {
    auto s = newSpot();
    ASSERT_TRUE(callBool(s.get(), spot::CreateRoute, int32s({0, 0, 2560, 0, 2560, 2560})));
    // The map object is used directly from here on, outside the spot's own methods, so the test
    // takes the lock that guards the map objects. It is recursive, so calls below that take it
    // again on this thread don't block.
    std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
    // Null if the spot holds an object of another class, so the check that follows tests the class
    // as well as its presence.
    auto* route = dynamic_cast<CMomRoute*>(objectOf(s)->mapObject());
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->GetPointCount(), 3);
    CMomPointArray* nodes = route->GetPoints(25000);
    for (int32_t i = 0; i < nodes->GetSize(); ++i) {
        auto* node = dynamic_cast<CMomRouteNode*>(nodes->GetAt(i));
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->IsNode());
        EXPECT_TRUE(node->IsFixed());
    }
    // GetPoints hands its caller a reference, which is given back here; nodes must not be used
    // after this line.
    nodes->Release();
    const TKPathCond& c = route->GetPathCond();
    for (uint8_t v : {c.roadMode, c.turnCostMode, c.linkCostMode, c.hierarchyMode, c.highwayMode, c.ferryMode,
                      c.roadClass7Mode, c.nibbles})
        EXPECT_EQ(v, 0);
}

// A new shape replaces the old one; the edge settings reach the line.
TEST(SpotObjectCreate, NewShapeReplacesTheOldAndTakesTheEdges) {
    auto s = newSpot();
    // The edge settings are put while there is no line yet. The spot has to keep them and apply
    // them when the polyline is made.
    ASSERT_EQ(put(s.get(), spot::EdgeEnd, com::Variant(int16_t{lumvixEdgeArrow})), com::S_OK);
    ASSERT_EQ(put(s.get(), spot::EdgeBeginWidth, com::Variant(int32_t{80})), com::S_OK);
    // An ellipse comes first so that the polyline has an object to replace; its kind must not
    // survive in Type.
    ASSERT_TRUE(callBool(s.get(), spot::CreateEllipse, int32s({0, 100, 100, 0})));
    ASSERT_TRUE(callBool(s.get(), spot::CreatePolyline, int32s({0, 0, 50, 50, 100, 0})));
    EXPECT_EQ(get(s.get(), spot::Type).toInt32(), lumvixObjectPolyline);
    std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
    auto* line = dynamic_cast<CMomPolypoints*>(objectOf(s)->mapObject());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetEndEdge(), CMomPointArray::arrow);
    // Only the end was given an arrow, so the beginning has to stay plain; the two settings must
    // not be mixed up.
    EXPECT_EQ(line->GetBeginEdge(), CMomPointArray::plain);
    EXPECT_EQ(line->GetEdgeBeginWidth(), 80);
    // The spot has one width for both ends, so the 80 put as EdgeBeginWidth shows up at the end of
    // the line too.
    EXPECT_EQ(line->GetEdgeEndWidth(), 80);
}

// Deleting and adding nodes: a line keeps at least two points.
TEST(SpotObjectCreate, DeleteAndAddPoints) {
    auto s = newSpot();
    ASSERT_TRUE(callBool(s.get(), spot::CreatePolyline, int32s({0, 0, 1000, 0, 1000, 1000})));
    // Three points have the indexes 0 to 2, so 3 is the first one past the end. It and -1 must
    // change nothing.
    EXPECT_FALSE(callBool(s.get(), spot::DeletePoint, com::Variant(int32_t{3})));
    EXPECT_FALSE(callBool(s.get(), spot::DeletePoint, com::Variant(int32_t{-1})));
    EXPECT_TRUE(callBool(s.get(), spot::DeletePoint, com::Variant(int32_t{1})));
    EXPECT_EQ(int32sOf(com::call(s.get(), spot::GetObject)), (std::vector<int32_t>{0, 0, 1000, 1000}));
    // The index is valid, but two points are left and a line keeps at least that many.
    EXPECT_FALSE(callBool(s.get(), spot::DeletePoint, com::Variant(int32_t{0})));
    // The new point goes halfway between the named point and the next one: after point 0, between
    // (0, 0) and (1000, 1000), that is (500, 500), which takes index 1.
    EXPECT_TRUE(com::call(s.get(), spot::AddPoint, int32_t{0}, int32_t{25000}).boolVal != com::VARIANT_FALSE);
    EXPECT_EQ(int32sOf(com::call(s.get(), spot::GetObject)), (std::vector<int32_t>{0, 0, 500, 500, 1000, 1000}));
    EXPECT_FALSE(com::call(s.get(), spot::AddPoint, int32_t{3}, int32_t{25000}).boolVal != com::VARIANT_FALSE);
    // The line has three points again, so both indexes used below would be accepted on an unlocked
    // spot and only the lock can be the reason for the refusal.
    ASSERT_EQ(put(s.get(), spot::Lock, com::Variant(true)), com::S_OK);
    EXPECT_FALSE(callBool(s.get(), spot::DeletePoint, com::Variant(int32_t{1})));
    EXPECT_FALSE(com::call(s.get(), spot::AddPoint, int32_t{0}, int32_t{25000}).boolVal != com::VARIANT_FALSE);
}

TEST(SpotObjectCreate, PointShapesRefuseFewerThanTwoPoints) {
    for (com::DISPID id : {spot::CreatePolyline, spot::CreatePolypoints, spot::CreateRoute}) {
        SCOPED_TRACE(id);
        auto spotObject = newSpot();
        EXPECT_FALSE(callBool(spotObject.get(), id, int32s({})));
        EXPECT_FALSE(callBool(spotObject.get(), id, int32s({1000, 2000})));
        // A single number is no array of points; the answer is the same false as for too few
        // points.
        EXPECT_FALSE(callBool(spotObject.get(), id, com::Variant(int32_t{5})));
        EXPECT_EQ(get(spotObject.get(), spot::Type).toInt32(), lumvixObjectNone);
    }
}

// A point spot: its position is its extent and its only coordinate; it has no length or area.
TEST(SpotObjectGeometry, PointSpot) {
    auto s = newSpot();
    ASSERT_EQ(put(s.get(), spot::Longitude, com::Variant(int32_t{1000})), com::S_OK);
    ASSERT_EQ(put(s.get(), spot::Latitude, com::Variant(int32_t{2000})), com::S_OK);
    // Without a shape the coordinates are the Longitude and Latitude just put, in that order, as
    // one pair.
    EXPECT_EQ(int32sOf(com::call(s.get(), spot::GetCoordinates, int32_t{25000})), (std::vector<int32_t>{1000, 2000}));
    EXPECT_EQ(com::call(s.get(), spot::GetDistance, int32_t{25000}).dblVal, 0.0);
    EXPECT_EQ(com::call(s.get(), spot::GetSurface, int32_t{25000}).dblVal, 0.0);
    EXPECT_EQ(com::call(s.get(), spot::GetObject).vt, com::VT_EMPTY);
    // The position is not an editable point, so even index 0 can't be deleted.
    EXPECT_FALSE(callBool(s.get(), spot::DeletePoint, com::Variant(int32_t{0})));
    com::Variant pointArray = get(s.get(), spot::PointArray);
    EXPECT_TRUE(pointArray.vt == com::VT_EMPTY || !pointArray.pdispVal);
}

// A square of one minute of arc on each side at the equator: sides of about 1,843 m (north-south)
// and 1,855 m (east-west) on the Bessel ellipsoid.
TEST(SpotObjectGeometry, DistanceAndSurfaceOfASquare) {
    const int32_t side = 60 * 256;
    auto s = newSpot();
    auto* spotObject = objectOf(s);
    ASSERT_NE(spotObject, nullptr);
    auto* box = new CMomRectangle(new CMomPoint256(0, side), new CMomSize256(side, side), 0x20);
    // A spot that accepts the object takes over the caller's reference, which is why the rectangle
    // is not released in this test.
    ASSERT_EQ(spotObject->setMapObject(lumvixObjectRectangle, new CMomRectangleObject(box, 0)), com::S_OK);
    EXPECT_EQ(get(s.get(), spot::Type).toInt32(), lumvixObjectRectangle);
    const double perimeter = com::call(s.get(), spot::GetDistance, int32_t{25000}).dblVal;
    const double surface = com::call(s.get(), spot::GetSurface, int32_t{25000}).dblVal;
    // The sides add up to 2 * 3698.2 = 7396.4 m, and one percent allows about 74 m either way.
    // That leaves room for the rounded side lengths but not for a missing side.
    EXPECT_NEAR(perimeter, 2 * (1842.9 + 1855.3), 2 * (1842.9 + 1855.3) * 0.01);
    EXPECT_NEAR(surface, 1842.9 * 1855.3, 1842.9 * 1855.3 * 0.01);
    // The four corners, each as longitude and latitude.
    EXPECT_EQ(int32sOf(com::call(s.get(), spot::GetCoordinates, int32_t{25000})).size(), 8u);

    // An object of another kind than the one named is refused and the spot keeps what it had.
    auto* other = new CMomEllipseObject(new CMomRectangle(new CMomPoint256(0, 0), new CMomSize256(1, 1), 0x20), 0);
    // The class is checked against the named kind before anything is replaced: an ellipse can't be
    // stored as a rectangle.
    EXPECT_EQ(spotObject->setMapObject(lumvixObjectRectangle, other), com::E_INVALIDARG);
    // After a refusal the reference still belongs to the caller, who has to give it back.
    other->Release();
    EXPECT_EQ(get(s.get(), spot::Type).toInt32(), lumvixObjectRectangle);
}

// One minute of arc east along the equator, then one minute north.
TEST(SpotObjectGeometry, DistanceOfALine) {
    const int32_t minute = 60 * 256;
    auto s = newSpot();
    ASSERT_TRUE(callBool(s.get(), spot::CreatePolyline, int32s({0, 0, minute, 0, minute, minute})));
    // The two legs make 3698.2 m. A length that also counted the way back to the start, about 2615
    // m, would be far outside the one percent allowed.
    EXPECT_NEAR(com::call(s.get(), spot::GetDistance, int32_t{25000}).dblVal, 1855.3 + 1842.9, 0.01 * 3698.2);
    EXPECT_EQ(com::call(s.get(), spot::GetSurface, int32_t{25000}).dblVal, 0.0);
}

TEST(SpotObjectGeometry, SurfaceOfASquarePolygon) {
    const int32_t minute = 60 * 256;
    auto s = newSpot();
    auto* points = new CMomPointArray();
    // The points are made with new and no other pointer to them is kept, so the array has to own
    // them before it goes into the polygon.
    points->AutoDelete(true);
    // The corners go round the square in order; crossing them over would enclose a different area.
    // Only the first spells out std::pair, which fixes the element type for the rest of the list.
    for (auto [x, y] : {std::pair{0, 0}, {minute, 0}, {minute, minute}, {0, minute}}) points->Add(new CMomPoint256(x, y));
    ASSERT_EQ(objectOf(s)->setMapObject(lumvixObjectPolygon, new CMomPolygon(points, 0)), com::S_OK);
    EXPECT_EQ(get(s.get(), spot::Type).toInt32(), lumvixObjectPolygon);
    EXPECT_NEAR(com::call(s.get(), spot::GetSurface, int32_t{25000}).dblVal, 1842.9 * 1855.3, 0.01 * 1842.9 * 1855.3);
    // Four points of two values each: the polygon closes itself, and the first point is not
    // repeated at the end of the list.
    EXPECT_EQ(int32sOf(com::call(s.get(), spot::GetObject)).size(), 8u);
}

// Page workers make spots and hand them to the GUI thread.
TEST(SpotObjectThreads, MadeOnAWorkerReadOnTheMainThread) {
    com::Ptr<com::IDispatch> made;
    std::thread worker([&] {
        auto s = newSpot();
        put(s.get(), spot::Label, com::Variant("作業スレッド"));
        put(s.get(), spot::Longitude, com::Variant(int32_t{123}));
        callBool(s.get(), spot::CreateEllipse, int32s({0, 2560, 2560, 0}));
        // The worker's own reference to the picture ends with the thread, so the picture read at
        // the end of the test is there only because the spot keeps one.
        auto picture = pictureOf(4, 4);
        put(s.get(), spot::Picture, com::Variant(static_cast<com::IDispatch*>(picture.get())));
        // This second reference keeps the spot alive after s is gone.
        made = s;
    });
    // made is written on the other thread without a lock. Joining first is what makes it right to
    // read it below.
    worker.join();
    ASSERT_TRUE(made);
    EXPECT_EQ(com::bstrView(get(made.get(), spot::Label).bstrVal), "作業スレッド");
    EXPECT_EQ(get(made.get(), spot::Longitude).toInt32(), 123);
    EXPECT_EQ(get(made.get(), spot::Type).toInt32(), lumvixObjectEllipse);
    EXPECT_GT(com::call(made.get(), spot::GetSurface, int32_t{25000}).dblVal, 0.0);
    EXPECT_NE(get(made.get(), spot::Picture).pdispVal, nullptr);
}
