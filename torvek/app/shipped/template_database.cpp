#include "torvek/app/shipped/template_database.h"

#include "reclib/mwdb_interface.h"
#include "reclib/result_codes.h"

#include <cstdio>

namespace torvek {

namespace fs = std::filesystem;

std::string WriteTemplateDatabase(const fs::path& path) {
    // The library creates only new files: it writes beside the target, which is then replaced in
    // one step, so a reader of the old template never sees half a database.
    fs::path fresh = path;
    fresh += ".new";
    std::error_code ec;
    // write-check remove: a template made beside by an earlier try
    fs::remove(fresh, ec);
    reclib::Result result = reclib::kOk;
    {
        reclib::CMwConvert connection;
        result = connection.CreateDB(fresh.string());
        if (result == reclib::kOk)
            result = connection.CloseDB();
    }
    if (result != reclib::kOk) {
        // write-check remove: the template made beside, when the library could not finish it (answered)
        fs::remove(fresh, ec);
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(result));
        return "the record library could not create " + fresh.string() + " (" + code + ")";
    }
    // write-check rename: the template database the record library made beside, renamed over once whole
    fs::rename(fresh, path, ec);
    if (ec) {
        const std::string why = ec.message();
        // write-check remove: the template made beside, when it could not be put in place (answered)
        fs::remove(fresh, ec);
        return "cannot put the template at " + path.string() + ": " + why;
    }
    return {};
}

}  // namespace torvek
