// The spot object as its clients see it: created by ProgID from the registered module, driven by
// dispatch id and through its bag.
#include "chartview/chartview_ids.h"
#include "chartview/spot_object.h"
#include "geostore/global_sync.h"
#include "geostore/mom_object.h"
#include "geostore/mom_point.h"
#include "geostore/mom_rectangle.h"
#include "geostore/mom_size.h"
#include "geostore/shapes/rect_object.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace chartview;

namespace {

com::Ptr<com::IDispatch> newSpot() {
    com::CLSID clsid;
    EXPECT_EQ(com::CLSIDFromProgID(kSpotObjectProgId, &clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_SpotObject);
    com::Ptr<com::IDispatch> spot;
    EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, DIID_ISpotObject, spot.putVoid()),
              com::S_OK);
    return spot;
}

com::HRESULT put(com::IDispatch* d, com::DISPID id, com::Variant value) {
    com::DISPID named = com::DISPID_PROPERTYPUT;
    com::DISPPARAMS params{&value, &named, 1, 1};
    return d->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
}

com::Variant get(com::IDispatch* d, com::DISPID id) {
    com::DISPPARAMS none{};
    com::Variant result;
    EXPECT_EQ(d->Invoke(id, com::GUID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              com::S_OK)
        << "dispid " << id;
    return result;
}

com::Variant int32s(std::vector<int32_t> values) {
    com::SafeArray a(com::VT_I4, static_cast<uint32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) a.set(static_cast<int32_t>(i), com::Variant(values[i]));
    return com::Variant(std::move(a));
}

std::vector<int32_t> int32sOf(const com::Variant& v) {
    std::vector<int32_t> out;
    if (!(v.vt & com::VT_ARRAY)) return out;
    com::SafeArray a = com::SafeArray::copyOf(v.parray);
    for (uint32_t i = 0; i < a.size(); ++i) out.push_back(a.at(static_cast<int32_t>(i)).toInt32());
    return out;
}

com::Ptr<com::IDispatch> pictureOf(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    return com::createPicture(image);
}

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
    struct Case {
        com::DISPID id;
        com::VARTYPE vt;
        com::Variant sample;
    };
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
        com::Variant fresh = get(spotObject.get(), id);
        ASSERT_EQ(fresh.vt, com::VT_BSTR);
        EXPECT_NE(fresh.bstrVal, nullptr);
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
    EXPECT_EQ(get(spotObject.get(), spot::Type).toInt32(), lumvixObjectNone);
}

TEST(SpotObject, DefaultsOfANewSpot) {
    auto s = newSpot();
    EXPECT_EQ(get(s.get(), spot::Lock).boolVal, com::VARIANT_FALSE);
    EXPECT_EQ(get(s.get(), spot::Visible).boolVal, com::VARIANT_TRUE);
    EXPECT_EQ(get(s.get(), spot::LabelVisible).boolVal, com::VARIANT_TRUE);
    EXPECT_EQ(get(s.get(), spot::IconVisible).boolVal, com::VARIANT_TRUE);
    EXPECT_EQ(get(s.get(), spot::UserData).vt, com::VT_EMPTY);
    EXPECT_EQ(get(s.get(), spot::ID).vt, com::VT_EMPTY);
    com::Variant picture = get(s.get(), spot::Picture);
    EXPECT_TRUE(picture.vt == com::VT_EMPTY || (picture.vt == com::VT_DISPATCH && !picture.pdispVal));
}

// A put of a value of another type converts it as automation does, or fails with a type mismatch.
TEST(SpotObject, PutsConvertTheirValues) {
    auto s = newSpot();
    ASSERT_EQ(put(s.get(), spot::Longitude, com::Variant("123456")), com::S_OK);
    EXPECT_EQ(get(s.get(), spot::Longitude).toInt32(), 123456);
    ASSERT_EQ(put(s.get(), spot::Label, com::Variant(int32_t{42})), com::S_OK);
    EXPECT_EQ(com::bstrView(get(s.get(), spot::Label).bstrVal), "42");
    EXPECT_TRUE(com::FAILED(put(s.get(), spot::Longitude, com::Variant("east"))));
    EXPECT_TRUE(com::FAILED(put(s.get(), spot::TextAlign, com::Variant(int32_t{100000}))));
}

// UserData and ID keep a copy of what was put and hand out copies.
TEST(SpotObject, VariantPropertiesAreCopies) {
    auto s = newSpot();
    com::SafeArray row(com::VT_VARIANT, 2);
    row.set(0, com::Variant(int32_t{5}));
    row.set(1, com::Variant("name"));
    com::Variant data(std::move(row));
    ASSERT_EQ(put(s.get(), spot::UserData, data), com::S_OK);
    com::Variant first = get(s.get(), spot::UserData);
    ASSERT_EQ(first.vt, com::VT_ARRAY | com::VT_VARIANT);
    EXPECT_NE(first.parray, data.parray);
    com::SafeArray::adopt(std::exchange(first.parray, nullptr));  // drop the caller's copy
    first.vt = com::VT_EMPTY;
    com::Variant second = get(s.get(), spot::UserData);
    ASSERT_EQ(second.vt, com::VT_ARRAY | com::VT_VARIANT);
    com::SafeArray back = com::SafeArray::copyOf(second.parray);
    EXPECT_EQ(back.at(0).toInt32(), 5);
    EXPECT_EQ(com::bstrView(back.at(1).bstrVal), "name");
}

TEST(SpotObject, PictureSetsTheIconSizeAndEmptyRemovesIt) {
    auto s = newSpot();
    auto picture = pictureOf(32, 16);
    ASSERT_EQ(put(s.get(), spot::Picture, com::Variant(picture.get())), com::S_OK);
    com::Variant back = get(s.get(), spot::Picture);
    ASSERT_EQ(back.vt, com::VT_DISPATCH);
    EXPECT_EQ(back.pdispVal, picture.get());
    auto access = s.query<ISpotObjectAccess>();
    ASSERT_TRUE(access);
    auto* object = static_cast<SpotObject*>(access.get());
    EXPECT_EQ(object->iconWidth(), com::getProperty(picture.get(), com::DISPID_PICT_WIDTH).toInt32());
    EXPECT_GT(object->iconWidth(), object->iconHeight());
    EXPECT_GT(object->iconHeight(), 0);

    // A locked spot keeps its icon, and the put still succeeds.
    ASSERT_EQ(put(s.get(), spot::Lock, com::Variant(true)), com::S_OK);
    EXPECT_EQ(put(s.get(), spot::Picture, com::Variant()), com::S_OK);
    EXPECT_EQ(get(s.get(), spot::Picture).pdispVal, picture.get());
    ASSERT_EQ(put(s.get(), spot::Lock, com::Variant(false)), com::S_OK);

    for (com::Variant none : {com::Variant(), com::Variant::null(), com::Variant(static_cast<com::IDispatch*>(nullptr))}) {
        ASSERT_EQ(put(s.get(), spot::Picture, com::Variant(picture.get())), com::S_OK);
        EXPECT_EQ(put(s.get(), spot::Picture, none), com::S_OK);
        com::Variant gone = get(s.get(), spot::Picture);
        EXPECT_TRUE(gone.vt == com::VT_EMPTY || !gone.pdispVal);
        EXPECT_EQ(object->iconWidth(), 0);
    }
    EXPECT_TRUE(com::FAILED(put(s.get(), spot::Picture, com::Variant("not a picture"))));
}

// TextFont answers the spot's own font object, so changes made on it stay; Font keeps a copy.
TEST(SpotObject, Fonts) {
    auto s = newSpot();
    com::Variant textFont = get(s.get(), spot::TextFont);
    ASSERT_EQ(textFont.vt, com::VT_DISPATCH);
    ASSERT_NE(textFont.pdispVal, nullptr);
    com::putProperty(textFont.pdispVal, com::DISPID_FONT_NAME, com::Variant("ＭＳ ゴシック"));
    com::Variant again = get(s.get(), spot::TextFont);
    EXPECT_EQ(com::fontDescriptionOf(again.pdispVal).name, "ＭＳ ゴシック");

    com::FontDescription d;
    d.name = "ＭＳ Ｐゴシック";
    d.size = com::CY{120000};
    auto mine = com::createFont(d);
    ASSERT_EQ(put(s.get(), spot::Font, com::Variant(static_cast<com::IDispatch*>(mine.get()))), com::S_OK);
    com::Variant held = get(s.get(), spot::Font);
    ASSERT_EQ(held.vt, com::VT_DISPATCH);
    EXPECT_NE(held.pdispVal, mine.get());
    EXPECT_EQ(com::fontDescriptionOf(held.pdispVal), d);
}
