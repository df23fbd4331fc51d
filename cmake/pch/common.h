// Headers that most of the tree includes, compiled once per target when precompiled headers are on
// (TORVEK_PCH). Only system headers belong here: a project header would tie every target to it.
// Sources still include what they use; a build with TORVEK_PCH=OFF checks that they do.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
