// The spot object's stream and Clone: everything but UserData comes back, damaged streams fail
// cleanly, clones are independent.
#include "chartview/chartview_ids.h"
#include "chartview/spot_object.h"
#include "geostore/geometry/mom_point.h"
#include "geostore/geometry/mom_point_array.h"
#include "geostore/geometry/mom_rectangle.h"
#include "geostore/geometry/mom_size.h"
#include "geostore/model/global_sync.h"
#include "geostore/model/mom_object.h"
#include "geostore/shapes/bitmap.h"
#include "geostore/shapes/mom_string.h"
#include "geostore/shapes/polypoints.h"
#include "geostore/shapes/rect_object.h"
#include "geostore/shapes/road_point.h"
#include "geostore/shapes/route.h"
#include "platform/com/class_registry.h"
#include "platform/com/gui/ole_font.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/persist.h"
#include "platform/com/stream.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include <filesystem>
#include <mutex>
#include <fstream>
#include <iterator>
#include <vector>

using namespace chartview;

namespace {

// The EXPECT doesn't stop the test, so a failed creation still returns the pointer, possibly null,
// and the caller's next use of it is where things break off. Every spot in these tests is made
// here, except the clones and those restored by loadObjectFromBytes.
com::Ptr<com::IDispatch> createSpot(const com::CLSID& clsid) {
    com::Ptr<com::IDispatch> spot;
    EXPECT_EQ(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, DIID_ISpotObject, spot.putVoid()),
              com::S_OK);
    return spot;
}

// Sends the value as a one-element argument list. What invoke returns is dropped, so tests learn
// whether a put took effect by reading the property back or comparing propertiesOf.
void putOf(com::IDispatch* d, com::DISPID id, com::Variant value) {
    com::Variant list[] = {std::move(value)};
    com::invoke(d, id, com::DISPATCH_PROPERTYPUT, list, 1);
}

com::Variant getOf(com::IDispatch* d, com::DISPID id) { return com::getProperty(d, id); }

// Points travel to the creating methods as one flat array of alternating x and y, so {0, 0, 100,
// 0, 100, 100} is the three points (0, 0), (100, 0) and (100, 100).
com::Variant int32sOf(const std::vector<int32_t>& values) { return com::Variant(com::SafeArray::fromInt32s(values)); }

// The text form of every readable property (objects by what they hold), for comparing spots.
std::vector<std::string> propertiesOf(com::IDispatch* d, bool withUserData) {
    // Comparison works on text because a copy's font, picture and figure are other objects than
    // the source's, so their pointers would differ even for a perfect copy.
    std::vector<std::string> out;
    for (com::DISPID id :
         {spot::Lock, spot::TextAlign, spot::DrawStyle, spot::FillStyle, spot::BackColor, spot::ForeColor,
          spot::LineColor, spot::DrawWidth, spot::OffsetX, spot::OffsetY, spot::TextColor, spot::Longitude,
          spot::Latitude, spot::Text, spot::Visible, spot::LabelVisible, spot::IconVisible, spot::Code, spot::Label,
          spot::Type, spot::PrefCode, spot::EdgeBegin, spot::EdgeEnd, spot::EdgeBeginWidth, spot::EdgeBeginHeight,
          spot::Attribute, spot::Order, spot::LabelPronounce, spot::ZipCode, spot::Address, spot::Tel, spot::Fax,
          spot::URL, spot::Mail, spot::HighwayCode, spot::GenreCode, spot::AddressPronounce, spot::ID,
          spot::UserData}) {
        // Saving leaves UserData out while Clone keeps it, so the stream tests pass false here and
        // the clone test that compares it passes true.
        if (id == spot::UserData && !withUserData) continue;
        com::Variant v = getOf(d, id), text;
        // The variant type goes into the text beside the value, so a 16-bit 1 that comes back as a
        // 32-bit 1 counts as a difference. A value with no string form becomes "?", which still
        // records its type.
        out.push_back(std::to_string(id) + "=" + std::to_string(v.vt) + ":" +
                      (com::SUCCEEDED(com::detail::changeTo(v, com::VT_BSTR, text)) ? std::string(com::bstrView(text.bstrVal))
                                                                                    : "?"));
    }
    // Fonts are compared by face name alone; a change in another font attribute doesn't show up in
    // this list.
    com::Variant font = getOf(d, spot::Font), textFont = getOf(d, spot::TextFont);
    out.push_back("font " + com::fontDescriptionOf(font.pdispVal).name);
    out.push_back("text font " + com::fontDescriptionOf(textFont.pdispVal).name);
    com::Variant picture = getOf(d, spot::Picture);
    // A spot without a picture gives a null QImage, whose width and height are 0, so it reads
    // "picture 0x0". Only the size is compared, not the pixels.
    QImage image = picture.vt == com::VT_DISPATCH ? com::pictureImage(picture.pdispVal) : QImage();
    out.push_back("picture " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
    // The figure's points enter the comparison one number per entry. When the call gives no array,
    // no "p" entries are added, so a figure lost in a copy makes the two lists differ in length.
    com::Variant coordinates = com::call(d, spot::GetCoordinates, int32_t{25000});
    if (coordinates.vt & com::VT_ARRAY) {
        com::SafeArray a = com::SafeArray::copyOf(coordinates.parray);
        for (uint32_t i = 0; i < a.size(); ++i) out.push_back("p " + std::to_string(a.at(static_cast<int32_t>(i)).toInt32()));
    }
    return out;
}

// Builds the common starting spot: a point spot with no figure yet, carrying strings, 16-bit and
// 32-bit numbers, a flag, a negative offset, a font and a picture, so that one comparison
// exercises many value types.
com::Ptr<com::IDispatch> filledSpot() {
    auto s = createSpot(CLSID_SpotObject);
    putOf(s.get(), spot::Label, com::Variant("横浜港"));
    putOf(s.get(), spot::Text, com::Variant("説明"));
    // Degrees times 3600 times 256 gives 256ths of an arc second: 139 degrees becomes 128,102,400,
    // which still fits in 32 bits, and 35 degrees becomes 32,256,000.
    putOf(s.get(), spot::Longitude, com::Variant(int32_t{139 * 3600 * 256}));
    putOf(s.get(), spot::Latitude, com::Variant(int32_t{35 * 3600 * 256}));
    putOf(s.get(), spot::Code, com::Variant(int32_t{1}));
    putOf(s.get(), spot::Attribute, com::Variant(int32_t{58}));
    putOf(s.get(), spot::ZipCode, com::Variant("231-0001"));
    putOf(s.get(), spot::BackColor, com::Variant(int32_t{kNoColor}));
    putOf(s.get(), spot::FillStyle, com::Variant(int16_t{lumvixFillStyle050}));
    putOf(s.get(), spot::EdgeEnd, com::Variant(int16_t{lumvixEdgeArrow}));
    putOf(s.get(), spot::OffsetY, com::Variant(int32_t{-300}));
    putOf(s.get(), spot::LabelVisible, com::Variant(false));
    putOf(s.get(), spot::ID, com::Variant("Type=1&Record=9"));
    // This value must be set for the tests to mean anything: a load has to come back without it,
    // while a clone has to carry it.
    putOf(s.get(), spot::UserData, com::Variant(int32_t{12}));
    com::FontDescription d;
    d.name = "ＭＳ ゴシック";
    // The temporary pointer from createFont lives until the end of the statement, so the font
    // exists throughout the put; after that it depends on the spot's own reference.
    putOf(s.get(), spot::Font, com::Variant(static_cast<com::IDispatch*>(com::createFont(d).get())));
    // Width and height differ on purpose of the check: swapped dimensions would read "picture
    // 7x12" instead of "picture 12x7".
    QImage icon(12, 7, QImage::Format_RGB32);
    icon.fill(Qt::blue);
    putOf(s.get(), spot::Picture, com::Variant(static_cast<com::IDispatch*>(com::createPicture(icon).get())));
    return s;
}

// Writes the spot to a memory stream and returns the raw bytes. With the default clearDirty the
// call also marks the spot unmodified, and some tests call it for that effect alone and ignore the
// bytes.
std::vector<uint8_t> saved(com::IDispatch* d, bool clearDirty = true) {
    auto persist = com::Ptr<com::IDispatch>(d).query<com::IPersistStream>();
    EXPECT_TRUE(persist);
    auto stream = com::createMemoryStream();
    EXPECT_EQ(persist->Save(stream.get(), clearDirty), com::S_OK);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(com::readAllBytes(stream.get(), bytes), com::S_OK);
    return bytes;
}

// Loads into a new instance made from the class id the spot reports.
com::HRESULT loadInto(com::Ptr<com::IDispatch>& out, std::vector<uint8_t> bytes, com::IDispatch* source) {
    com::CLSID clsid{};
    EXPECT_EQ(com::Ptr<com::IDispatch>(source).query<com::IPersistStream>()->GetClassID(&clsid), com::S_OK);
    // The caller's pointer is filled before Load runs, so after a failure the test can still
    // inspect the target. Load's result is returned unchecked because many callers expect it to
    // fail.
    out = createSpot(clsid);
    auto stream = com::createMemoryStream(std::move(bytes));
    return out.query<com::IPersistStream>()->Load(stream.get());
}

}  // namespace

TEST(SpotStream, SaveThenLoadKeepsEverythingButUserData) {
    auto source = filledSpot();
    // A create id of 0 means no creating method is called and the spot stays a point; otherwise
    // points is the flat x, y array passed to that method.
    struct Shape {
        com::DISPID create;
        std::vector<int32_t> points;
    };
    // A point spot and each kind the creating methods make.
    const std::vector<Shape> shapes = {{0, {}},
                                       {spot::CreateEllipse, {0, 25600, 12800, 0}},
                                       {spot::CreatePolyline, {0, 0, 2560, 0, 2560, 2560}},
                                       {spot::CreatePolypoints, {10, 20, 30, 40, 50, 60, 70, 80}}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.create);
        auto s = filledSpot();
        if (shape.create) {
            // Creating methods report success as a VARIANT_BOOL, so the check is "not
            // VARIANT_FALSE" rather than a comparison with one particular true value.
            ASSERT_NE(com::call(s.get(), shape.create, int32sOf(shape.points)).boolVal, com::VARIANT_FALSE);
        }
        auto persist = s.query<com::IPersistStream>();
        // IsDirty answers with S_OK for modified and S_FALSE for unmodified. Both are success
        // codes, so a SUCCEEDED test could not tell them apart; the exact value has to be
        // compared.
        EXPECT_EQ(persist->IsDirty(), com::S_OK);
        std::vector<uint8_t> bytes = saved(s.get());
        EXPECT_EQ(persist->IsDirty(), com::S_FALSE);
        com::Ptr<com::IDispatch> loaded;
        ASSERT_EQ(loadInto(loaded, bytes, s.get()), com::S_OK);
        EXPECT_EQ(propertiesOf(loaded.get(), false), propertiesOf(s.get(), false));
        // The source had 12 here, so an empty variant shows that the value was left out of the
        // stream and not merely equal by chance.
        EXPECT_EQ(getOf(loaded.get(), spot::UserData).vt, com::VT_EMPTY);
        EXPECT_EQ(loaded.query<com::IPersistStream>()->IsDirty(), com::S_FALSE);
        // What loads saves again to the same bytes.
        EXPECT_EQ(saved(loaded.get()), bytes);
    }
}

namespace {

// AutoDelete is turned on before any point is added, since the points are created here with new
// and nothing else in these tests frees them. The line is returned as a raw pointer for the object
// constructor it is passed to.
CMomPointArray* lineOf(std::vector<std::pair<int32_t, int32_t>> points) {
    auto* line = new CMomPointArray();
    line->AutoDelete(true);
    for (auto [x, y] : points) line->Add(new CMomPoint256(x, y));
    return line;
}

// Spots of the kinds that are handed over in process, each with its object.
com::Ptr<com::IDispatch> spotWith(int32_t type) {
    // Starts from filledSpot and attaches a ready-made object through ISpotObjectAccess, for kinds
    // these tests don't build with a creating method. A type with no case, such as 0, gives back
    // the plain point spot.
    auto s = filledSpot();
    auto access = s.query<ISpotObjectAccess>();
    CMomObject* object = nullptr;
    switch (type) {
    case lumvixObjectRectangle:
        object = new CMomRectangleObject(new CMomRectangle(new CMomPoint256(100, 900), new CMomSize256(700, 800), 0x20), 7);
        break;
    case lumvixObjectPolygon:
        object = new CMomPolygon(lineOf({{0, 0}, {500, 0}, {500, 500}, {0, 500}}), 3);
        break;
    case lumvixObjectText:
    case lumvixObjectTextWithoutArrow: {
        // Both rectangles are held by local pointers that let go at the end of this case, whereas
        // the line is passed raw and not released here. Keep that difference when changing the
        // arguments.
        auto reference = com::Ptr<CMomRectangle>::adopt(
            new CMomRectangle(new CMomLometricPoint(0, 0), new CMomLometricSize(20, 20), 0x11));
        auto box = com::Ptr<CMomRectangle>::adopt(
            new CMomRectangle(new CMomLometricPoint(0, 0), new CMomLometricSize(60, 30), 0));
        auto* text = new CMomString(reference.get(), lineOf({{20, 20}, {60, 60}, {100, 100}}), box.get(), "注記",
                                    0x0000FF, 0x11);
        text->Relink();
        // The arrow flag is the only thing that differs between the two text kinds built here, and
        // TypeMustFitTheObject relies on the spot telling them apart by more than the stored type.
        text->SetArrowed(type == lumvixObjectText);
        object = text;
        break;
    }
    case lumvixObjectPicture:
    case lumvixObjectFixedPicture: {
        QImage image(6, 4, QImage::Format_ARGB32);
        image.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto* picture = new CMomBitmapHandler();
        // The data pointer is taken only after the image has been written, because the byte array
        // grows during the save and may move its storage.
        const auto* data = reinterpret_cast<const uint8_t*>(png.constData());
        // The overload decides the kind of picture: the call without the 25000 argument makes the
        // fixed one, the call with it makes the other. PictureKindsFollowTheirSize depends on this
        // pairing.
        const bool loaded = type == lumvixObjectFixedPicture
                                ? picture->Load(new CMomPoint256(1000, 2000), data, static_cast<uint32_t>(png.size()), 0x20)
                                : picture->Load(new CMomPoint256(1000, 2000), 25000, data,
                                                static_cast<uint32_t>(png.size()), 0x20);
        EXPECT_TRUE(loaded);
        object = picture;
        break;
    }
    default:
        return s;
    }
    EXPECT_EQ(access->setMapObject(type, object), com::S_OK);
    return s;
}

}  // namespace

// Objects the control hands over in process: each kind comes back with its class and geometry.
TEST(SpotStream, HandedOverKindsComeBack) {
    for (int32_t type : {lumvixObjectRectangle, lumvixObjectPolygon, lumvixObjectText, lumvixObjectTextWithoutArrow,
                         lumvixObjectPicture, lumvixObjectFixedPicture}) {
        SCOPED_TRACE(type);
        auto s = spotWith(type);
        // Stops early if the spot didn't accept the object; otherwise the comparisons below could
        // pass on two spots that both lack it.
        ASSERT_EQ(getOf(s.get(), spot::Type).toInt32(), type);
        const std::vector<uint8_t> bytes = saved(s.get());
        com::Ptr<com::IDispatch> loaded;
        ASSERT_EQ(loadInto(loaded, bytes, s.get()), com::S_OK);
        EXPECT_EQ(propertiesOf(loaded.get(), false), propertiesOf(s.get(), false));
        EXPECT_EQ(saved(loaded.get()), bytes);
        // mapObject hands out plain pointers that are not released here; they are used only while
        // the spots s and loaded are alive.
        CMomObject* a = s.query<ISpotObjectAccess>()->mapObject();
        CMomObject* b = loaded.query<ISpotObjectAccess>()->mapObject();
        ASSERT_NE(b, nullptr);
        // The loaded object has to be a separate instance of the same class with the same code; a
        // shared pointer would pass the two checks that follow without proving anything.
        EXPECT_NE(a, b);
        EXPECT_EQ(b->GetMomName(), a->GetMomName());
        EXPECT_EQ(b->GetCode(), a->GetCode());
        // The variant returned by Clone is a temporary that drops its reference at the end of the
        // statement, so the copy is kept in a Ptr with a reference of its own.
        com::Ptr<com::IDispatch> copy(com::call(s.get(), spot::Clone).pdispVal);
        EXPECT_EQ(getOf(copy.get(), spot::Type).toInt32(), type);
        EXPECT_NE(copy.query<ISpotObjectAccess>()->mapObject(), a);
    }
}

// A picture object of the wrong size kind does not fit the type.
TEST(SpotStream, PictureKindsFollowTheirSize) {
    auto fixed = spotWith(lumvixObjectFixedPicture);
    CMomObject* object = fixed.query<ISpotObjectAccess>()->mapObject();
    // The first spot still holds this object, so the test takes an extra reference before offering
    // it to a second spot and gives it back once the offer has been refused.
    object->AddRef();
    EXPECT_EQ(spotWith(0).query<ISpotObjectAccess>()->setMapObject(lumvixObjectPicture, object), com::E_INVALIDARG);
    object->Release();
}

// A stream whose Type names another kind than its object fails.
TEST(SpotStream, TypeMustFitTheObject) {
    auto s = spotWith(lumvixObjectText);
    std::vector<uint8_t> bytes = saved(s.get());
    // Only this one byte changes. The object data after it still describes a text with an arrow,
    // so the load must notice the contradiction instead of trusting the type.
    bytes[6] = static_cast<uint8_t>(lumvixObjectTextWithoutArrow);  // Type, right after magic and version
    com::Ptr<com::IDispatch> loaded;
    EXPECT_EQ(loadInto(loaded, bytes, s.get()), com::E_FAIL);
    // A refused stream must leave the new spot without any figure, not with the object that had
    // already been read.
    EXPECT_EQ(getOf(loaded.get(), spot::Type).toInt32(), lumvixObjectNone);
}

// Saving marks the spot clean; any put or change of its figure marks it modified again.
TEST(SpotStream, DirtyFlag) {
    auto s = createSpot(CLSID_SpotObject);
    auto persist = s.query<com::IPersistStream>();
    // Called only to clear the modified flag, so that the put below is the one thing that can set
    // it again.
    saved(s.get());
    EXPECT_EQ(persist->IsDirty(), com::S_FALSE);
    putOf(s.get(), spot::Tel, com::Variant("045-000-0000"));
    EXPECT_EQ(persist->IsDirty(), com::S_OK);
    // Saving with clearDirty false writes the same stream but leaves the spot modified, as is
    // needed when a copy is written elsewhere.
    const std::vector<uint8_t> bytes = saved(s.get(), false);
    EXPECT_EQ(persist->IsDirty(), com::S_OK);
    uint64_t size = 0;
    EXPECT_EQ(persist->GetSizeMax(&size), com::S_OK);
    // The COM contract asks GetSizeMax only for an upper bound; this test holds the spot to the
    // exact number of bytes Save writes, so a new stored field must be counted there too.
    EXPECT_EQ(size, bytes.size());
    // Resets the flag once more; without this the earlier Tel change would still keep the spot
    // modified and the figure check would prove nothing.
    saved(s.get());
    EXPECT_NE(com::call(s.get(), spot::CreatePolyline, int32sOf({0, 0, 1, 1})).boolVal, com::VARIANT_FALSE);
    EXPECT_EQ(persist->IsDirty(), com::S_OK);
    com::CLSID clsid{};
    EXPECT_EQ(persist->GetClassID(&clsid), com::S_OK);
    EXPECT_EQ(clsid, CLSID_SpotObject);
}

TEST(SpotStream, RectangleKeepsItsBox) {
    auto s = filledSpot();
    auto access = s.query<ISpotObjectAccess>();
    auto* box = new CMomRectangle(new CMomPoint256(100, 900), new CMomSize256(700, 800), 0x20);
    ASSERT_EQ(access->setMapObject(lumvixObjectRectangle, new CMomRectangleObject(box, 7)), com::S_OK);
    com::Ptr<com::IDispatch> loaded;
    ASSERT_EQ(loadInto(loaded, saved(s.get()), s.get()), com::S_OK);
    EXPECT_EQ(propertiesOf(loaded.get(), false), propertiesOf(s.get(), false));
    // The 7 is read from the loaded object itself, and it differs from the 1 that filledSpot puts
    // in the spot's Code property.
    EXPECT_EQ(loaded.query<ISpotObjectAccess>()->mapObject()->GetCode(), 7u);
}

// Every cut of a good stream, and every byte of it flipped, fails cleanly or loads; the spot that
// failed keeps what it had.
TEST(SpotStream, TruncatedAndCorruptedStreamsFailCleanly) {
    auto s = filledSpot();
    ASSERT_NE(com::call(s.get(), spot::CreateEllipse, int32sOf({0, 2560, 2560, 0})).boolVal, com::VARIANT_FALSE);
    const std::vector<uint8_t> good = saved(s.get());
    // Runs from the empty stream up to one byte short of the full one, so every length tried is
    // incomplete and must be refused.
    for (std::size_t n = 0; n < good.size(); ++n) {
        com::Ptr<com::IDispatch> target;
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_NE(loadInto(target, cut, s.get()), com::S_OK) << "cut at " << n;
        // The target is new, so no type and an empty label are what it had before. A cut near the
        // end, after the label has been read, must therefore not leave that label behind.
        EXPECT_EQ(getOf(target.get(), spot::Type).toInt32(), lumvixObjectNone);
        EXPECT_EQ(com::bstrView(getOf(target.get(), spot::Label).bstrVal), "");
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        // The three masks damage a byte in different ways: 0x05 becomes 0xFA with all bits
        // inverted, 0x85 with only the top bit changed and 0x04 with only the lowest. That tries
        // wildly wrong values as well as near misses in lengths and counts.
        for (uint8_t flip : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x01}}) {
            std::vector<uint8_t> bad = good;
            bad[i] ^= flip;
            com::Ptr<com::IDispatch> target;
            loadInto(target, bad, s.get());  // either result; it must not crash or hang
        }
    }
    // Seeds kept beside the test: damaged streams found worth keeping.
    const std::filesystem::path seeds = std::filesystem::path(CHARTVIEW_TEST_DATA) / "stream_seeds";
    // Counts the seeds so that an empty directory fails the test at the end instead of passing
    // without having loaded anything.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep the compiler from reading this line
        // as a function declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        com::Ptr<com::IDispatch> target;
        // Unlike the flipped bytes above, each seed has to be refused; a file that loads
        // successfully doesn't belong in this directory.
        EXPECT_NE(loadInto(target, bytes, s.get()), com::S_OK) << entry.path();
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(SpotClone, IsADeepIndependentCopy) {
    auto source = filledSpot();
    ASSERT_NE(com::call(source.get(), spot::CreateEllipse, int32sOf({0, 2560, 2560, 0})).boolVal, com::VARIANT_FALSE);
    // The snapshot includes UserData and is used twice: the clone must equal it at once, and the
    // source must still equal it after the clone has been changed.
    const auto before = propertiesOf(source.get(), true);
    com::Variant made = com::call(source.get(), spot::Clone);
    ASSERT_EQ(made.vt, com::VT_DISPATCH);
    com::Ptr<com::IDispatch> copy(made.pdispVal);
    ASSERT_NE(copy.get(), source.get());
    EXPECT_EQ(propertiesOf(copy.get(), true), before);
    EXPECT_NE(copy.query<ISpotObjectAccess>()->mapObject(), source.query<ISpotObjectAccess>()->mapObject());

    putOf(copy.get(), spot::Label, com::Variant("別名"));
    putOf(copy.get(), spot::UserData, com::Variant(int32_t{13}));
    putOf(copy.get(), spot::ID, com::Variant("Type=1&Record=10"));
    // The font is changed in place through the object the property returns, not replaced by a put.
    // Only this way would a font object shared between source and clone show up in the source's
    // snapshot.
    com::putProperty(getOf(copy.get(), spot::TextFont).pdispVal, com::DISPID_FONT_NAME, com::Variant("System"));
    // Other coordinates than the source's ellipse, so a shared figure would alter the source's "p"
    // entries.
    ASSERT_NE(com::call(copy.get(), spot::CreateEllipse, int32sOf({5000, 9000, 9000, 5000})).boolVal,
              com::VARIANT_FALSE);
    EXPECT_EQ(propertiesOf(source.get(), true), before);
}

// Points of a cloned line belong to the clone alone.
TEST(SpotClone, LinePointsAreCopied) {
    auto source = filledSpot();
    ASSERT_NE(com::call(source.get(), spot::CreatePolyline, int32sOf({0, 0, 100, 0, 100, 100})).boolVal,
              com::VARIANT_FALSE);
    com::Ptr<com::IDispatch> copy(com::call(source.get(), spot::Clone).pdispVal);
    ASSERT_TRUE(copy);
    // The clone loses one point and gains another; the source is read only afterwards, so a shared
    // point array would show in its size or its values.
    EXPECT_NE(com::call(copy.get(), spot::DeletePoint, int32_t{1}).boolVal, com::VARIANT_FALSE);
    EXPECT_NE(com::call(copy.get(), spot::AddPoint, int32_t{0}, int32_t{25000}).boolVal, com::VARIANT_FALSE);
    com::Variant sourcePoints = com::call(source.get(), spot::GetObject);
    com::SafeArray a = com::SafeArray::copyOf(sourcePoints.parray);
    // Three points make six numbers. Indexes 2 and 3 are the x and y of the second point, (100,
    // 0).
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a.at(2).toInt32(), 100);
    EXPECT_EQ(a.at(3).toInt32(), 0);
}

// A callout has no rectangle of its own: its extent is its leader line's.
TEST(SpotGeometry, TextExtentIsItsLeaderLine) {
    auto s = spotWith(lumvixObjectText);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // The method writes its results through these references, so the four integers must stay alive
    // until the call returns.
    com::Variant refs[] = {com::Variant::ref(&left), com::Variant::ref(&top), com::Variant::ref(&right),
                           com::Variant::ref(&bottom)};
    com::Variant ok = com::invoke(s.get(), spot::GetWholeRect, com::DISPATCH_METHOD, refs, 4);
    EXPECT_NE(ok.boolVal, com::VARIANT_FALSE);
    // The leader line runs from (20, 20) to (100, 100), and y grows upwards, so top is the larger
    // value, 100, and bottom is 20. If the text's two rectangles counted, left would be 0, because
    // both start at the origin.
    EXPECT_EQ(left, 20);
    EXPECT_EQ(top, 100);
    EXPECT_EQ(right, 100);
    EXPECT_EQ(bottom, 20);
}

namespace {

// Gives null when the spot holds no route. The pointer is borrowed from the spot and must not be
// used after the spot is gone or its object is replaced.
CMomRoute* routeOf(com::IDispatch* d) { return dynamic_cast<CMomRoute*>(com::Ptr<com::IDispatch>(d).query<ISpotObjectAccess>()->mapObject()); }

// GetPoints returns an array that has to be released, and this is done before returning; the node
// stays valid only because the route still holds it. The result is null if the point isn't a route
// node.
CMomRouteNode* nodeAt(CMomRoute* route, int32_t i) {
    CMomPointArray* nodes = route->GetPoints(25000);
    auto* node = dynamic_cast<CMomRouteNode*>(nodes->GetAt(i));
    nodes->Release();
    return node;
}

// Everything the route search and the guidance keep on a node, as text.
std::string nodeText(CMomRouteNode* n) {
    return std::to_string(n->x) + "," + std::to_string(n->y) + " flags " + std::to_string(n->GetNodeFlags()) +
           " sound " + std::to_string(n->GetSoundCode()) + " in " + std::to_string(n->GetInLinkCode()) + " out " +
           std::to_string(n->GetOutLinkCode()) + " angles " + std::to_string(n->GetOutAngle()) + "/" +
           std::to_string(n->GetInAngle()) + " facility " + std::to_string(n->GetFacil()) + " number " +
           std::to_string(n->GetRoadNumber()) + " name " + (n->GetName() ? n->GetName() : "<none>");
}

// Reads the route's nodes directly, so callers hold the global sync lock around it, as both route
// tests do.
std::vector<std::string> routeText(CMomRoute* route) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < route->GetPointCount(); ++i) out.push_back(nodeText(nodeAt(route, i)));
    const TKPathCond& c = route->GetPathCond();
    for (uint8_t v : {c.roadMode, c.turnCostMode, c.linkCostMode, c.hierarchyMode, c.highwayMode, c.ferryMode,
                      c.roadClass7Mode, c.nibbles})
        out.push_back("cond " + std::to_string(v));
    return out;
}

// No search is run: a route of four points is created and the attributes a search would leave are
// set by hand. Nodes 1 and 2 get different ones, so attributes stored against the wrong node show
// up in routeText.
com::Ptr<com::IDispatch> searchedRoute() {
    auto s = filledSpot();
    EXPECT_NE(com::call(s.get(), spot::CreateRoute, int32sOf({0, 0, 1280, 0, 2560, 1280, 2560, 2560})).boolVal,
              com::VARIANT_FALSE);
    // The route is changed directly from here on, not through the spot's methods, so the global
    // lock is held until the function returns.
    std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
    CMomRoute* route = routeOf(s.get());
    CMomRouteNode* middle = nodeAt(route, 1);
    middle->SetIsNode(0);
    middle->SetRoadNumber(246);
    middle->SetOutLinkCode(12);
    CMomRouteNode* turn = nodeAt(route, 2);
    turn->SetName("交差点");
    turn->SetSoundCode(4);
    turn->SetInLinkCode(3);
    turn->SetHasOutAngle(1);
    // The two angles have opposite signs and different sizes, so a lost sign or a swap of in and
    // out changes the "angles -900/450" text.
    turn->SetOutAngle(-900);
    turn->SetInAngle(450);
    turn->SetFacil(17);
    // GetPathCond returns a reference, so these assignments change the route's own conditions and
    // not a copy.
    route->GetPathCond().highwayMode = 2;
    route->GetPathCond().ferryMode = 1;
    return s;
}

}  // namespace

// A stored route comes back with every node's attributes and the search conditions.
TEST(SpotStream, RouteKeepsItsNodesAndConditions) {
    auto s = searchedRoute();
    const std::vector<uint8_t> bytes = saved(s.get());
    com::Ptr<com::IDispatch> loaded;
    ASSERT_EQ(loadInto(loaded, bytes, s.get()), com::S_OK);
    EXPECT_EQ(getOf(loaded.get(), spot::Type).toInt32(), lumvixObjectRoute);
    EXPECT_EQ(propertiesOf(loaded.get(), false), propertiesOf(s.get(), false));
    // Taken only after saving and loading are done; it protects the direct reads of nodes and
    // conditions that follow.
    std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
    ASSERT_NE(routeOf(loaded.get()), nullptr);
    EXPECT_EQ(routeText(routeOf(loaded.get())), routeText(routeOf(s.get())));
    // Checks the name itself as well, because the comparison above would also hold if both routes
    // had lost it.
    EXPECT_EQ(nodeText(nodeAt(routeOf(loaded.get()), 2)).find("name 交差点") != std::string::npos, true);
}

// A clone's route nodes are its own.
TEST(SpotClone, RouteNodesAreCopied) {
    auto source = searchedRoute();
    std::vector<std::string> before;
    {
        // The inner block releases the lock before Clone is called; only the snapshot needs it
        // here.
        std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
        before = routeText(routeOf(source.get()));
    }
    com::Ptr<com::IDispatch> copy(com::call(source.get(), spot::Clone).pdispVal);
    ASSERT_TRUE(copy);
    std::lock_guard<std::recursive_mutex> lock(*GetGlobalSyncObject());
    CMomRoute* route = routeOf(copy.get());
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(routeText(route), before);
    // Changes one item of each sort on the clone, a name, a sound code and a search condition, and
    // then removes a point, so sharing at any of these levels would alter the source's text.
    nodeAt(route, 2)->SetName("別の交差点");
    nodeAt(route, 0)->SetSoundCode(2);
    route->GetPathCond().highwayMode = 0;
    // Called while this thread still holds the global lock; the mutex is recursive, so the same
    // thread may lock it again.
    EXPECT_NE(com::call(copy.get(), spot::DeletePoint, int32_t{3}).boolVal, com::VARIANT_FALSE);
    EXPECT_EQ(routeText(routeOf(source.get())), before);
}

// As a record's object column keeps it: the class id, then the spot's stream; restored only as
// the spot object's own class.
TEST(SpotStream, RestoredFromAClassIdAndItsStream) {
    auto s = searchedRoute();
    std::vector<uint8_t> bytes;
    // Unlike saved(), this puts the class id in front of the stream, so the reader can create the
    // object without being told its class.
    ASSERT_EQ(com::saveObjectToBytes(s.get(), bytes), com::S_OK);
    const std::vector<com::CLSID> allowed = {CLSID_SpotObject};
    com::Ptr<com::IDispatch> back;
    ASSERT_EQ(com::loadObjectFromBytes(bytes, com::IDispatch::iid, back.putVoid(), &allowed), com::S_OK);
    EXPECT_EQ(propertiesOf(back.get(), false), propertiesOf(s.get(), false));
    // The same bytes were restored successfully just above, so the changed list of permitted
    // classes is the only reason for this refusal, and the output pointer has to stay null.
    const std::vector<com::CLSID> others = {com::CLSID_StdFont};
    com::Ptr<com::IDispatch> refused;
    EXPECT_NE(com::loadObjectFromBytes(bytes, com::IDispatch::iid, refused.putVoid(), &others), com::S_OK);
    EXPECT_FALSE(refused);
}
