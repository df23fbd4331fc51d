#pragma once
// ContentSetup's names: the program, its application id, and the registry keys and values through
// which the address and facility directories learn where their databases lie.
namespace contentsetup {

inline constexpr const char* kProgramName = "ContentSetup";
inline constexpr const char* kAppId = "{DF518302-8E98-11D2-813B-00A0C96135CA}";
inline constexpr const char* kAppIdExe = "ContentSetup.EXE";

// Under HKEY_LOCAL_MACHINE.
inline constexpr const char* kStreetDirectoryKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\StreetDirectory";
inline constexpr const char* kVenueDirectoryKey = "SOFTWARE\\Quarrow Corporation\\DirectoryServices\\VenueDirectory";

inline constexpr const char* kDataPath0 = "DataPath_0";  // the disc's database
inline constexpr const char* kDataPath1 = "DataPath_1";  // the installed database

// Address data: the value names and what a missing or empty value gives.
inline constexpr const char* kAddressLFileValue = "Address_L_File";
inline constexpr const char* kAddressSFileValue = "Address_S_File";
inline constexpr const char* kAddressFileValue = "Address_File";
inline constexpr const char* kLFileSizeValue = "LFileSize";
inline constexpr const char* kSFileSizeValue = "SFileSize";
inline constexpr const char* kDefaultDetailedFile = "Adr_L.dbs";
inline constexpr const char* kDefaultStandardFile = "Adr_S.dbs";
inline constexpr const char* kDefaultAddressFile = "Address.dbs";
inline constexpr int kDefaultDetailedSizeMb = 195;
inline constexpr int kDefaultStandardSizeMb = 43;

// Facility data: one file name on the disc and installed alike.
inline constexpr const char* kGuideFileValue = "Guide_File";
inline constexpr const char* kDefaultGuideFile = "Guide.dbs";

// The kinds of data a spot database names in its Property row.
inline constexpr const char* kAddressDataName = "AddressData";
inline constexpr const char* kGuideDataName = "GuideData";

// Data levels of the two address editions.
inline constexpr int kStandardLevel = 3;
inline constexpr int kDetailedLevel = 4;

}  // namespace contentsetup
