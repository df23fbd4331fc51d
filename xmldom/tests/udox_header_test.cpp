// The one-include header is enough for the common read-modify-write round.
#include "xmldom/udox.h"

#include <gtest/gtest.h>

#include <memory>

TEST(UdoxHeaderTest, BuildWriteAndReadBack) {
    std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
    uDOX::Element* root = doc->CreateElement(u"objectstore");
    doc->AppendChild(root);
    uDOX::Element* property = doc->CreateElement(u"property");
    root->AppendChild(property);
    property->SetAttribute(u"name", u"\u540D\u524D");
    property->SetAttribute(u"vtype", u"8");
    // These characters have to be escaped on writing and restored on loading for the text to come
    // back equal.
    property->SetText(u"<value> & more");
    uDOX::MemoryOutputStream out(13);
    out.SetIndent(true);
    uDOX::WriterHandle handle(out);
    ASSERT_TRUE(doc->Write(handle, true));

    std::unique_ptr<uDOX::Document> again(uDOX::DOMImplementation().CreateDocument());
    // The source is told no encoding, so the last check shows that the 13 given to the output
    // stream is found again on loading.
    uDOX::MemoryInputSource source(out.GetBytes());
    ASSERT_TRUE(again->Load(source));
    // Asking for element nodes passes over white space that indenting may have put between the
    // tags.
    auto* read = static_cast<uDOX::Element*>(again->GetChild(0, uDOX::ELEMENT_NODE)->GetChild(0, uDOX::ELEMENT_NODE));
    EXPECT_EQ(read->GetAttribute(u"name"), u"\u540D\u524D");
    EXPECT_EQ(read->GetText(), u"<value> & more");
    EXPECT_EQ(again->GetOptions().encoding, 13);
}
