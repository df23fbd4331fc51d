#pragma once
// Writing nodes as XML text. The node classes decide the order of the pieces; the writer decides
// the layout (CR LF line ends and tab indentation when the indent flag is set) and, in its output
// layer, the escaping and the bytes of the encoding.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "xmldom/dom_exception.h"

namespace framework {
class FileStream;
}

namespace uDOX {

using DOMString = std::u16string;

class Writer {
public:
    explicit Writer(int32_t encoding = 2) : encoding_(encoding) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    virtual ~Writer() = default;

    // ---- markup pieces ----
    virtual bool GetIndent() const { return indent_ != 0; }
    virtual void SetIndent(bool indent) { indent_ = indent ? 1 : 0; }
    virtual void Indent();
    virtual void WriteSpace();
    virtual void WriteQuote();
    virtual void WriteNewLine();
    virtual void WriteRaw(const DOMString& text);
    virtual void WriteEntityReference(const DOMString& name);
    virtual void WriteStartTagOpen();
    virtual void WriteStartTagClose(bool empty);
    virtual void WriteEndTagOpen();
    virtual void WriteEndTagClose();
    virtual void WriteEquals();
    virtual void WriteAttributeValue(const DOMString& text);
    virtual void WriteText(const DOMString& text);
    virtual void WriteCommentOpen();
    virtual void WriteCommentClose();
    virtual void WriteProcessingInstructionOpen();
    virtual void WriteProcessingInstructionClose();
    virtual void WriteCDataOpen();
    virtual void WriteCDataClose();
    virtual void DoctypeOpen(const DOMString& name);
    virtual void InternalSubsetOpen();
    virtual void InternalSubsetClose();
    virtual void NotationDeclOpen(const DOMString& name);
    virtual void NotationDeclClose();
    virtual void EntityDeclOpen(const DOMString& name);
    virtual void ParameterEntityDeclOpen(const DOMString& name);
    virtual void EntityDeclClose();
    virtual void WriteEntityValue(const DOMString& text);
    virtual void WriteSystemId(const DOMString& id);
    virtual void WritePublicId(const DOMString& publicId, const DOMString& systemId);
    virtual void WriteNData(const DOMString& name);
    virtual void ElementDeclOpen(const DOMString& name);
    virtual void ElementDeclClose();
    virtual void WritePCDATA();
    virtual void WriteEmpty();
    virtual void WriteAny();
    virtual void GroupOpen();
    virtual void GroupClose();
    virtual void WriteOptional();
    virtual void WriteOneOrMore();
    virtual void WriteZeroOrMore();
    virtual void WriteChoiceSeparator();
    virtual void WriteSequenceSeparator();
    virtual void WriteOtherSeparator();
    virtual void WriteParticleName(const DOMString& name);
    virtual void AttlistDeclOpen(const DOMString& elementName);
    virtual void AttlistDeclClose();
    virtual void WriteAttributeDefName(const DOMString& name);
    virtual void WriteAttributeTypeName(int32_t type);
    virtual void WriteDefaultKindName(int32_t kind);
    virtual void WriteEnumValue(const DOMString& text);
    virtual void WriteDefaultValue(const DOMString& text);
    virtual void WriteDeclarationOpen();
    virtual void WriteVersion(const DOMString& text);
    virtual void WriteEncoding(const DOMString& name);
    virtual void WriteStandalone(bool standalone);
    virtual void WriteDeclarationClose();

    // ---- output layer ----
    virtual bool GetTargetName(DOMString& name) const = 0;
    virtual int32_t GetEncoding() const { return encoding_; }
    virtual void SetEncoding(int32_t code) { encoding_ = code; }
    // Text to bytes of the encoding; with escape the five special characters become entity
    // references, and characters the encoding cannot hold become character references.
    // Without escape such characters are written as '?'.
    virtual void WriteEncoded(const DOMString& text, bool escape);
    virtual void WriteNumber(uint32_t number) { WriteNumberText(number); }
    virtual void NewLine();
    virtual void WriteByteOrderMark();
    virtual void WriteBytes(const uint8_t* bytes, std::size_t count) = 0;
    virtual void WriteNumberText(uint32_t number) = 0;
    virtual void WriteByte(uint8_t byte) = 0;
    // Hands what is buffered to the target; a failure raises UDOXStreamException 2.
    virtual void Flush() {}

    int32_t GetDepth() const { return depth_; }
    int32_t GetShiftState() const { return shiftState_; }

protected:
    void OpenMarkup(const char16_t* opener);
    // ASCII bytes in the current encoding (UTF-16 units for codes 0 and 1).
    void WriteAscii(const char* text);
    // One character in the current encoding; false when the encoding cannot hold it.
    bool EncodeChar(char32_t c);

    uint8_t indent_ = 0;
    int32_t depth_ = 0;
    uint8_t breakPending_ = 0;
    int32_t shiftState_ = 0;
    int32_t encoding_;
};

// Collects the text in a wide string owned by the caller.
class StringWriter : public Writer {
public:
    explicit StringWriter(DOMString& target, int32_t encoding = 1) : Writer(encoding), target_(target) {}
    bool GetTargetName(DOMString&) const override { return false; }
    void SetEncoding(int32_t) override {}
    void WriteEncoded(const DOMString& text, bool escape) override;
    void WriteNumber(uint32_t) override {}
    void NewLine() override { target_ += u"\r\n"; }
    void WriteByteOrderMark() override {}
    void WriteBytes(const uint8_t*, std::size_t) override {}
    void WriteNumberText(uint32_t) override {}
    void WriteByte(uint8_t) override {}

private:
    DOMString& target_;
};

// Bytes to a file, saved whole: they go to a file beside it that Close (or the end of the stream)
// puts in place, so a document that could not be written leaves the old file as it was. Writes
// that do not reach the file raise UDOXStreamException 2.
class FileOutputStream : public Writer {
public:
    FileOutputStream();
    // Opens at once; see Open.
    FileOutputStream(const DOMString& path, int32_t encoding, int32_t mode = 0);
    ~FileOutputStream() override;

    // Replaces the file, or appends to it with mode 1 (the old bytes first, then what is written).
    // Raises 1 for a path that does not convert, 2 when the file does not open or a file is
    // already open.
    void Open(const DOMString& path, int32_t encoding, int32_t mode = 0);
    // Puts what was written in place; raises 2 when it did not reach the file (the old one stays).
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    bool GetTargetName(DOMString& name) const override;
    void WriteBytes(const uint8_t* bytes, std::size_t count) override;
    void WriteNumberText(uint32_t number) override;
    void WriteByte(uint8_t byte) override;
    void Flush() override;

private:
    DOMString path_;
    std::unique_ptr<framework::FileStream> file_;
};

// Bytes collected in memory.
class MemoryOutputStream : public Writer {
public:
    explicit MemoryOutputStream(int32_t encoding = 2) : Writer(encoding) {}
    const std::string& GetBytes() const { return bytes_; }
    bool GetTargetName(DOMString&) const override { return false; }
    void WriteBytes(const uint8_t* bytes, std::size_t count) override {
        bytes_.append(reinterpret_cast<const char*>(bytes), count);
    }
    void WriteNumberText(uint32_t number) override { bytes_ += std::to_string(number); }
    void WriteByte(uint8_t byte) override { bytes_ += static_cast<char>(byte); }

private:
    std::string bytes_;
};

// What every node's Write receives.
class WriterHandle {
public:
    explicit WriterHandle(Writer& writer) : writer_(writer) {}
    Writer& GetWriter() const { return writer_; }

private:
    Writer& writer_;
};

}  // namespace uDOX
