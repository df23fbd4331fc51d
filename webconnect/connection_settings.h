#pragma once
// The connection settings record the object's methods pass to the connection manager. No storage
// backs it and none of its values decides anything the methods reach; it is kept because callers
// of the manager hand it over with every state change.
#include <cstdint>
#include <string>

namespace webconnect {

class SettingsRecord {
public:
    explicit SettingsRecord(std::string name) : name_(std::move(name)) {}
    virtual ~SettingsRecord() = default;
    const std::string& Name() const { return name_; }
    virtual void SetName(const std::string& name) { name_ = name; }

private:
    std::string name_;
};

class ConnectionSettings : public SettingsRecord {
public:
    ConnectionSettings() : SettingsRecord("DefaultSettings") {}
    explicit ConnectionSettings(std::string name) : SettingsRecord(std::move(name)) {}

    // The five values, not the name.
    void CopyFrom(const ConnectionSettings& other);
    void Reset();
    void ResetToDefaults() { Reset(); }

    int32_t Kind() const { return kind_; }
    const std::string& EntryName() const { return entryName_; }
    int32_t SpareNumber() const { return spareNumber_; }
    const std::string& SpareText1() const { return spareText1_; }
    const std::string& SpareText2() const { return spareText2_; }
    void SetKind(int32_t v) { kind_ = v; }
    void SetEntryName(const std::string& v) { entryName_ = v; }
    void SetSpareNumber(int32_t v) { spareNumber_ = v; }
    void SetSpareText1(const std::string& v) { spareText1_ = v; }
    void SetSpareText2(const std::string& v) { spareText2_ = v; }

    // Only record the name: nothing is stored anywhere to be read.
    void Load(const std::string& name) { SetName(name); }
    void Reload(const std::string& name) { SetName(name); }

private:
    int32_t kind_ = 0;
    std::string entryName_;
    int32_t spareNumber_ = 0;
    std::string spareText1_;
    std::string spareText2_;
};

}  // namespace webconnect
