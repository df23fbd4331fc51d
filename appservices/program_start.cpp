/*
 * Turns a program name, a file or an address into a started process or a call of the desktop's
 * opener. The Launch helpers for installed programs meet in launchProgram, which looks up the path
 * and hands it to StartFile; those that take a position first pack it into a link. LaunchWebMap
 * goes straight to the opener. No state is kept, so the web map host is read from the registry
 * again for each link.
 */
#include "appservices/program_start.h"

#include "appservices/app_coordinate_text.h"
#include "appservices/command_line.h"
#include "appservices/tk_link.h"
#include "appservices/folders.h"
#include "appservices/registry_values.h"
#include "platform/ui/url_opener.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace appservices {
namespace {

bool launchProgram(const char* name, const std::vector<std::string>& arguments) {
    const std::string path = GetProgramFilePath(name, true);
    if (path.empty()) return false;
    return StartFile(path, arguments);
}

bool launchAtPosition(const char* name, int32_t longitude, int32_t latitude, int32_t realScale) {
    return launchProgram(name, {FormatMapPositionUrl(longitude, latitude, realScale)});
}

bool hasScheme(const std::string& text) {
    // At least one character must stand before "://", so "://x" is no address. "C:\a.txt" has no
    // "://" either and is treated as a file.
    const auto colon = text.find("://");
    return colon != std::string::npos && colon > 0;
}

}  // namespace

std::string FormatMapPositionUrl(int32_t longitude, int32_t latitude, int32_t realScale) {
    return tklink::MapPositionLink(longitude, latitude, realScale);
}

std::string GetWebMapHost() {
    std::string host = ReadRegistryString(registry::HKEY_LOCAL_MACHINE, GetProductKeyPath(), "WebMapHost");
    // A missing key, a missing value and an empty value all read as "", so each of them gives the
    // default host.
    if (host.empty()) host = kDefaultWebMapHost;
    if (host.size() > 1 && host.back() == '/') host.pop_back();
    return host;
}

std::string FormatWebMapUrl(int32_t longitude, int32_t latitude, int32_t) {
    return GetWebMapHost() + "/link.cgi?MAP=" + InternalFormatLongitude(longitude) + InternalFormatLatitude(latitude) +
           "&ZM=11";
}

bool StartFile(const std::string& file, const std::vector<std::string>& arguments) {
    if (file.empty()) return false;
    // Tested before the file checks, because an address is not an existing path and would be
    // answered with false below.
    if (hasScheme(file)) return ui::openUrl(file);
    const QString path = QString::fromStdString(file);
    const QFileInfo info(path);
    if (!info.exists()) return false;
    // A folder can carry the execute permission too, so isFile is needed to send folders to the
    // opener.
    if (info.isFile() && info.isExecutable()) {
        QStringList args;
        for (const std::string& a : arguments) args << QString::fromStdString(a);
        // The absolute path keeps a bare name that exists in the current folder from being looked
        // up in PATH instead. Each list entry arrives as one argument, blanks included, and the
        // new process lives on after this one ends.
        return QProcess::startDetached(info.absoluteFilePath(), args);
    }
    return ui::openUrl(info.absoluteFilePath().toStdString());
}

bool ShellOpen(const std::string& file, std::string_view parameters) {
    // Only the parameters are split; the file is passed whole, so its path needs no quotes for
    // blanks.
    return StartFile(file, SplitCommandLine(parameters));
}

bool LaunchTorvekProgram(int32_t lon, int32_t lat, int32_t scale) { return launchAtPosition("Torvek", lon, lat, scale); }
bool LaunchGlanceProgram() { return launchProgram("Glance", {}); }
bool LaunchContentSetupProgram() { return launchProgram("ContentSetup", {}); }
bool LaunchChartSetupProgram() { return launchProgram("ChartSetup", {}); }
bool LaunchChartSetupCEProgram(int32_t lon, int32_t lat, int32_t scale) {
    return launchAtPosition("ChartSetupCE", lon, lat, scale);
}
bool LaunchDevSyncProgram() { return launchProgram("DevSync", {}); }
bool LaunchNavPilotProgram(int32_t lon, int32_t lat, int32_t scale) {
    return launchAtPosition("NavPilot", lon, lat, scale);
}
bool LaunchDocsmithProgram(int32_t lon, int32_t lat, int32_t scale) {
    return launchAtPosition("Docsmith", lon, lat, scale);
}
bool LaunchFormCrafterProgram(std::string_view commandLine) {
    return launchProgram("FormCrafter", SplitCommandLine(commandLine));
}
bool LaunchWebMap(int32_t lon, int32_t lat, int32_t scale) { return ui::openUrl(FormatWebMapUrl(lon, lat, scale)); }

}  // namespace appservices
