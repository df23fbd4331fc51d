/*
 * Exercises a holder for one picture object, from loading and ownership to placing and drawing it,
 * and the pair of functions that connect and disconnect COM event sinks. Pictures are made from
 * solid-coloured images, so single pixels show where a drawing begins and ends. A picture reaches
 * the holder either through SetPicture, which takes over the caller's reference, or through
 * LoadFromFile. The sink tests use small COM objects defined here, and the cookie from AdviseSink
 * is what UnadviseSink later needs to end the connection.
 */
#include "navpilot/shell/loaded_picture.h"

#include "platform/com/com.h"
#include "platform/com/gui/ole_picture.h"
#include "platform/com/stream.h"
#include "testing/com_references.h"
#include "testing/data_root.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using navpilot::CLoadedPicture;

QImage solidPicture(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A failed save is reported but does not stop the caller, which still gets the path. The file
// stays in the data root after the test.
std::filesystem::path writePng(const std::string& name, const QImage& image) {
    const auto path = torvek_testing::dataRoot() / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    return path;
}

using torvek_testing::referencesOf;

TEST(LoadedPicture, KeepingProportionsCentresThePictureInTheRectangle) {
    CLoadedPicture picture;
    // detach gives up the local reference and SetPicture takes it, so the two balance without an
    // extra AddRef.
    picture.SetPicture(com::createPicture(solidPicture(400, 200, Qt::red)).detach());
    QImage canvas = solidPicture(100, 100, Qt::white);
    {
        // The painter lives in its own block so that it has ended before the canvas pixels are
        // read.
        QPainter painter(&canvas);
        ASSERT_TRUE(picture.Draw(painter, QRect(0, 0, 100, 100), true));
    }
    // Drawn into (0, 25)-(100, 75): the rows just outside stay white.
    EXPECT_EQ(canvas.pixel(50, 24), qRgb(255, 255, 255));
    // The 400x200 picture is scaled by 1/4 to 100x50, and the 50 rows left over are split evenly:
    // 25 above and 25 below. Rows 25 to 74 are red.
    EXPECT_EQ(canvas.pixel(50, 25), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(0, 50), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(99, 74), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(50, 75), qRgb(255, 255, 255));
}

// With the flag the smaller of the two ratios sets the scale. A 300x300 picture in 100x60 at (10,
// 20) becomes 60x60, and its left edge is 10 + (100 - 60) / 2 = 30.
TEST(LoadedPicture, TargetRectangles) {
    struct Case {
        QSize picture;
        QRect rect;
        bool keep;
        QRect target;
    } cases[] = {
        {{400, 200}, {0, 0, 100, 100}, true, {0, 25, 100, 50}},
        {{200, 400}, {0, 0, 100, 100}, true, {25, 0, 50, 100}},
        {{300, 300}, {10, 20, 100, 60}, true, {30, 20, 60, 60}},
        // An empty rectangle is used as it is.
        {{300, 300}, {5, 5, 0, 40}, true, {5, 5, 0, 40}},
        // Without the flag: the natural size at the rectangle's corner, never stretched.
        {{400, 200}, {10, 20, 100, 100}, false, {10, 20, 400, 200}},
        {{30, 15}, {-5, 7, 100, 100}, false, {-5, 7, 30, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " keep " << c.keep);
        CLoadedPicture picture;
        picture.SetPicture(com::createPicture(solidPicture(c.picture.width(), c.picture.height(), Qt::blue)).detach());
        // DrawTarget only computes the rectangle, so no painter is needed. At 96 by 96 the
        // expected natural sizes equal the pixel sizes of the source images.
        EXPECT_EQ(picture.DrawTarget(c.rect, c.keep, 96, 96), c.target);
    }
}

TEST(LoadedPicture, WithoutTheFlagItIsDrawnAtItsNaturalSize) {
    CLoadedPicture picture;
    picture.SetPicture(com::createPicture(solidPicture(40, 20, Qt::green)).detach());
    QImage canvas = solidPicture(100, 100, Qt::white);
    {
        QPainter painter(&canvas);
        ASSERT_TRUE(picture.Draw(painter, QRect(10, 10, 80, 80), false));
    }
    // A 40x20 picture at (10, 10) covers columns 10 to 49 and rows 10 to 29. The next column and
    // the next row must still be white, although the rectangle passed in reaches further.
    EXPECT_EQ(canvas.pixel(10, 10), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(49, 29), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(50, 10), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(10, 30), qRgb(255, 255, 255));
    EXPECT_EQ(picture.GetSize(canvas), QSize(40, 20));
}

TEST(LoadedPicture, AnEmptyHolderHasNoSizeAndDrawsNothing) {
    CLoadedPicture picture;
    QImage canvas = solidPicture(10, 10, Qt::white);
    EXPECT_EQ(picture.GetSize(canvas), QSize(0, 0));
    QPainter painter(&canvas);
    // The false answer is how a caller learns that nothing was drawn; the size of an empty holder
    // is (0, 0), not an error.
    EXPECT_FALSE(picture.Draw(painter, QRect(0, 0, 10, 10), true));
    EXPECT_EQ(picture.GetPicture(), nullptr);
}

TEST(LoadedPicture, LoadsAFileAndKeepsTheHeldPictureWhenALoadFails) {
    CLoadedPicture picture;
    const auto good = writePng("navpilot-shell-picture.png", solidPicture(64, 32, Qt::yellow));
    ASSERT_TRUE(picture.LoadFromFile(good));
    // GetSize takes a paint device, but the answer is the picture's size: a 1x1 canvas still gives
    // 64x32.
    const QImage canvas = solidPicture(1, 1, Qt::white);
    EXPECT_EQ(picture.GetSize(canvas), QSize(64, 32));
    // Kept to compare identity later: the same pointer after a failed load shows that the picture
    // was not replaced by an equal copy.
    com::IUnknown* held = picture.GetPicture();
    ASSERT_NE(held, nullptr);

    const auto notAPicture = torvek_testing::dataRoot() / "navpilot-shell-text.png";
    std::ofstream(notAPicture) << "not a picture";
    // Three ways to fail: a path that does not exist, a file whose content is no image despite its
    // name, and a directory. The held picture must survive them in turn, since the loop goes on
    // with the same holder.
    for (const auto& path : {torvek_testing::dataRoot() / "missing.bmp", notAPicture, torvek_testing::dataRoot()}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(picture.LoadFromFile(path));
        EXPECT_EQ(picture.GetPicture(), held);
        EXPECT_EQ(picture.GetSize(canvas), QSize(64, 32));
    }
}

// An interface unrelated to pictures. It gives the tests a valid COM object that the holder has to
// refuse.
struct IPictureProbe : com::IUnknown {
    static constexpr com::IID iid = com::guid("{5E0A3C21-7C1F-4B7B-8E11-3A6E00000002}");
};
class PictureProbe : public com::Object<PictureProbe, IPictureProbe> {};

TEST(LoadedPicture, SetPictureTakesTheCallersReferenceAndRefusesOtherObjects) {
    CLoadedPicture holder;
    auto first = com::createPicture(solidPicture(8, 8, Qt::red));
    // Counts are compared with this starting value rather than with fixed numbers, so the test
    // does not depend on how many references a new picture has.
    const uint32_t before = referencesOf(first.get());
    // SetPicture consumes one reference. This AddRef supplies it, so that the local pointer keeps
    // its own and the object can still be inspected afterwards.
    first->AddRef();
    holder.SetPicture(first.get());
    EXPECT_EQ(referencesOf(first.get()), before + 1);  // the holder's; the passed one went to it

    auto other = com::make<PictureProbe>();
    const uint32_t otherBefore = referencesOf(other.get());
    other->AddRef();
    // A refused object also costs the caller its reference: the count goes up by one with AddRef
    // and back down inside SetPicture. The picture held before stays in place.
    holder.SetPicture(other.get());
    EXPECT_EQ(referencesOf(other.get()), otherBefore);  // released, not held
    EXPECT_EQ(holder.GetPicture(), static_cast<com::IUnknown*>(first.get()));

    auto second = com::createPicture(solidPicture(8, 8, Qt::blue));
    holder.SetPicture(second.detach());
    // Taking the second picture releases the first, which is back at its starting count.
    EXPECT_EQ(referencesOf(first.get()), before);
}

TEST(LoadedPicture, FileToStreamAnswers) {
    const auto path = torvek_testing::dataRoot() / "navpilot-shell-bytes.bin";
    std::ofstream(path, std::ios::binary) << "0123456789";
    // Both outputs start with values that no call would give, so the checks show that they were
    // really written.
    com::IStream* stream = reinterpret_cast<com::IStream*>(1);
    uint32_t size = 99;
    ASSERT_EQ(CLoadedPicture::FileToStream(path, &stream, &size), com::S_OK);
    // Reached only if the ASSERT above passed; otherwise the made-up pointer 1 would be adopted
    // and later released.
    auto owned = com::Ptr<com::IStream>::adopt(stream);
    EXPECT_EQ(size, 10u);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(com::readAllBytes(owned.get(), bytes), com::S_OK);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");

    // The missing file and the directory share one answer, E_ACCESSDENIED. The last case uses the
    // readable file again with an allocation failure requested, so only that can cause
    // E_OUTOFMEMORY.
    struct Case {
        std::filesystem::path path;
        uint64_t failAllocation;
        com::HRESULT answer;
    } cases[] = {
        {torvek_testing::dataRoot() / "missing.bin", 0, com::E_ACCESSDENIED},
        {torvek_testing::dataRoot(), 0, com::E_ACCESSDENIED},
        {path, 1, com::E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        com::AllocationFailure failure(c.failAllocation);
        stream = reinterpret_cast<com::IStream*>(1);
        size = 99;
        EXPECT_EQ(CLoadedPicture::FileToStream(c.path, &stream, &size), c.answer);
        // On failure the outputs are cleared, not left alone: the stream goes from 1 to null and
        // the size from 99 to 0, and the caller has nothing to release.
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(size, 0u);
    }
}

// ---- sinks

struct IPingEvents : com::IUnknown {
    static constexpr com::IID iid = com::guid("{5E0A3C21-7C1F-4B7B-8E11-3A6E00000003}");
    virtual com::HRESULT Ping() = 0;
};
// A valid event interface for which Source lists no connection point.
struct IOtherEvents : com::IUnknown {
    static constexpr com::IID iid = com::guid("{5E0A3C21-7C1F-4B7B-8E11-3A6E00000004}");
};
class Source : public com::Object<Source, IPictureProbe, com::ConnectionPoints<IPingEvents>> {
public:
    // Calls Ping on the connected sinks at once, so a test can read their counters right after it
    // returns.
    int ping() {
        return forEachSink<IPingEvents>([](IPingEvents* s) { s->Ping(); });
    }
};
// Goes through IPictureProbe so that the conversion to IUnknown follows one definite base of
// Source.
com::IUnknown* unknownOf(Source* s) { return static_cast<IPictureProbe*>(s); }

class PingSink : public com::Object<PingSink, IPingEvents> {
public:
    int pings = 0;
    com::HRESULT Ping() override {
        ++pings;
        return com::S_OK;
    }
};

TEST(Sinks, AdviseConnectsAndUnadviseDisconnects) {
    auto source = com::make<Source>();
    auto sink = com::make<PingSink>();
    const uint32_t cookie = navpilot::AdviseSink(unknownOf(source.get()), IPingEvents::iid, sink.get());
    ASSERT_NE(cookie, 0u);
    source->ping();
    EXPECT_EQ(sink->pings, 1);
    // Cookie 0 is what a failed AdviseSink returns, so passing it on must be harmless. The next
    // ping still arrives, taking the count from 1 to 2.
    navpilot::UnadviseSink(unknownOf(source.get()), IPingEvents::iid, 0);  // nothing for cookie 0
    source->ping();
    EXPECT_EQ(sink->pings, 2);
    navpilot::UnadviseSink(unknownOf(source.get()), IPingEvents::iid, cookie);
    // The count stays at 2 because the real cookie has ended the connection.
    source->ping();
    EXPECT_EQ(sink->pings, 2);
}

// Four separate causes give the same 0: a source without connection points, an interface the
// source does not offer, a sink that lacks the event interface, and a null source. Callers can
// test the cookie alone.
TEST(Sinks, AnyFailureGivesCookieZero) {
    auto source = com::make<Source>();
    auto sink = com::make<PingSink>();
    auto plain = com::make<PictureProbe>();
    EXPECT_EQ(navpilot::AdviseSink(plain.get(), IPingEvents::iid, sink.get()), 0u);               // no container
    EXPECT_EQ(navpilot::AdviseSink(unknownOf(source.get()), IOtherEvents::iid, sink.get()), 0u);  // no such point
    EXPECT_EQ(navpilot::AdviseSink(unknownOf(source.get()), IPingEvents::iid, plain.get()),
              0u);  // sink of another kind
    EXPECT_EQ(navpilot::AdviseSink(nullptr, IPingEvents::iid, sink.get()), 0u);
}

}  // namespace
