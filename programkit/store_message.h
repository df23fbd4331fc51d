#pragma once
// The message for a write the registry store did not take, shared by every program that writes the
// store (the user's settings, LinkOpen's choice, ContentSetup's data locations). No Qt.
#include "platform/registry/registry.h"

#include <string>
#include <string_view>

namespace torvek {

// A write to the store's file of `root` (the user's settings or the machine part) that answered
// `status`: `sentence`, the file and why, as the suite's file messages say it ("ディスクに空きが
// ありません", "読み込み専用の場所です", ...). The file kept its old bytes.
std::string StoreNotWrittenText(std::string_view sentence, registry::Root root, registry::Status status);

// The installers' word at their start when this user cannot replace the machine part of the store:
// the rights sentence, the file (or its folder, where the folder refuses new files) and why.
std::string MachineStoreRefusedText();

}  // namespace torvek
