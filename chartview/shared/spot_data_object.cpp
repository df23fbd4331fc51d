/*
 * Carries spots in and out of QMimeData and wraps such data as a component object. On the way in,
 * the variant becomes payload bytes stored under the spot format; on the way out, those bytes are
 * resolved through the process's table of entries. The interface methods and the automation
 * members of the object both end in the same free functions, so callers by either route get the
 * same answer.
 */
#include "chartview/shared/spot_data_object.h"

#include "platform/com/members.h"
#include "platform/com/object.h"

#include <QByteArray>
#include <QMimeData>
#include <QPointer>
#include <QString>

#include <string>

namespace chartview {
namespace {

QString formatName(const char* format) { return QString::fromUtf8(format); }

class SpotDataObject : public com::Object<SpotDataObject, ISpotDataObject> {
public:
    // The cast is there because QPointer is declared on the non-const type; the data is only read.
    // QPointer turns null when the data is destroyed, hence the test of data_ before each use.
    explicit SpotDataObject(const QMimeData* data) : data_(const_cast<QMimeData*>(data)) {}

    com::HRESULT QueryGetData(const char* format) override {
        if (!format) return com::E_POINTER;
        return data_ && offersFormat(*data_, format) ? com::S_OK : com::S_FALSE;
    }

    com::HRESULT GetSpotObjects(com::VARIANT* spots) override {
        if (!spots) return com::E_POINTER;
        // Initialised before the later returns, so a caller that gets DV_E_FORMATETC still holds a
        // valid empty variant.
        com::VariantInit(spots);
        if (!data_) return DV_E_FORMATETC;
        com::Variant found = spotsOfData(*data_);
        if (found.vt == com::VT_EMPTY) return DV_E_FORMATETC;
        found.detach(spots);
        return com::S_OK;
    }

    // Compares with S_OK because S_FALSE is also a success code and would pass a FAILED test.
    bool offers(const std::string& format) { return QueryGetData(format.c_str()) == com::S_OK; }
    com::Variant spotObjects() { return data_ ? spotsOfData(*data_) : com::Variant(); }

    static constexpr auto members =
        com::members(com::method(spot_data::QueryGetData, "QueryGetData", &SpotDataObject::offers),
                     com::method(spot_data::GetSpotObjects, "GetSpotObjects", &SpotDataObject::spotObjects));

private:
    QPointer<QMimeData> data_;
};

}  // namespace

com::Ptr<ISpotDataObject> makeSpotDataObject(const QMimeData* data) {
    return com::Ptr<ISpotDataObject>(com::make<SpotDataObject>(data).get());
}

bool offersFormat(const QMimeData& data, const char* format) {
    return format && data.hasFormat(formatName(format));
}

com::Variant spotsOfData(const QMimeData& data) {
    const QString name = formatName(kSpotObjectFormat);
    if (!data.hasFormat(name)) return {};
    const QByteArray bytes = data.data(name);
    return ReadSpotPayload(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool putSpots(QMimeData& data, const com::Variant& spots) {
    const std::vector<uint8_t> payload = WriteSpotPayload(spots);
    if (payload.empty()) return false;
    data.setData(formatName(kSpotObjectFormat),
                 QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size())));
    return true;
}

void putIgnore(QMimeData& data) { data.setData(formatName(kIgnoreFormat), QByteArray()); }

}  // namespace chartview
