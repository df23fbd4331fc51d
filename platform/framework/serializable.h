#pragma once
// Objects that the archive stores with their class: each class has a run-time name and a schema number,
// and only classes listed in a ClassRegistry can be created when an archive is read back.
#include "torvekframework_export.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace framework {

class Archive;
class Serializable;

// The run-time class: the name stored in archives, the schema written, the oldest schema still read,
// and how to make an empty object that serialize() then fills.
struct ClassInfo {
    std::string name;
    uint16_t schema = 0;
    uint16_t oldestSchema = 0;  // schemas oldestSchema..schema are read; Archive::loadedSchema() tells which
    std::function<std::shared_ptr<Serializable>()> create;
};

class TORVEKFRAMEWORK_EXPORT Serializable {
public:
    virtual ~Serializable() = default;
    // The object's own class (the one written before its fields).
    virtual const ClassInfo& runtimeClass() const = 0;
    // Writes or reads the object's fields, as ar.isStoring() says.
    virtual void serialize(Archive& ar) = 0;
};

// The classes an archive may create. Lookups and additions are safe across threads.
class TORVEKFRAMEWORK_EXPORT ClassRegistry {
public:
    ClassRegistry() = default;
    // A table of just these classes (what one file format may hold).
    ClassRegistry(std::initializer_list<const ClassInfo*> classes);
    // The process-wide table that classes register into when their library loads.
    static ClassRegistry& global();
    // Lists a class (the ClassInfo must outlive the registry); a second class of the same name replaces it.
    void add(const ClassInfo& info);
    // The class of that name, or null.
    const ClassInfo* find(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, const ClassInfo*> classes_;
};

// Registers a class in the global table during static initialisation: `static const ClassRegistration r(info);`
struct TORVEKFRAMEWORK_EXPORT ClassRegistration {
    explicit ClassRegistration(const ClassInfo& info) { ClassRegistry::global().add(info); }
};

}  // namespace framework
