/*
 * Implements the content nodes of the XML tree: elements with their attribute lists, attributes,
 * character data, processing instructions, entity references and fragments. An element owns its
 * attributes and finds them by scanning the list or, past a threshold, through an index in a
 * process-wide table. Attaching comes before valuing, because an attribute's value is checked
 * against the declaration found under its element's name. In a validating document a value is
 * stored first, then checked, and put back if refused; ID and IDREF values are also entered in the
 * document's maps. Cloning of each node kind goes through a node factory.
 */
#include "xmldom/element.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "xmldom/document.h"
#include "xmldom/document_type.h"
#include "xmldom/name_chars.h"
#include "xmldom/node_factory.h"
#include "xmldom/string_table.h"

namespace uDOX {
namespace {

// Stands first in the renaming methods, so a refused name leaves the node as it was.
void RequireName(const DOMString& name) {
    if (!IsXmlName(name)) throw DOMException(INVALID_CHARACTER_ERR);
}

bool IsXmlSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// Splits a list-typed value at runs of white space. For " a  b " the tokens are "a" and "b": the
// trailing space moves start to the end of the value, where i equals start and nothing is pushed.
// An empty or blank value gives no tokens, which SetValue refuses.
std::vector<DOMString> SplitTokens(const DOMString& value) {
    std::vector<DOMString> tokens;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && IsXmlSpace(value[i])) ++i;
        std::size_t start = i;
        while (i < value.size() && !IsXmlSpace(value[i])) ++i;
        if (i > start) tokens.push_back(value.substr(start, i - start));
    }
    return tokens;
}

}  // namespace

// ---- Element ----

Element::Element(const DOMString& name) : ParentNode(ELEMENT_NODE, name) { new (&attributes_) CompactList<Attr*>; }

// The attribute list sits in raw storage inside the node, so a constructor has to build it with
// placement new before anything reads it, and ~Element has to destroy it by hand.
Element::Element(uint32_t name) : ParentNode(ELEMENT_NODE, name) { new (&attributes_) CompactList<Attr*>; }

Element::Element(const Element& source) : ParentNode(source) {
    new (&attributes_) CompactList<Attr*>;
    SetKindFlag(false);  // the source's index stays the source's
    SetKindBits(0);      // and so does its matched particle
    try {
        for (Attr* attr : source.attributes_) {
            // The copy gets its own attribute objects; sharing the source's pointers would have
            // both elements delete them.
            Attr* copy = static_cast<Attr*>(attr->CloneNode(true, nullptr));
            try {
                SetAttributeNode(copy);
            } catch (...) {
                // SetAttributeNode can throw after attaching (code 19). The copy is then in the
                // list and the outer handler deletes it; otherwise nothing owns it yet and it is
                // deleted here.
                if (copy->GetParentNode() != this) delete copy;
                throw;
            }
        }
    } catch (...) {
        // When a constructor throws, this class's destructor does not run, so the attributes
        // copied so far are freed here. The list is emptied so that it keeps no pointers to them.
        for (Attr* attr : attributes_) delete attr;
        attributes_.clear();
        throw;
    }
}

// The index goes first: it is keyed by this element's address, views the attributes' names and
// points to the attributes, so it must not outlive any of them. A later element at the same
// address would otherwise meet a stale entry.
Element::~Element() {
    DropAttributeIndex();
    for (Attr* attr : attributes_) delete attr;
    attributes_.~CompactList();
}

void Element::SetNodeName(const DOMString& name) {
    RequireName(name);
    Node::SetNodeName(name);
}

void Element::SetNodeValue(const DOMString&) {
    if (IsReadOnly()) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
}

NamedNodeMap* Element::GetAttributes() { return new ElementAttributeMap(this); }

// The lambda just names the factory method that copies this kind of node; the other node classes
// here differ in that one call.
Node* Element::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyElement(*this); });
}

void Element::SetOwnerDocument(Document* document) {
    Node::SetOwnerDocument(document);
    // Attributes are held in their own list, apart from the children, so they are told of the new
    // owner here.
    for (Attr* attr : attributes_) attr->SetOwnerDocument(document);
}

void Element::UpdateDepth() {
    uint8_t before = GetDepth();
    Node::UpdateDepth();
    // An unchanged depth leaves the attributes correct, which spares walking the list.
    if (GetDepth() == before) return;
    for (Attr* attr : attributes_) attr->UpdateDepth();
}

// An index out of range, negative included, answers null instead of throwing.
Attr* Element::GetAttributeAt(int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= attributes_.size()) return nullptr;
    return attributes_[static_cast<std::size_t>(index)];
}

namespace {

// Up to 16 attributes are searched by a plain scan; adding the 17th builds the index.
constexpr std::size_t kIndexedAttributeCount = 16;

// The lock guards the outer map alone. Index() hands out a raw pointer after releasing the lock,
// which works because each index is held by unique_ptr: entries added for other elements may
// rehash the outer map without moving it. Changing one element while another thread reads the same
// element is not covered by this lock.
struct AttributeIndexes {
    std::shared_mutex lock;
    std::unordered_map<const Element*, std::unique_ptr<std::unordered_map<std::u16string_view, Attr*>>> of;
};

AttributeIndexes& Indexes() {
    static AttributeIndexes* indexes = new AttributeIndexes;  // never destroyed, as the name table
    return *indexes;
}

}  // namespace

// The element's index, or null; the element's KindFlag says whether it has one.
Element::AttributeIndex* Element::Index() const {
    // Elements without an index leave here, so the common case never takes the shared lock.
    if (!KindFlag()) return nullptr;
    AttributeIndexes& indexes = Indexes();
    std::shared_lock<std::shared_mutex> guard(indexes.lock);
    auto it = indexes.of.find(this);
    return it == indexes.of.end() ? nullptr : it->second.get();
}

// Called on destruction and when an attribute is renamed. Clearing the flag sends FindAttribute
// back to the list scan until an index is built again.
void Element::DropAttributeIndex() noexcept {
    if (!KindFlag()) return;
    AttributeIndexes& indexes = Indexes();
    std::unique_lock<std::shared_mutex> guard(indexes.lock);
    indexes.of.erase(this);
    SetKindFlag(false);
}

// Finding is a pure read (documents may be read from several threads); the index is made and
// kept by the operations that change the list.
Attr* Element::FindAttribute(const DOMString& name) const {
    // When there is an index its answer is final: the list is not scanned after a miss, so
    // whatever adds, removes or renames an attribute must keep the index in step.
    if (AttributeIndex* index = Index()) {
        auto it = index->find(name);
        return it == index->end() ? nullptr : it->second;
    }
    // Names are the name table's copies: a name asked for by another node's copy is found by
    // its address.
    for (Attr* attr : attributes_) {
        const DOMString& own = attr->GetNodeName();
        if (&own == &name || StringTable::SameName(own, name)) return attr;
    }
    return nullptr;
}

// Expects attr to be in attributes_ already, because the first build reads the whole list. With 17
// attributes it reserves room for 34 and enters all 17, attr among them; later additions enter
// just the new one.
void Element::AddToAttributeIndex(Attr* attr) {
    if (AttributeIndex* index = Index()) {
        index->emplace(attr->GetNodeName(), attr);
    } else if (attributes_.size() > kIndexedAttributeCount) {
        // The index is filled before the lock is taken, so other threads wait only while the
        // pointer is moved in. The flag is set last: if building throws, the element still says it
        // has no index and lookups scan the list.
        auto made = std::make_unique<AttributeIndex>();
        made->reserve(attributes_.size() * 2);
        for (Attr* a : attributes_) made->emplace(a->GetNodeName(), a);
        AttributeIndexes& indexes = Indexes();
        std::unique_lock<std::shared_mutex> guard(indexes.lock);
        indexes.of[this] = std::move(made);
        SetKindFlag(true);
    }
}

DOMString Element::GetAttribute(const DOMString& name) const {
    const Attr* attr = FindAttribute(name);
    return attr ? attr->GetNodeValue() : DOMString();
}

Attr* Element::SetAttributeNode(Attr* attr) {
    AttachLoadedAttribute(attr);
    Document* document = GetOwnerDocument();
    if (!document || !document->IsValidating()) return attr;
    DocumentType* type = document->GetDocumentType();
    // The check follows the attachment, so on this exception the attribute already belongs to the
    // element. Callers compare its parent before deleting it.
    if (!type->FindAttributeDefinition(attr->GetNodeName(), u"*")) throw DOMException(ATTRIBUTE_NOT_DECLARED_ERR);
    return attr;
}

void Element::AttachLoadedAttribute(Attr* attr) {
    if (!attr) throw DOMException(NULL_NODE_ERR);
    // An attribute the load just made for this element's owner passes every check of the map's
    // but the one for a namesake, and needs only its parent set.
    if (!attr->hasParent_ && !attr->ownerAside_ && !IsReadOnly() && attr->link_.owner &&
        attr->link_.owner == GetOwnerDocument()) {
        // Both names are the name table's copies, equal only when they are the same copy.
        const DOMString* name = &attr->GetNodeName();
        if (KindFlag() ? FindAttribute(*name) != nullptr
                       : std::any_of(attributes_.begin(), attributes_.end(),
                                     [name](const Attr* held) { return &held->GetNodeName() == name; }))
            throw DOMException(INUSE_ATTRIBUTE_ERR);
        // The list is extended before the index, which may be built from the list.
        attributes_.push_back(attr);
        // Repeats the threshold test of AddToAttributeIndex to save the call for elements with few
        // attributes.
        if (KindFlag() || attributes_.size() > kIndexedAttributeCount) AddToAttributeIndex(attr);
        attr->link_.parent = this;
        attr->hasParent_ = 1;
        attr->UpdateDepth();
        return;
    }
    // The general way. An attribute without an owner first takes this element's document;
    // otherwise the comparison below would refuse it with 4.
    if (!attr->GetOwnerDocument()) attr->SetOwnerDocument(GetOwnerDocument());
    if (IsReadOnly()) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    if (attr->GetOwnerDocument() != GetOwnerDocument()) throw DOMException(WRONG_DOCUMENT_ERR);
    ElementAttributeMap(this).SetNamedItem(attr);
    // SetNamedItem changes the list and the index but not the attribute's parent or depth, so both
    // are set here. The depth comes after the parent it depends on.
    attr->SetParent(this);
    attr->UpdateDepth();
}

void Element::SetAttribute(const DOMString& name, const DOMString& value) {
    if (IsReadOnly()) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    RequireName(name);
    if (Attr* existing = FindAttribute(name)) {
        // An attribute already present keeps its object, so pointers to it stay valid.
        existing->SetNodeValue(value);
        return;
    }
    Document* document = GetOwnerDocument();
    Attr* attr = document ? document->CreateAttribute(name) : NodeFactory::Default().CreateAttribute(name);
    try {
        SetAttributeNode(attr);
    } catch (const DOMException& e) {
        // Code 19 is raised with the attribute attached, so it falls through and the value is
        // still set; SetValue then makes its own check of the declaration.
        if (e.code != ATTRIBUTE_NOT_DECLARED_ERR) {
            // Not attached: nothing else owns it.
            if (attr->GetParentNode() != this) delete attr;
            return;
        }
    }
    // The value is set after attaching because SetValue looks the declaration up under the owner
    // element's name. A value refused here throws but leaves the new attribute on the element.
    attr->SetNodeValue(value);
}

// False is answered in one case: a #REQUIRED attribute that is missing. An attribute already
// present is never overwritten by its default.
bool Element::ApplyAttributeDefault(AttributeDefinition* definition) {
    const DOMString& name = definition->GetNodeName();
    bool present = FindAttribute(name) != nullptr;
    DOMString value;
    switch (definition->GetDefaultKind()) {
    case DEFAULT_REQUIRED:
        return present;
    case DEFAULT_FIXED:
        if (!present && definition->GetDefaultValue(value)) {
            SetAttribute(name, value);
            // Setting a value in a validating document marks the attribute as specified, so the
            // mark is cleared afterwards. The lookup is tested because SetAttribute can end
            // quietly without attaching.
            if (Attr* attr = FindAttribute(name)) attr->SetSpecified(false);
        }
        return true;
    default:
        if (definition->GetAttributeType() == ATTR_NAME_TOKEN_GROUP && !present && definition->GetDefaultValue(value))
            SetAttribute(name, value);
        return true;
    }
}

bool Element::SetText(const DOMString& text) {
    if (Node* child = GetChild(0, TEXT_NODE)) {
        static_cast<Text*>(child)->SetData(text);
        return true;
    }
    Document* document = GetOwnerDocument();
    if (document) {
        if (DocumentType* type = document->GetDocumentType()) {
            ElementDefinition* definition = type->FindElementDefinition(GetNodeName());
            // Refuses only an element known to be EMPTY; without a document type or a declaration
            // the append below is tried.
            if (definition && definition->GetContentKind() == CONTENT_EMPTY) return false;
        }
    }
    Text* node = document ? document->CreateTextNode(text) : NodeFactory::Default().CreateTextNode(text);
    try {
        AppendChild(node);
    } catch (...) {
        // A refused append leaves the new node with no owner.
        delete node;
        throw;
    }
    return true;
}

void Element::AppendParsedChild(Node* child) {
    if (IsReadOnly()) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    CheckNewChild(child);
    AppendLoaded(child);
}

void Element::PresetDepth(uint8_t depth) {
    if (GetParentNode() || HasChildNodes()) return;
    SetDepthUnattached(depth);
    // Attributes attached before the preset still carry the depth that went with the old one.
    for (Attr* attr : attributes_) attr->UpdateDepth();
}

void Element::AppendDeclaredChild(Node* child) {
    if (IsReadOnly()) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    AppendLoaded(child);
}

// Without a document, or in one that does not validate, the declaration check is skipped and
// nothing is refused here.
void Element::CheckNewChild(Node* newChild) {
    Document* document = GetOwnerDocument();
    if (document && document->IsValidating()) CheckChildAllowed(newChild);
}

// ---- Attr ----

Attr::Attr(const DOMString& name) : ParentNode(ATTRIBUTE_NODE, name) {}

// The copied bits say that an ID or IDREF map holds this attribute, but the maps hold the source.
// Left set, the bit would make the copy try to leave entries it never made.
Attr::Attr(const Attr& source) : ParentNode(source) { SetRegistered(false); }

Attr::~Attr() {
    // Most attributes are in no map: their value is not copied out just to find that.
    if (IsRegistered()) Unregister(GetNodeValue());
}

void Attr::SetNodeName(const DOMString& name) {
    RequireName(name);
    Node::SetNodeName(name);
    if (Element* owner = GetOwnerElement()) {
        // Made again under the new name.
        owner->DropAttributeIndex();
        // With the flag just cleared, this takes the building branch and enters the whole list
        // under the current names. At 16 attributes or fewer no index is made.
        owner->AddToAttributeIndex(this);
    }
}

Node* Attr::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyAttribute(*this); });
}

Element* Attr::GetOwnerElement() const {
    Node* parent = GetParentNode();
    return parent && parent->GetNodeType() == ELEMENT_NODE ? static_cast<Element*>(parent) : nullptr;
}

// The new value must be stored already, since the entry is made from GetValueView(), while oldKey
// is the value the attribute was entered under. Any type but ATTR_ID goes to the reference map;
// the callers pass ATTR_ID or ATTR_IDREF.
void Attr::Register(Document* document, int32_t type, const DOMString& oldKey) {
    Unregister(oldKey);
    if (type == ATTR_ID)
        document->GetIdMap().Add(GetValueView(), this);
    else
        document->GetIdRefMap().AddReference(GetValueView(), this);
    SetDeclaredType(type);
    SetRegistered(true);
}

// The key is passed in because by now the node may hold a newer value, under which no entry would
// be found. Both maps are asked, so the declared type does not matter.
void Attr::Unregister(const DOMString& key) {
    if (!IsRegistered()) return;
    SetRegistered(false);
    // The owner is the document it was entered in: a move to another owner left the maps first.
    if (Document* document = GetOwnerDocument()) {
        document->GetIdMap().RemoveNode(key, this);
        document->GetIdRefMap().RemoveNode(key, this);
    }
}

void Attr::SetNodeValue(const DOMString& value) { SetValue(value, nullptr, false); }

void Attr::SetLoadedValue(const DOMString& value, const AttributeDefinition* definition) {
    // A load sets each attribute once, just after making it: no map holds it and its value is
    // still empty, which is all a refusal has to restore. Values of the common declared types
    // that pass their check are stored here; whatever else (a refusal included) takes the whole
    // of SetValue, which checks the same way and answers the same codes, so the load's hot path
    // stays this small.
    Document* document = GetOwnerDocument();
    if (!document || !document->IsValidating()) {
        // Without validation SetValue checks nothing and enters nothing in the maps: for a value
        // set the first time, it only stores it.
        if (IsRegistered() || !GetValueView().empty()) {
            SetValue(value, definition, true);
            return;
        }
        if (IsReadOnly()) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
        StoreFirstValue(value);
        return;
    }
    int32_t type = definition ? definition->GetAttributeType() : 0;
    bool common = type == ATTR_CDATA || type == ATTR_ID || type == ATTR_IDREF || type == ATTR_NMTOKEN ||
                  type == ATTR_NAME_TOKEN_GROUP;
    // A null definition gives type 0, which must stay outside the common types, because the last
    // test dereferences definition. #FIXED goes to SetValue, which compares the value with the
    // declared one.
    if (!common || IsRegistered() || !GetValueView().empty() || definition->GetDefaultKind() == DEFAULT_FIXED) {
        SetValue(value, definition, true);
        return;
    }
    bool valid;
    switch (type) {
    case ATTR_ID:
    case ATTR_IDREF: valid = IsXmlName(value); break;
    case ATTR_NMTOKEN: valid = IsXmlNmtoken(value); break;
    case ATTR_NAME_TOKEN_GROUP: valid = definition->IsAllowedValue(value); break;
    default: valid = true; break;
    }
    if (!valid) {
        SetValue(value, definition, true);
        return;
    }
    if (IsReadOnly()) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    StoreFirstValue(value);
    if (type == ATTR_ID) {
        // Entering the value is the uniqueness check: a value another attribute holds is not
        // entered, and SetValue then refuses it from the empty value it started with.
        if (!document->GetIdMap().Add(GetValueView(), this)) {
            SetValueUnchecked(std::u16string_view());
            SetValue(value, definition, true);
            return;
        }
        // Add has made the entry already, so only the two marks that Register would set remain.
        SetDeclaredType(type);
        SetRegistered(true);
    } else if (type == ATTR_IDREF) {
        // The empty old key is not used: the attribute is known to be unregistered, so Unregister
        // returns at once.
        Register(document, type, DOMString());
    }
    SetSpecified(true);
}

// Example: an ID changes from "a1" to "b2". "b2" is stored, and if no other attribute holds it,
// Register drops the entry of "a1" and adds "b2". If another one holds it, refuse puts "a1" back
// and throws 21; the entry of "a1" was not touched and still matches.
void Attr::SetValue(const DOMString& value, const AttributeDefinition* definition, bool declarationKnown) {
    DOMString previous = GetNodeValue();
    bool previousSpecified = GetSpecified();
    Document* document = GetOwnerDocument();
    // A reference the map only lists is placed by the value it has then: before that changes.
    if (IsRegistered() && document) document->GetIdRefMap().Settle();
    Node::SetNodeValue(value);
    // The map entry of the old value must not outlive the value.
    auto dropStaleEntry = [this, &value, &previous] {
        // For the ways out that keep the new value without registering it. When the value did not
        // change, the entry is still right and stays.
        if (IsRegistered() && previous != value) Unregister(previous);
    };
    if (!document || !document->IsValidating()) {
        dropStaleEntry();
        return;
    }
    // Every use comes before Register or Unregister is reached, so restoring the value and the
    // mark is enough to undo the change. It never returns, so the cases below need no break after
    // it.
    auto refuse = [&](int32_t code) {
        SetValueUnchecked(previous);
        SetSpecified(previousSpecified);
        throw DOMException(code);
    };
    SetSpecified(true);
    // A caller that knows the declaration may pass null, meaning there is none; that is not looked
    // up again. An attribute on no element is looked up under "*".
    if (!declarationKnown) {
        const Element* element = GetOwnerElement();
        definition =
            document->GetDocumentType()->FindAttributeDefinition(GetNodeName(), element ? element->GetNodeName() : u"*");
    }
    // Unlike refuse, this keeps the new value and the specified mark; the exception only reports
    // the missing declaration.
    if (!definition) {
        dropStaleEntry();
        throw DOMException(ATTRIBUTE_NOT_DECLARED_ERR);
    }
    int32_t type = definition->GetAttributeType();
    switch (type) {
    case ATTR_ID: {
        if (!IsXmlName(value)) refuse(INVALID_ATTRIBUTE_VALUE_ERR);
        // The search leaves this attribute out, so giving it the ID it already has is no
        // duplicate.
        if (document->GetIdMap().FindOtherThan(value, this)) refuse(DUPLICATE_ID_ERR);
        break;
    }
    case ATTR_IDREF:
    case ATTR_ENTITY:
        if (!IsXmlName(value)) refuse(INVALID_ATTRIBUTE_VALUE_ERR);
        break;
    case ATTR_IDREFS:
    case ATTR_ENTITIES:
    case ATTR_NMTOKENS: {
        std::vector<DOMString> tokens = SplitTokens(value);
        if (tokens.empty()) refuse(INVALID_ATTRIBUTE_VALUE_ERR);
        for (const DOMString& token : tokens) {
            bool ok = type == ATTR_NMTOKENS ? IsXmlNmtoken(token) : IsXmlName(token);
            if (!ok) refuse(INVALID_ATTRIBUTE_VALUE_ERR);
            // Every token must already be a known ID: with only "a1" entered, "a1 b2" is refused
            // with 22. A single IDREF is not looked up here, just entered in the reference map
            // below.
            if (type == ATTR_IDREFS && !document->GetIdMap().Find(token)) refuse(UNKNOWN_IDREF_ERR);
        }
        break;
    }
    case ATTR_NMTOKEN:
        if (!IsXmlNmtoken(value)) refuse(INVALID_ATTRIBUTE_VALUE_ERR);
        break;
    case ATTR_NAME_TOKEN_GROUP:
        if (!definition->IsAllowedValue(value)) refuse(INVALID_ATTRIBUTE_VALUE_ERR);
        break;
    default:
        break;
    }
    DOMString fixed;
    // Runs after the check by type and compares the text exactly. A #FIXED declaration that yields
    // no value refuses nothing here.
    if (definition->GetDefaultKind() == DEFAULT_FIXED && definition->GetDefaultValue(fixed) && value != fixed)
        refuse(INVALID_ATTRIBUTE_VALUE_ERR);
    if (type == ATTR_ID || type == ATTR_IDREF) {
        // Skips leaving and re-entering the map when value, type and registration are all
        // unchanged.
        if (!(IsRegistered() && previous == value && GetDeclaredType() == type))
            Register(document, type, previous);
    } else {
        // Matters for an attribute that was an ID or IDREF and is now declared otherwise; for an
        // unregistered one it does nothing.
        Unregister(previous);
    }
}

// ---- ElementAttributeMap ----

Node* ElementAttributeMap::GetNamedItem(const DOMString& name) { return element_->FindAttribute(name); }

// All refusals come before the list is touched, so a failed call leaves the element's list
// unchanged. The attribute's parent is not set here; AttachLoadedAttribute does that after the
// call.
Node* ElementAttributeMap::SetNamedItem(Node* node) {
    if (!node) throw DOMException(NULL_NODE_ERR);
    if (node->GetNodeType() != ATTRIBUTE_NODE) throw DOMException(HIERARCHY_REQUEST_ERR);
    Attr* attr = static_cast<Attr*>(node);
    if (!attr->GetOwnerDocument()) attr->SetOwnerDocument(element_->GetOwnerDocument());
    if (attr->GetOwnerDocument() != element_->GetOwnerDocument()) throw DOMException(WRONG_DOCUMENT_ERR);
    // An attribute attached elsewhere (or already here) would end up owned twice.
    if (attr->GetParentNode() || element_->FindAttribute(attr->GetNodeName())) throw DOMException(INUSE_ATTRIBUTE_ERR);
    element_->attributes_.push_back(attr);
    element_->AddToAttributeIndex(attr);
    return attr;
}

// The attribute is taken out but not deleted: it passes to the caller through the return value.
Node* ElementAttributeMap::RemoveNamedItem(const DOMString& name) {
    auto& list = element_->attributes_;
    // Searches the list even when there is an index, because Erase needs the position.
    auto it = std::find_if(list.begin(), list.end(), [&](const Attr* a) { return a->GetNodeName() == name; });
    if (it == list.end()) throw DOMException(NOT_FOUND_ERR);
    Attr* attr = *it;
    list.Erase(static_cast<std::size_t>(it - list.begin()));
    // The index is kept however few attributes remain, so the flag stays set and later additions
    // go on entering themselves.
    if (Element::AttributeIndex* index = element_->Index()) index->erase(attr->GetNodeName());
    attr->SetParent(nullptr);
    attr->UpdateDepth();
    return attr;
}

Node* ElementAttributeMap::Item(int32_t index) { return element_->GetAttributeAt(index); }

int32_t ElementAttributeMap::GetLength() { return element_->GetAttributeCount(); }

// ---- Character data ----

CharacterData::CharacterData(uint16_t type, const DOMString& data) : Node(type) { StoreFirstValue(data); }

// An offset equal to the length is allowed and gives an empty string, and a count past the end is
// cut. For "hello", (3, 10) gives "lo", (5, 1) gives "" and offset 6 throws.
DOMString CharacterData::SubstringData(int32_t offset, int32_t count) const {
    const DOMString& data = GetNodeValue();
    if (offset < 0 || static_cast<std::size_t>(offset) > data.size()) throw DOMException(INDEX_SIZE_ERR);
    if (count < 0) count = 0;
    return data.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

void CharacterData::AppendData(const DOMString& text) {
    if (IsReadOnly()) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    AppendValueUnchecked(text);
}

// An insertion replaces zero units, so it shares the checks of ReplaceData; an offset equal to the
// length appends.
void CharacterData::InsertData(int32_t offset, const DOMString& text) { ReplaceData(offset, 0, text); }

void CharacterData::DeleteData(int32_t offset, int32_t count) { ReplaceData(offset, count, DOMString()); }

// Edits a copy and stores it whole, so a bad offset leaves the node unchanged. "abcdef" with
// offset 1, count 2 and text "X" becomes "aXdef"; a count past the end replaces up to the end, and
// a negative one counts as zero.
void CharacterData::ReplaceData(int32_t offset, int32_t count, const DOMString& text) {
    if (IsReadOnly()) throw DOMException(NO_MODIFICATION_ALLOWED_ERR);
    DOMString data = GetNodeValue();
    if (offset < 0 || static_cast<std::size_t>(offset) > data.size()) throw DOMException(INDEX_SIZE_ERR);
    if (count < 0) count = 0;
    data.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(count), text);
    SetValueUnchecked(std::move(data));
}

Text::Text(const DOMString& data) : CharacterData(TEXT_NODE, data) {}
Node* Text::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyText(*this); });
}

Comment::Comment(const DOMString& data) : CharacterData(COMMENT_NODE, data) {}
Node* Comment::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyComment(*this); });
}

CDATASection::CDATASection(const DOMString& data) : Text(CDATA_SECTION_NODE, data) {}
// Needed although Text has one: the inherited method would copy through CopyText instead of the
// CDATA method.
Node* CDATASection::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyCDATASection(*this); });
}

ProcessingInstruction::ProcessingInstruction(const DOMString& target, const DOMString& data)
    : ParentNode(PROCESSING_INSTRUCTION_NODE, target) {
    SetValueUnchecked(data);
}
// The target is the node name, so renaming the node changes what GetTarget returns.
void ProcessingInstruction::SetNodeName(const DOMString& name) {
    RequireName(name);
    Node::SetNodeName(name);
}
Node* ProcessingInstruction::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyProcessingInstruction(*this); });
}

EntityReference::EntityReference(const DOMString& name) : ParentNode(ENTITY_REFERENCE_NODE, name) {}
void EntityReference::SetNodeName(const DOMString& name) {
    RequireName(name);
    Node::SetNodeName(name);
}
Node* EntityReference::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyEntityReference(*this); });
}

// "#" cannot occur in an XML name, so this fixed name would not pass RequireName; it goes straight
// to the base class.
DocumentFragment::DocumentFragment() : ParentNode(DOCUMENT_FRAGMENT_NODE, u"#document-fragment") {}
Node* DocumentFragment::CloneNode(bool deep, Document* newOwner) {
    return CloneThrough(deep, newOwner, [this](NodeFactory& f) { return f.CopyDocumentFragment(*this); });
}

}  // namespace uDOX

namespace uDOX {
// A load makes one of these for nearly every tag, attribute and text: keep them from growing
// unnoticed.
static_assert(sizeof(void*) != 8 || (sizeof(Text) <= 40 && sizeof(Attr) <= 56 && sizeof(Element) <= 56));
}  // namespace uDOX
