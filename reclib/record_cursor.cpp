/*
 * Runs record operations on the one recordset that a subclass's OpenRecord puts in recordset_. The
 * single steps need it open already and answer kDataAccessError without it. DeleteRecord and
 * CountRecords open it themselves and close it again, so a caller's position does not outlast
 * them.
 */
#include "reclib/record_cursor.h"

#include "platform/dao/recordset.h"

namespace reclib {

CRecordCursor::CRecordCursor(FieldWrite write) : write_(write) {}

// Defined here because the header only declares dao::Recordset, and unique_ptr needs the full type
// to delete it.
CRecordCursor::~CRecordCursor() = default;

Result CRecordCursor::GetDaoRecordset(dao::Recordset*& recordset) {
    recordset = recordset_.get();
    return kOk;
}

Result CRecordCursor::GetFieldData(int index, com::Variant& value) {
    // Cleared ahead of the checks, so a failed read leaves the variant empty rather than holding
    // an earlier field.
    if (!value.isEmpty()) value.clear();
    return guarded([&] {
        if (!recordset_) return kDataAccessError;
        value = recordset_->value(index);
        return kOk;
    });
}

Result CRecordCursor::GetFieldData(const std::string& fieldName, com::Variant& value) {
    if (!value.isEmpty()) value.clear();
    return guarded([&] {
        if (!recordset_) return kDataAccessError;
        value = recordset_->value(fieldName);
        return kOk;
    });
}

Result CRecordCursor::CloseRecord() {
    return guarded([&] {
        if (!recordset_) return kDataAccessError;
        recordset_->close();
        recordset_.reset();
        return kOk;
    });
}

namespace {
// Runs one action on the open recordset; an action that returns without throwing counts as kOk.
template <class Step>
Result step(const std::unique_ptr<dao::Recordset>& recordset, Step s) {
    return guarded([&] {
        if (!recordset) return kDataAccessError;
        s(*recordset);
        return kOk;
    });
}
}  // namespace

Result CRecordCursor::MoveFirst() { return step(recordset_, [](dao::Recordset& r) { r.moveFirst(); }); }
Result CRecordCursor::MoveNext() { return step(recordset_, [](dao::Recordset& r) { r.moveNext(); }); }
Result CRecordCursor::MoveLast() { return step(recordset_, [](dao::Recordset& r) { r.moveLast(); }); }
Result CRecordCursor::AddNew() { return step(recordset_, [](dao::Recordset& r) { r.addNew(); }); }
Result CRecordCursor::Edit() { return step(recordset_, [](dao::Recordset& r) { r.edit(); }); }
Result CRecordCursor::Update() { return step(recordset_, [](dao::Recordset& r) { r.update(); }); }

Result CRecordCursor::Seek(uint32_t position) {
    // The step's result is dropped, so callers that need a record must ask HasCurrentRecord.
    // Position 2 means two moves from the first record; with only two records that ends at eof.
    step(recordset_, [&](dao::Recordset& r) {
        r.moveFirst();
        for (uint32_t n = 0; n < position && !r.eof(); ++n) r.moveNext();
    });
    return kOk;
}

Result CRecordCursor::SetFieldData(int index, const com::VARIANT& value) {
    return step(recordset_, [&](dao::Recordset& r) {
        if (write_ == FieldWrite::NullFirst) r.setNull(index);
        r.setValue(index, value);
    });
}

Result CRecordCursor::SetFieldData(const std::string& fieldName, const com::VARIANT& value) {
    return guarded([&] {
        if (!recordset_) return kDataAccessError;
        // The name becomes an index, so the overload above applies the Null-first rule for both.
        return SetFieldData(recordset_->fieldIndex(fieldName), value);
    });
}

Result CRecordCursor::DeleteRecord(int position) {
    return guarded([&] {
        if (position < 0 || OpenRecord() != kOk) return kDataAccessError;
        Result result = kDataAccessError;
        // Caught here rather than by the outer guard, so that CloseRecord below still runs after
        // an error.
        try {
            if (recordset_->canAppend()) {
                Seek(static_cast<uint32_t>(position));
                recordset_->deleteRecord();
                result = kOk;
            }
        } catch (...) {
            result = kDataAccessError;
        }
        CloseRecord();
        return result;
    });
}

bool CRecordCursor::HasCurrentRecord() const {
    try {
        // A negative absolute position means there is no current record.
        return recordset_ && recordset_->absolutePosition() >= 0;
    } catch (...) {
        return false;
    }
}

Result CRecordCursor::CountRecords(int32_t& count) {
    count = 0;
    return guarded([&] {
        if (OpenRecord() != kOk) return kOk;
        Result result = kOk;
        try {
            // An empty recordset has no last record to move to, so it skips the move and keeps the
            // count 0.
            if (recordset_->recordCount() != 0) {
                recordset_->moveLast();
                count = static_cast<int32_t>(recordset_->recordCount());
            }
        } catch (...) {
            count = 0;
            result = kDataAccessError;
        }
        CloseRecord();
        return result;
    });
}

}  // namespace reclib
