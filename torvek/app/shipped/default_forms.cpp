/*
 * Makes the default card form files and copies them from one folder to another. WriteDefaultForms
 * has the record library create a scratch database, loads each form listed in kShippedForms from
 * it into a card document and saves that as a file. CopyDefaultForms looks for the same file
 * names, so both work from one table. Both make the target folder when needed and return an empty
 * string on success, otherwise the text of the first failure.
 */
#include "torvek/app/shipped/default_forms.h"

#include "cardkit/card_doc.h"
#include "platform/dao/database.h"
#include "platform/dao/recordset.h"
#include "platform/framework/byte_stream.h"
#include "platform/framework/exceptions.h"
#include "reclib/mwdb_interface.h"
#include "reclib/result_codes.h"

#include <cstring>
#include <system_error>

namespace torvek {

namespace fs = std::filesystem;

namespace {

struct ShippedForm {
    int16_t type;
    const char* row;        // the record library's form row
    const char* extension;  // of the form file
};
// An entry added here is both written and copied; its row must match a form_name stored under the
// same card type, or WriteDefaultForms stops with an error.
constexpr ShippedForm kShippedForms[] = {
    {cardkit::kCardSpot, "標準", "fst"},
    {cardkit::kCardObject, "図形標準", "fzt"},
};

std::string fileNameOf(const ShippedForm& form) { return std::string(kDefaultFormName) + "." + form.extension; }

std::string writeForm(dao::Database& db, const ShippedForm& form, const fs::path& file) {
    cardkit::CTKCardDoc doc;
    auto rs = db.openRecordset("SELECT * FROM form WHERE card_type = ? AND form_name = ?", dao::kOpenDynaset, 0,
                               {dao::Value::integer(form.type), dao::Value::text(form.row)});
    if (rs->eof())
        return std::string("the record library has no form ") + form.row;
    // Needs the recordset still open on the row found; the id it returns selects the items loaded
    // next.
    const int32_t formId = doc.LoadFormPropertyFromDB(rs.get(), form.type, form.row);
    rs->close();
    doc.LoadFormItemsFromDB(&db, formId);
    doc.SetSpotType(form.type);
    doc.SetFormName(kDefaultFormName);
    doc.ClearUndo();
    if (!doc.OnSaveDocument(file.string()))
        return "cannot write " + file.string();
    return {};
}

}  // namespace

std::string WriteDefaultForms(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        return "cannot make " + folder.string() + ": " + ec.message();
    // The rows come from a database of the record library's own making, thrown away afterwards.
    const fs::path scratch = folder / ".default-forms.dbm";
    // write-check remove: a scratch database of this call's own, left by an earlier try
    fs::remove(scratch, ec);
    std::string failed;
    {
        reclib::CMwConvert connection;
        dao::Database* db = nullptr;
        if (connection.CreateDB(scratch.string()) != reclib::kOk || connection.GetDaoDatabase(db) != reclib::kOk || !db) {
            failed = "the record library could not create " + scratch.string();
        } else {
            // Exceptions are caught inside the connection's block, so CloseDB still runs and the
            // connection is gone before the scratch file is removed.
            try {
                for (const ShippedForm& form : kShippedForms) {
                    // The first failure ends the loop; a form saved before it stays in the folder.
                    failed = writeForm(*db, form, folder / fileNameOf(form));
                    if (!failed.empty())
                        break;
                }
            } catch (const std::exception& e) {
                failed = std::string("cannot read the default forms: ") + e.what();
            }
        }
        connection.CloseDB();
    }
    // write-check remove: the scratch database, once read
    fs::remove(scratch, ec);
    return failed;
}

std::string CopyDefaultForms(const fs::path& from, const fs::path& to, bool replace) {
    std::error_code ec;
    fs::create_directories(to, ec);
    if (ec)
        return "cannot make " + to.string() + ": " + ec.message();
    for (const ShippedForm& form : kShippedForms) {
        const fs::path target = to / fileNameOf(form);
        // Without replace, a form already in the target is left untouched and only the absent ones
        // are copied.
        if (!replace && fs::exists(target, ec))
            continue;
        // Whole or not at all: a form the card view opens is never half copied.
        try {
            framework::replaceWithCopy(target, from / fileNameOf(form));
        } catch (const framework::FileException& e) {
            return "cannot copy the form " + fileNameOf(form) + " into " + to.string() + ": " +
                   std::strerror(e.osError());
        }
    }
    return {};
}

}  // namespace torvek
