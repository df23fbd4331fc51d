// The AppServices server library: its classes, in the order of its type library, and the type
// library's identity.
#include "appservices/about_dialog_object.h"
#include "appservices/app_command.h"
#include "appservices/application_info_object.h"
#include "appservices/common_settings_object.h"
#include "appservices/folder_objects.h"
#include "appservices/history_helper.h"
#include "appservices/product_info_object.h"
#include "appservices/quick_launch_object.h"
#include "platform/com/server.h"

namespace {
const com::TypeLibInfo kAppServicesLib{appservices::LIBID_APPSERVICESLib, "APPSERVICESLib", "5.0"};
}  // namespace

// Every class may also be created as an aggregated inner object.
TORVEK_COM_SERVER(&kAppServicesLib, com::Aggregatable<appservices::ProductInfoObject>,
                  com::Aggregatable<appservices::SpecialFolderObject>, com::Aggregatable<appservices::SharedFolderObject>,
                  com::Aggregatable<appservices::TorvekFolderObject>, com::Aggregatable<appservices::QuickLaunchObject>,
                  com::Aggregatable<appservices::ApplicationInfoObject>,
                  com::Aggregatable<appservices::AboutDialogObject>,
                  com::Aggregatable<appservices::CommonSettingsObject>, com::Aggregatable<appservices::HistoryHelper>,
                  com::Aggregatable<appservices::AppCommand>)
