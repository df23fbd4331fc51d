// torvek-automate: drives a program's automation objects from a shell script, by member name.
//
//   torvek-automate [--attach] <ProgID or {class id}> <step>...
//   torvek-automate --list
//
// The object is the running program's (the user's running object table) or, without --attach,
// that of a program started for it (the class's LocalServer32 record). Steps run in order on it:
//   Name                  get the property (or call the method without arguments); prints it
//   Name=value            set the property
//   Name(a,b,...)         call the method; prints its result, then each out argument ("&")
//   A.B.C...              the same on the object property A's property B, ...
// A value is a whole number (32 bits), true, false, or text ("quotes" optional). Exit status 0
// when every step ran; else 1, with the step, the HRESULT and what it means in words on standard
// error (unknown member, not an object, out of range, no document, class not registered, busy:
// the program that has the object registered gives no answer in time, ...); nothing is started
// for a busy program.
// --list prints one line per entry: process, class id, ProgID, and how many references other
// processes hold on the object (external locks included).
#include "platform/com/class_registry.h"
#include "platform/com/dispatch.h"
#include "platform/com/exceptions.h"
#include "platform/com/remote/running_objects.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using com::FAILED;
using com::HRESULT;
using com::SUCCEEDED;
using com::Ptr;
using com::Variant;

constexpr std::chrono::milliseconds kStartWait{30000};

// What a result code means, in words.
const char* meaning(HRESULT hr) {
    switch (hr) {
    case com::DISP_E_UNKNOWNNAME:
    case com::DISP_E_MEMBERNOTFOUND: return "unknown member";
    case com::DISP_E_TYPEMISMATCH: return "wrong argument type";
    case com::DISP_E_BADPARAMCOUNT: return "wrong number of arguments";
    case com::DISP_E_PARAMNOTOPTIONAL: return "an argument is missing";
    case com::DISP_E_BADVARTYPE: return "a value of a type that cannot travel";
    case com::DISP_E_OVERFLOW: return "out of range";
    case com::E_INVALIDARG: return "invalid value";
    case com::E_NOTIMPL: return "not implemented";
    case com::E_POINTER: return "no object";
    case com::DISP_E_EXCEPTION: return "the object raised an exception";
    case com::MK_E_UNAVAILABLE: return "not running";
    case com::REGDB_E_CLASSNOTREG: return "class not registered";
    case com::CO_E_SERVER_EXEC_FAILURE: return "the program could not start";
    case com::RPC_E_DISCONNECTED: return "the program is gone";
    case com::RPC_E_TIMEOUT: return "busy, no answer in time";
    case com::E_ACCESSDENIED: return "access denied";
    case com::E_FAIL: return "failed";
    default: return "error";
    }
}

void report(const std::string& step, HRESULT hr, const std::string& words) {
    std::fprintf(stderr, "torvek-automate: %s: 0x%08X (%s)\n", step.c_str(), static_cast<unsigned>(hr), words.c_str());
}

// An object property along a path that holds something other than an object.
struct NotAnObject {
    std::string name;
    bool nothing;  // it holds no object at all (no document, for ActiveDocument)
};

Variant parseValue(const std::string& text) {
    if (text == "true") return Variant(true);
    if (text == "false") return Variant(false);
    int32_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return Variant(number);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return Variant(text.substr(1, text.size() - 2));
    return Variant(text);
}

std::string show(const Variant& v) {
    if (v.vt == com::VT_DISPATCH || v.vt == com::VT_UNKNOWN) return v.punkVal ? "(object)" : "(nothing)";
    if (v.vt == com::VT_BOOL) return v.boolVal ? "true" : "false";
    if (v.vt == com::VT_NULL) return "(null)";
    return v.toString();
}

std::vector<std::string> splitArguments(const std::string& inside) {
    std::vector<std::string> out;
    if (inside.empty()) return out;
    std::string current;
    bool quoted = false;
    for (char c : inside) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    out.push_back(current);
    return out;
}

// One step; false (with the message written) when it failed.
bool runStep(const Ptr<com::IDispatch>& root, const std::string& step) {
    std::string path = step, value;
    std::vector<std::string> args;
    bool isCall = false, isPut = false;
    const size_t paren = step.find('(');
    const size_t equals = step.find('=');
    if (paren != std::string::npos && (equals == std::string::npos || paren < equals) && step.back() == ')') {
        path = step.substr(0, paren);
        args = splitArguments(step.substr(paren + 1, step.size() - paren - 2));
        isCall = true;
    } else if (equals != std::string::npos) {
        path = step.substr(0, equals);
        value = step.substr(equals + 1);
        isPut = true;
    }
    Ptr<com::IDispatch> target = root;
    std::string member = path;
    try {
        for (size_t dot; (dot = member.find('.')) != std::string::npos;) {
            const std::string name = member.substr(0, dot);
            const Variant value = com::getProperty(target.get(), com::dispidOf(target.get(), name.c_str()));
            if (value.vt != com::VT_DISPATCH && value.vt != com::VT_UNKNOWN && value.vt != com::VT_EMPTY &&
                value.vt != com::VT_NULL)
                throw NotAnObject{name, false};
            target = value.vt == com::VT_DISPATCH || value.vt == com::VT_UNKNOWN ? value.toDispatch() : Ptr<com::IDispatch>();
            if (!target) throw NotAnObject{name, true};
            member = member.substr(dot + 1);
        }
        const com::DISPID id = com::dispidOf(target.get(), member.c_str());
        if (isPut) {
            com::putProperty(target.get(), id, parseValue(value));
            return true;
        }
        std::vector<Variant> outs(args.size());
        std::vector<Variant> list;
        for (size_t i = 0; i < args.size(); ++i)
            list.push_back(args[i] == "&" ? Variant::byRef(com::VT_VARIANT | com::VT_BYREF, &outs[i]) : parseValue(args[i]));
        const Variant result = com::invoke(target.get(), id, com::DISPATCH_METHOD | (isCall ? 0 : com::DISPATCH_PROPERTYGET),
                                           list.data(), static_cast<uint32_t>(list.size()));
        std::printf("%s\n", show(result).c_str());
        for (size_t i = 0; i < args.size(); ++i)
            if (args[i] == "&") std::printf("%s\n", show(outs[i]).c_str());
        return true;
    } catch (const NotAnObject& e) {
        if (e.nothing)
            report(step, com::E_POINTER, e.name + " holds nothing: no object" + (e.name == "ActiveDocument" ? ", no document" : ""));
        else
            report(step, com::DISP_E_TYPEMISMATCH, e.name + " is not an object");
    } catch (const com::DispatchException& e) {
        // The object's own code beside its words, and its text when it gave one.
        const HRESULT hr = e.scode() ? e.scode() : com::DISP_E_EXCEPTION;
        std::string words = meaning(hr);
        if (!e.description().empty() && e.description() != com::messageOf(hr)) words += ": " + e.description();
        report(step, hr, words);
    } catch (const com::OleException& e) {
        report(step, e.scode(), meaning(e.scode()));
    }
    return false;
}

int usage() {
    std::fprintf(stderr,
                 "usage: torvek-automate [--attach] <ProgID or {class id}> <step>...\n"
                 "       torvek-automate --list\n"
                 "steps: Name | Name=value | Name(a,b,&) | A.B.Name...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--list") {
        for (const com::remote::RunningObject& r : com::remote::RunningObjects()) {
            std::string progId;
            com::ProgIDFromCLSID(r.clsid, &progId);
            std::printf("%d %s %s %u\n", static_cast<int>(r.process), r.clsid.toString().c_str(), progId.c_str(),
                        static_cast<unsigned>(r.references));
        }
        return 0;
    }
    bool attachOnly = false;
    if (!args.empty() && args[0] == "--attach") {
        attachOnly = true;
        args.erase(args.begin());
    }
    if (args.empty()) return usage();
    Ptr<com::IDispatch> object;
    HRESULT hr = com::S_OK;
    if (attachOnly) {
        com::CLSID clsid{};
        hr = com::CLSIDFromProgIDOrString(args[0], &clsid);
        com::IUnknown* found = nullptr;
        if (SUCCEEDED(hr)) hr = com::remote::GetActiveObject(clsid, &found);
        if (SUCCEEDED(hr)) object = Ptr<com::IUnknown>::adopt(found).query<com::IDispatch>();
    } else {
        com::IDispatch* found = nullptr;
        hr = com::remote::GetOrStartObject(args[0], kStartWait, &found);
        if (SUCCEEDED(hr)) object = Ptr<com::IDispatch>::adopt(found);
    }
    if (FAILED(hr) || !object) {
        report(args[0], hr, meaning(hr));
        return 1;
    }
    for (size_t i = 1; i < args.size(); ++i)
        if (!runStep(object, args[i])) return 1;
    return 0;
}
