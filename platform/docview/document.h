#pragma once
// A document of the document/view layer: its views, the modified flag, title and path name, and the
// new/open/save/close steps with the save-modified question. Subclasses override the steps; the
// layer keeps the order callers rely on (contents are deleted before new and open, the question comes
// before close).
#include "platform/docview/command.h"
#include "torvekdocview_export.h"

#include <cstddef>
#include <string>
#include <vector>

class QObject;

namespace docview {

class View;

class TORVEKDOCVIEW_EXPORT Document : public CommandTarget {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document() override;

    // Views. A view adds itself when it is made for this document and removes itself when destroyed.
    void AddView(View* view);
    void RemoveView(View* view);
    const std::vector<View*>& views() const { return views_; }
    // Tells every view but the sender of a change; hint and object mean what the document's views agree.
    void UpdateAllViews(View* sender, long hint = 0, QObject* object = nullptr);

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    const std::string& GetTitle() const { return title_; }
    virtual void SetTitle(const std::string& title) { title_ = title; }
    const std::string& GetPathName() const { return pathName_; }
    // Also takes the file's name as title.
    virtual void SetPathName(const std::string& path);

    // Steps of the document's life. Each answers false on failure; the defaults keep no file.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);
    virtual bool OnSaveDocument(const std::string& path);
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}

    // The close question: when modified, asks whether to save (yes saves, no drops, cancel keeps the
    // document open); true when the document may close. Not asked while the session ends: what was
    // not saved has been kept by KeepModified then.
    virtual bool SaveModified();
    // At the session's end, before the documents close without their question: a modified document
    // writes what the user has not saved as a new file into `folder` and answers the files written.
    // None when nothing was modified or the document keeps nothing; one it could not write is said
    // on the standard error stream, as nobody is left to read a box.
    virtual std::vector<std::string> KeepModified(const std::string& folder);
    // Saves to the path name; false when there is none or the save failed.
    virtual bool DoFileSave();

private:
    std::vector<View*> views_;
    bool modified_ = false;
    std::string title_;
    std::string pathName_;
};

// The desktop session is ending (the program was asked to end by its session): documents close
// without asking, after they have kept what was not saved.
TORVEKDOCVIEW_EXPORT void setSessionEnding(bool ending);
TORVEKDOCVIEW_EXPORT bool sessionEnding();
// A file name in `folder` for a document kept at the session's end: its title (a path's separators
// and leading dots taken out) and the time, ending in `extension` ("txt", no dot); never one that
// is there already. A long title is cut at a character's end, so that the name, and the names made
// from it (the temporary file a save writes first, the note of noteNotKept), stay within what a
// file system takes (kMaxFileNameBytes).
inline constexpr std::size_t kMaxFileNameBytes = 255;
TORVEKDOCVIEW_EXPORT std::string keptFilePath(const std::string& folder, const std::string& title,
                                              const std::string& extension);

// A kept file that could not be written, and why (errno).
struct NotKept {
    std::string path;
    int error = 0;
};
// Notes that `path` (a name keptFilePath gave) could not be written, for the next start to tell:
// an empty file beside it whose name carries the file's name and the reason, as a full disk takes
// no more bytes but still a name. False when not even that could be made.
TORVEKDOCVIEW_EXPORT bool noteNotKept(const std::string& path, int error);
// The notes of `folder`, by name, each removed as it is read.
TORVEKDOCVIEW_EXPORT std::vector<NotKept> takeNotKept(const std::string& folder);

}  // namespace docview
