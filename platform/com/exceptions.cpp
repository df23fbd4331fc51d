/*
 * Translates exceptions into result codes at the component boundary. Both FromCurrentException
 * functions rethrow the exception being handled and sort it by type: one answers a bare HRESULT,
 * which resultOf returns, and the other fills an EXCEPINFO for automation callers. OleException
 * gets its text from messageOf when it is constructed.
 */
#include "platform/com/exceptions.h"

#include "platform/com/dispatch.h"

#include <cstdio>
#include <new>

namespace com {

std::string messageOf(HRESULT hr) {
    switch (hr) {
    case S_OK: return "The operation completed successfully.";
    case E_NOTIMPL: return "Not implemented.";
    case E_NOINTERFACE: return "No such interface supported.";
    case E_POINTER: return "Invalid pointer.";
    case E_ABORT: return "Operation aborted.";
    case E_FAIL: return "Unspecified error.";
    case E_UNEXPECTED: return "Catastrophic failure.";
    case E_ACCESSDENIED: return "Access is denied.";
    case E_OUTOFMEMORY: return "Out of memory.";
    case E_INVALIDARG: return "The parameter is incorrect.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_UNKNOWNNAME: return "Unknown name.";
    case DISP_E_NONAMEDARGS: return "No named arguments.";
    case DISP_E_BADVARTYPE: return "Bad variable type.";
    case DISP_E_EXCEPTION: return "Exception occurred.";
    case DISP_E_OVERFLOW: return "Out of present range.";
    case DISP_E_BADINDEX: return "Invalid index.";
    case DISP_E_ARRAYISLOCKED: return "Memory is locked.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional.";
    case CLASS_E_NOAGGREGATION: return "Class does not support aggregation.";
    case CLASS_E_CLASSNOTAVAILABLE: return "The class factory cannot supply the requested class.";
    case REGDB_E_CLASSNOTREG: return "Class not registered.";
    case CO_E_CLASSSTRING: return "Invalid class string.";
    case CO_E_DLLNOTFOUND: return "The server library could not be found.";
    case CO_E_ERRORINDLL: return "The server library has a bad format.";
    case CONNECT_E_NOCONNECTION: return "No connection for this cookie.";
    case CONNECT_E_CANNOTCONNECT: return "The sink does not support the event interface.";
    default: {
        char buf[32];
        // The cast makes a negative HRESULT print as its eight hex digits: 0x80070002 gives "Error
        // 0x80070002", 16 characters and the terminator in a buffer of 32.
        std::snprintf(buf, sizeof buf, "Error 0x%08X", static_cast<unsigned>(hr));
        return buf;
    }
    }
}

OleException::OleException(SCODE sc) : framework::Exception(messageOf(sc)), sc_(sc) {}

// The base class is initialised before the members, so it has read description by the time the
// move empties it.
DispatchException::DispatchException(std::string description, uint16_t code, SCODE sc)
    : framework::Exception(description), description_(std::move(description)), code_(code), sc_(sc) {}

HRESULT resultFromCurrentException() noexcept {
    try {
        // Rethrows the exception being handled so that the handlers below can sort it. With none
        // being handled, this ends the process through std::terminate.
        throw;
    } catch (const OleException& e) {
        return e.scode();
    } catch (const DispatchException& e) {
        // An SCODE of 0 means none was given. Returning it as it stands would read as S_OK and
        // turn the failure into success.
        return e.scode() ? e.scode() : DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const framework::MemoryException&) {
        return E_OUTOFMEMORY;
    } catch (const framework::UserException&) {
        return E_ABORT;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT dispatchResultFromCurrentException(EXCEPINFO* info) noexcept {
    EXCEPINFO e;
    try {
        throw;
    } catch (const OleException& x) {
        e.scode = x.scode();
        e.bstrDescription = SysAllocString(x.what());
    } catch (const DispatchException& x) {
        e.wCode = x.code();
        // The record carries either wCode or scode. Code 1004 gives wCode 1004 and scode 0, even
        // if an SCODE was also set; code 0 with SCODE 0 gives E_FAIL, so the two are never both 0.
        e.scode = x.code() ? 0 : (x.scode() ? x.scode() : E_FAIL);
        e.bstrDescription = SysAllocStringView(x.description());
        if (!x.source.empty()) e.bstrSource = SysAllocStringView(x.source);
        if (!x.helpFile.empty()) e.bstrHelpFile = SysAllocStringView(x.helpFile);
        e.dwHelpContext = x.helpContext;
    } catch (const std::bad_alloc&) {
        e.scode = E_OUTOFMEMORY;
    } catch (const framework::MemoryException&) {
        e.scode = E_OUTOFMEMORY;
    } catch (const std::exception& x) {
        // Keep this handler below the bad_alloc one: bad_alloc derives from std::exception and
        // would end up here as E_FAIL.
        e.scode = E_FAIL;
        e.bstrDescription = SysAllocString(x.what());
    } catch (...) {
        e.scode = E_FAIL;
    }
    // Copying the record hands the strings allocated above to the caller, who then frees them.
    // With no record to take them, they are freed here.
    if (info) {
        *info = e;  // callers hand in empty (or uninitialised) records: nothing to free
    } else {
        clearExcepInfo(&e);
    }
    return DISP_E_EXCEPTION;
}

}  // namespace com
