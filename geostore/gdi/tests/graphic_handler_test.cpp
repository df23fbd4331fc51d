/*
 * Checks that CGraphicHandler keeps pictures intact through saving, loading and copying, reports
 * bad input as a result code, and reduces pictures to one bit. Three small generated pictures
 * stand for the 24, 8 and 1 bit cases, and samePixels compares them by resolved colour. The
 * display flags belong to the class and not to one handler, so the last test clears them before
 * and after its work.
 */
#include "geostore/gdi/graphic_handler.h"

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The widths 13, 10 and 9 of the three pictures give rows that do not fill whole four-byte groups,
// so the bitmap row padding is exercised too: 13 pixels of 3 bytes are 39 bytes, padded to 40.
QImage colourPicture() {
    QImage image(13, 7, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 19, y * 36, (x * y) % 256));
    return image;
}

// For an indexed image setPixel takes an index, and the remainder by 4 keeps it inside the
// four-entry colour table.
QImage indexedPicture() {
    QImage image(10, 5, QImage::Format_Indexed8);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, static_cast<uint>((x + y) % 4));
    return image;
}

QImage monoPicture() {
    QImage image(9, 9, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) image.setPixel(x, y, static_cast<uint>((x * y) % 3 == 0));
    return image;
}

// pixel() gives the resolved colour, so images of different storage formats can compare equal. The
// sizes are compared first so that b is never read outside its bounds.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

TEST(GraphicHandler, SaveAndLoadKeepPixelsAndBitsPerPixel) {
    struct Case {
        QImage image;
        int bits;
    };
    const Case cases[] = {{colourPicture(), 24}, {indexedPicture(), 8}, {monoPicture(), 1}};
    for (const Case& c : cases) {
        CGraphicHandler original;
        original.SetImage(c.image);
        // The RGB32 picture is stored with 32 bits per pixel but has to be reported as 24.
        EXPECT_EQ(original.GetBitsPerPixel(), c.bits);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(original.SaveMemory(bytes), CGraphicHandler::kSuccess);
        ASSERT_FALSE(bytes.empty());

        CGraphicHandler loaded;
        ASSERT_EQ(loaded.LoadBitmapMemory(bytes.data(), static_cast<int32_t>(bytes.size())), CGraphicHandler::kSuccess);
        EXPECT_EQ(loaded.GetBitsPerPixel(), c.bits);
        EXPECT_TRUE(samePixels(loaded.image(), c.image)) << c.bits;
    }
}

TEST(GraphicHandler, CopiesAreIndependentPictures) {
    CGraphicHandler original;
    original.SetImage(colourPicture());
    CGraphicHandler copy(original);
    // A plain QImage copy would share its buffer until written to; different addresses show that
    // the pixels were really copied. constBits is used because it does not detach a shared image.
    EXPECT_NE(copy.image().constBits(), original.image().constBits());
    copy.Monocrome(false);
    EXPECT_EQ(copy.GetBitsPerPixel(), 1);
    EXPECT_EQ(original.GetBitsPerPixel(), 24);
    EXPECT_TRUE(samePixels(original.image(), colourPicture()));

    CGraphicHandler assigned;
    assigned = original;
    original.Free();
    EXPECT_FALSE(original.IsAllocated());
    ASSERT_TRUE(assigned.IsAllocated());
    EXPECT_TRUE(samePixels(assigned.image(), colourPicture()));
}

TEST(GraphicHandler, BadInputIsAFailureResult) {
    CGraphicHandler handler;
    // The signature is right, but seven bytes are shorter than the 14-byte bitmap file header.
    const uint8_t garbage[] = {'B', 'M', 1, 2, 3, 4, 5};
    EXPECT_EQ(handler.LoadBitmapMemory(garbage, sizeof garbage), CGraphicHandler::kBadFormat);
    EXPECT_FALSE(handler.IsAllocated());
    EXPECT_EQ(handler.LoadBitmapMemory(nullptr, 10), CGraphicHandler::kNoPicture);
    std::vector<uint8_t> bytes{1, 2};
    // A failed save also empties the caller's vector, so old bytes cannot pass for a picture.
    EXPECT_EQ(handler.SaveMemory(bytes), CGraphicHandler::kNoPicture);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(handler.LoadFile("/nonexistent/picture.png", 24), CGraphicHandler::kBadFormat);
}

TEST(GraphicHandler, MonocromeReducesToOneBitOnScreenAndWhenPrinting) {
    for (bool printing : {false, true}) {
        CGraphicHandler handler;
        QImage grey(16, 16, QImage::Format_RGB32);
        grey.fill(qRgb(128, 128, 128));
        handler.SetImage(grey);
        EXPECT_EQ(handler.Monocrome(printing), 1);
        EXPECT_EQ(handler.GetBitsPerPixel(), 1);
        int black = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb p = handler.image().pixel(x, y);
                EXPECT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255));
                black += p == qRgb(0, 0, 0);
            }
        // Mid grey is dithered, not thresholded to one colour.
        EXPECT_GT(black, 64) << printing;
        EXPECT_LT(black, 192) << printing;
    }
    CGraphicHandler mono;
    // A picture that already has one bit per pixel must come through without a changed pixel.
    mono.SetImage(monoPicture());
    EXPECT_EQ(mono.Monocrome(true), 1);
    EXPECT_TRUE(samePixels(mono.image(), monoPicture()));
}

TEST(GraphicHandler, DisplayModeAnswersThePreviousFlags) {
    // Clears the flags that earlier callers may have left, so the next answer is 0.
    const uint32_t before = CGraphicHandler::SetDisplayMode(0xFFFFFFFF, 0);
    (void)before;
    EXPECT_EQ(CGraphicHandler::SetDisplayMode(0x0F, 0x35), 0u);
    // Only the bits in the mask change: 0x35 under mask 0x0F left 0x05, and 0xA0 under mask 0xF0
    // then makes 0xA5.
    EXPECT_EQ(CGraphicHandler::SetDisplayMode(0xF0, 0xA0), 0x05u);
    EXPECT_EQ(CGraphicHandler::SetDisplayMode(0xFFFFFFFF, 0), 0xA5u);
}

}  // namespace
