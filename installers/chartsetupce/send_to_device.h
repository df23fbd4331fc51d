#pragma once
// Sending a map package to a handheld device: connect (with cancel, at most 30 seconds), find the
// device's map folder in its registry, settle a name that is free or may be overwritten, and copy
// the file in 4096-byte blocks. The copy goes to a temporary name in the map folder and is renamed
// to its name only once complete, so a cancelled or failed copy leaves nothing behind.
//
// Runs on a worker thread; the `SendUi` it is given shows progress and asks questions on the GUI
// thread (its calls wait for the answers).
#include "installers/chartsetupce/remote_device.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace chartsetupce {

// Results: 0, or the id of the message that says what went wrong.
inline constexpr int kSendCannotConnect = 862;
inline constexpr int kSendNotInstalled = 863;
inline constexpr int kSendCannotCopy = 864;

inline constexpr const char* kDeviceKeys[] = {"Software\\QRC\\TorvekCE", "Software\\QRC\\Torvek3CE"};
inline constexpr const char* kMapDirValue = "MapDir";
inline constexpr int kConnectSliceMs = 100;
inline constexpr uint32_t kConnectTimeoutMs = 30000;
inline constexpr std::size_t kCopyBlock = 4096;

// What the transfer shows and asks.
class SendUi {
public:
    enum class SameName { Cancel, Overwrite, Rename };
    virtual ~SendUi() = default;
    virtual void SetRange(int lower, int upper) = 0;
    virtual void SetStep(int step) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void Step() = 0;
    // Whether Cancel was pressed since the last call.
    virtual bool CancelRequested() = 0;
    // "中止しますか?": true for Yes.
    virtual bool ConfirmCancel() = 0;
    // The same-name question about `name` (the progress hidden meanwhile); Rename puts the new
    // name, ending in ".mmp", into `name`.
    virtual SameName AskSameName(std::string& name) = 0;
};

// The message texts of the results and progress steps.
inline constexpr const char* kTextConnecting = "Windows CE デバイスに接続中...";
inline constexpr const char* kTextCheckingDestination = "コピー先を確認中...";
inline constexpr const char* kTextCopyingFormat = "%1 にコピー中...";
const char* SendResultMessage(int result);

// The progress range of a file of `size` bytes: its blocks, 1 for an empty file.
int SendBlockCount(uint64_t size);

// The name the same-name dialog makes of what was typed: cut at ".mmp", else at ".MMP", and
// ".mmp" appended.
std::string SameNameNewName(const std::string& typed);
// What the dialog shows of a name: cut at the first ".mmp", else the first ".MMP".
std::string SameNameShownName(const std::string& name);
// A name is one file name: not empty, no "/" or "\\", not "." or "..".
bool IsPlainFileName(const std::string& name);

int SendToDevice(RemoteDevice& device, SendUi& ui, const std::string& destinationName,
                 const std::filesystem::path& localPath, uint64_t fileSize);

}  // namespace chartsetupce
