#pragma once
// Paths the stores keep (registry store values, profile entries) that point into the home. A home
// is copied (each test's copy, a second user of one build, a backup restored elsewhere), so a path
// below $TORVEK_HOME is stored relative to it: the copy then opens and writes its own files, never
// the original's. Every writer of such a value stores through storablePath and every reader reads
// through resolveStoredPath.
//
// With $TORVEK_HOME = /h (other: a home elsewhere, its "config" holding a registry store file):
//   | path               | storablePath       | resolveStoredPath                                 |
//   |--------------------|--------------------|---------------------------------------------------|
//   | /h/data/x.dbm      | data/x.dbm         | /h/data/x.dbm                                     |
//   | data/x.dbm         | data/x.dbm         | /h/data/x.dbm                                     |
//   | /other/data/x.dbm  | /other/data/x.dbm  | /h/data/x.dbm (stored before paths were stored    |
//   |                    |                    | relative, read in a copy of /other)               |
//   | /elsewhere/x.dbm   | /elsewhere/x.dbm   | /elsewhere/x.dbm                                  |
//   | ""                 | ""                 | ""                                                |
// A home that holds /h (a test's root holding the homes of the programs it starts) counts as
// elsewhere, not as another home. Without $TORVEK_HOME (the XDG folders have no one root) both
// answer the path as it is. Paths compare by their text made lexically normal, then by the
// folders they name after following links.
#include <string>
#include <string_view>

namespace paths {

std::string storablePath(std::string_view path);
std::string resolveStoredPath(std::string_view stored);

}  // namespace paths
