/*
 * Turns a spot container into an XML tree, and separately serialises such a tree to a byte stream.
 * Building takes the object paths from the container, resolves each to a spot object and fills one
 * element per spot through property gets by dispatch id. An unreadable property travels as a
 * private exception from the lowest helper up to MakeSpotHistoryElement, which turns it into null
 * and thereby ends the whole build. The result code tells a full list from a partial one that is
 * kept and from failures that leave no document, so a caller checks for a document before writing
 * it.
 */
#include "appservices/spot_history_document.h"

#include "platform/framework/byte_stream.h"
#include "platform/text/utf.h"
#include "xmldom/udox.h"

#include <memory>
#include <string>
#include <string_view>

namespace appservices {

namespace {

enum class ValueKind { Number, Text };

// One row of the table that drives fillSpot. The element name and the id's name may differ: "name"
// is read from Label, "description" from Text.
struct SpotChild {
    const char16_t* element;
    com::DISPID dispid;
    ValueKind kind;
};

// The children of "spot" before "position", in the order the reader expects them.
constexpr SpotChild kSpotChildren[] = {
    {u"order", spot_dispid::Order, ValueKind::Number},
    {u"prefcode", spot_dispid::PrefCode, ValueKind::Number},
    {u"highwaycode", spot_dispid::HighwayCode, ValueKind::Number},
    {u"attribute", spot_dispid::Attribute, ValueKind::Number},
    {u"name", spot_dispid::Label, ValueKind::Text},
    {u"namepronounce", spot_dispid::LabelPronounce, ValueKind::Text},
    {u"address", spot_dispid::Address, ValueKind::Text},
    {u"addresspronounce", spot_dispid::AddressPronounce, ValueKind::Text},
    {u"zipcode", spot_dispid::ZipCode, ValueKind::Text},
    {u"tel", spot_dispid::Tel, ValueKind::Text},
    {u"fax", spot_dispid::Fax, ValueKind::Text},
    {u"url", spot_dispid::URL, ValueKind::Text},
    {u"mail", spot_dispid::Mail, ValueKind::Text},
    {u"description", spot_dispid::Text, ValueKind::Text},
    {u"genre", spot_dispid::GenreCode, ValueKind::Text},
};

// Thrown only beneath fillSpot, which runs inside the try of MakeSpotHistoryElement, so it does
// not reach callers of the public functions.
struct PropertyUnreadable {};

// A property get by dispatch id; a failed Invoke or a value that does not convert to the kind
// counts as unreadable.
std::u16string readProperty(com::IDispatch* spot, com::DISPID id, ValueKind kind) {
    com::Variant value;
    com::DISPPARAMS none;
    const com::HRESULT hr = spot->Invoke(id, com::GUID_NULL, com::LOCALE_USER_DEFAULT, com::DISPATCH_PROPERTYGET,
                                         &none, &value, nullptr, nullptr);
    if (com::FAILED(hr)) throw PropertyUnreadable{};
    if (kind == ValueKind::Number) {
        // The conversion works in place, so a property that arrives in another type is accepted as
        // long as it converts.
        if (com::FAILED(value.tryChangeType(com::VT_I4))) throw PropertyUnreadable{};
        const std::string digits = std::to_string(value.lVal);
        // Digits and a minus sign are ASCII, so widening char by char yields correct UTF-16: -5
        // becomes u"-5".
        return std::u16string(digits.begin(), digits.end());
    }
    if (com::FAILED(value.tryChangeType(com::VT_BSTR))) throw PropertyUnreadable{};
    // Makes an owning string while `value` still holds the BSTR that the view looks into.
    return text::toUtf16(com::bstrView(value.bstrVal));
}

// A leaf element with its one text node (also when the text is empty), appended to the parent.
void appendLeaf(uDOX::Document& doc, uDOX::Node& parent, const char16_t* name, const std::u16string& text) {
    uDOX::Element* leaf = doc.CreateElement(name);
    // Appended before the text is set: from here the tree owns the leaf, so an exception from
    // SetText cannot leak it.
    parent.AppendChild(leaf);
    leaf->SetText(text);
}

uDOX::Element* appendElement(uDOX::Document& doc, uDOX::Node& parent, const char16_t* name) {
    uDOX::Element* element = doc.CreateElement(name);
    parent.AppendChild(element);
    return element;
}

// The table's children come first and "position" last, which is the order readers of the file
// expect. A failed read throws with the element half filled; the caller disposes of it.
void fillSpot(uDOX::Document& doc, uDOX::Element& element, com::IDispatch* spot) {
    for (const SpotChild& child : kSpotChildren)
        appendLeaf(doc, element, child.element, readProperty(spot, child.dispid, child.kind));
    uDOX::Element* position = appendElement(doc, element, u"position");
    uDOX::Element* point = appendElement(doc, *position, u"point");
    appendLeaf(doc, *point, u"longitude", readProperty(spot, spot_dispid::Longitude, ValueKind::Number));
    appendLeaf(doc, *point, u"latitude", readProperty(spot, spot_dispid::Latitude, ValueKind::Number));
}

}  // namespace

uDOX::Element* MakeSpotHistoryElement(uDOX::Document& document, com::IDispatch* spot) {
    // A node outside the tree is nobody's: the half-made element goes with its children.
    std::unique_ptr<uDOX::Element> element(document.CreateElement(u"spot"));
    // Only unreadable properties become null. An XML library exception passes through, and the
    // unique_ptr still frees the element.
    try {
        fillSpot(document, *element, spot);
    } catch (const PropertyUnreadable&) {
        return nullptr;
    }
    return element.release();
}

HistoryDocument BuildSpotHistoryDocument(spotdir::ISpotContainer* container, bool withStylesheet) {
    // The conditional has type std::string_view and so reaches the other overload. A bare string
    // literal as second argument would convert to bool and select this one.
    return BuildSpotHistoryDocument(container, withStylesheet ? std::string_view(kHistoryStylesheetName) : "");
}

HistoryDocument BuildSpotHistoryDocument(spotdir::ISpotContainer* container, std::string_view stylesheet) {
    HistoryDocument out;
    std::unique_ptr<uDOX::Document> doc(uDOX::DOMImplementation().CreateDocument());
    uDOX::Document& d = *doc;
    if (!stylesheet.empty()) {
        const std::u16string data = u"type=\"text/xsl\" href=\"" + text::toUtf16(stylesheet) + u"\"";
        // Appended before the root element so that the instruction precedes it in the output.
        d.AppendChild(d.CreateProcessingInstruction(u"xml-stylesheet", data));
    }
    uDOX::Element* root = appendElement(d, d, u"spotx");
    uDOX::Element* body = appendElement(d, *root, u"body");
    uDOX::Element* spotList = appendElement(d, *body, u"spotlist");

    int32_t count = 0;
    if (com::FAILED(container->get_Count(&count))) return out;
    spotdir::ObjectPathArray paths;
    if (com::FAILED(container->EnumObjectPath(paths.array(), paths.count()))) return out;

    // Set before the loop, so a container without paths gives Built with an empty "spotlist".
    out.result = HistoryBuild::Built;
    for (int32_t i = 0; i < paths.size(); ++i) {
        com::Ptr<com::IUnknown> object;
        // A call that succeeds but hands back no object counts as a failure too.
        if (com::FAILED(container->GetObject(paths[i], object.put())) || !object) {
            out.result = HistoryBuild::StoppedEarly;
            break;
        }
        com::Ptr<ISpotObjectDispatch> spot = object.query<ISpotObjectDispatch>();
        if (!spot) {
            out.result = HistoryBuild::StoppedEarly;
            break;
        }
        uDOX::Element* element = MakeSpotHistoryElement(d, spot.get());
        if (!element) {
            // The tree is dropped, but `spots` keeps its count: if the third spot fails, the
            // result has spots == 2 and a null document.
            out.result = HistoryBuild::PropertyFailed;
            return out;
        }
        spotList->AppendChild(element);
        ++out.spots;
    }
    // Reached after a break as well, which is how StoppedEarly keeps the spots gathered so far.
    out.document = std::move(doc);
    return out;
}

void WriteSpotHistoryFile(uDOX::Document& document, framework::ByteStream& out) {
    constexpr int32_t kShiftJis = 13;
    uDOX::MemoryOutputStream stream(kShiftJis);
    stream.SetIndent(true);
    uDOX::WriterHandle handle(stream);
    // The text is collected in memory first, so if serialising throws, nothing has been written to
    // `out`.
    document.Write(handle, true);
    out.write(stream.GetBytes().data(), stream.GetBytes().size());
}

}  // namespace appservices
