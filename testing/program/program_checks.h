#pragma once
// What the program tests share around ProgramRun: a start on the sample home, a second start on a
// running program's home, the check that a start ends by itself without a word, and the picture
// of a report line. (Counting pixels in such a picture: testing/pixel_count.h.)
#include "testing/program/program_run.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace torvek_testing {

// The sample home the build makes (target sample-home); a test starting on it depends on it.
std::filesystem::path sampleHome();

// What this user may read of the sample home (for an ordinary user: its machine store, maps and
// data; not the build user's own settings nor its run folder), copied to `to`.
void copyReadableSampleHome(const std::filesystem::path& to);

// The mode of `home` and of everything below it.
std::map<std::filesystem::path, std::filesystem::perms> modesBelow(const std::filesystem::path& home);

// Write taken from everyone (chmod -R a-w), or given back to the owner, for `home` and everything
// below it.
void ownerMayWrite(const std::filesystem::path& home, bool may);

// A start of `program` on a copy of the sample home.
ProgramRun::Options onSampleHome(std::string program, std::vector<std::string> arguments = {});
// A start of `program` on the home of a running `first` itself: its lock, its endpoint, its stores.
ProgramRun::Options sharingHome(const ProgramRun& first, std::string program, std::vector<std::string> arguments = {});

// Starts `run` and waits for it to end by itself: success when it ended with exit code 0 having
// reported nothing (no window, no message box). A line reported fails at once.
::testing::AssertionResult startsAndEndsQuietly(ProgramRun& run);

// The picture of a report line in 32-bit RGB; a null image when there is no line or no picture.
QImage pictureOf(const ReportLine* line);

}  // namespace torvek_testing
