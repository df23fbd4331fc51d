#pragma once
// Help of a program that shows its page through the quick launcher (the installers): one place
// for the launcher's creation and the two failure messages.
namespace torvek {

void ShowProgramHelp(const char* programName);

}  // namespace torvek
