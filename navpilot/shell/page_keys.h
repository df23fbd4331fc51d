#pragma once
// The key names of the transition data: the framework's own (the page manager's "SYSTEM." keys and
// the frame's user message) and the vocabulary the pages hand each other ("UI." keys restore a
// page's controls, "DATA." keys carry a task's data). Keys compare case-sensitively.

namespace navpilot::keys {

// The framework's keys.
inline constexpr const char* kPageName = "SYSTEM.PAGENAME";  // string: the page that was left
inline constexpr const char* kSkipBack = "SYSTEM.SKIPBACK";  // integer: 0 makes GoBack pass over the page
inline constexpr const char* kBackMark = "SYSTEM.BACKMARK";  // integer: 1 marks the page ReturnToMark goes to
inline constexpr const char* kUserMessage = "USER.MESSAGE";  // integer: a user message code for the frame

// The pages' keys (type and family in the comment).
inline constexpr const char* kGroup1Select = "UI.GROUP1.SELECT";                 // integer, all families
inline constexpr const char* kRerouteMethod = "UI.REROUTE.METHOD";               // integer, navigation
inline constexpr const char* kSearchPosition = "DATA.SEARCHPOSITION";            // object, navigation
inline constexpr const char* kSearchGenreCode = "DATA.SEARCHGENRECODE";          // string, navigation
inline constexpr const char* kSearchRadius = "DATA.SEARCHRADIUS";                // integer, navigation
inline constexpr const char* kSearchText = "DATA.SEARCHTEXT";                    // string, navigation and route
inline constexpr const char* kSearchRestriction = "DATA.SEARCHRESTRICTION";      // object, route
inline constexpr const char* kSpotCollection = "DATA.SPOTCOLLECTION";            // object, navigation
inline constexpr const char* kSpotContainer = "DATA.SPOTCONTAINER";              // object, route
inline constexpr const char* kSpotObject = "DATA.SPOTOBJECT";                    // object, navigation
inline constexpr const char* kSpotName = "DATA.SPOTNAME";                        // string, record
inline constexpr const char* kCurrentPosition = "DATA.CURRENTPOSITION";          // object, navigation
inline constexpr const char* kOnRoutePosition = "DATA.ONROUTEPOSITION";          // object, navigation
inline constexpr const char* kRetrivePosition = "DATA.RETRIVEPOSITION";          // object, navigation
inline constexpr const char* kRouteContainer = "DATA.ROUTECONTAINER";            // object, navigation and route
inline constexpr const char* kInputRouteContainer = "DATA.INPUTROUTECONTAINER";  // object, navigation
inline constexpr const char* kInputRouteList = "DATA.INPUTROUTELIST";            // object, navigation
inline constexpr const char* kOutputRouteList = "DATA.OUTPUTROUTELIST";          // object, navigation
inline constexpr const char* kRouteEditObject = "DATA.ROUTEEDITOBJECT";          // object, route
inline constexpr const char* kMoveBack = "DATA.MOVEBACK";                        // integer, route
inline constexpr const char* kChangePhase = "DATA.CHANGEPHASE";                  // integer, route
inline constexpr const char* kHighway = "DATA.HIGHWAY";                          // integer, route (search conditions)
inline constexpr const char* kPublic = "DATA.PUBLIC";                            // integer, route
inline constexpr const char* kFerry = "DATA.FERRY";                              // integer, route
inline constexpr const char* kHier = "DATA.HIER";                                // integer, route
inline constexpr const char* kRest = "DATA.REST";                                // integer, route
inline constexpr const char* kReadWrite = "DATA.READWRITE";                      // integer, record
inline constexpr const char* kDataType = "DATA.DATATYPE";                        // integer, record
inline constexpr const char* kFileTitle = "DATA.FILETITLE";                      // string, record
inline constexpr const char* kFilePath = "DATA.FILEPATH";                        // string, record
inline constexpr const char* kFileExt = "DATA.FILEEXT";                          // string, record
inline constexpr const char* kObject = "DATA.OBJECT";                            // object, record
inline constexpr const char* kSuccess = "DATA.SUCCESS";                          // integer, record
inline constexpr const char* kErrorTitle = "DATA.ERRORTITLE";                    // string, all but configuration
inline constexpr const char* kErrorText = "DATA.ERRORTEXT";                      // string, all but configuration

// The user message that enters the navigation mode.
inline constexpr int kEnterNavigationMessage = 1234;

}  // namespace navpilot::keys
