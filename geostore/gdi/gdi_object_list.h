#pragma once
// The small lists in which a drawing context keeps the pens, brushes and fonts it made, most
// recently used first. A list holds at most its limit: adding to a full list first lets go of the
// least recently used object. Each list has its own lock, held for a whole operation, so two threads
// sharing a context never see a half-moved list.
//
// The lists own their objects through shared pointers. An object leaving a list is destroyed at
// once unless someone still holds it, which is what a device does for the objects selected into
// it: a pen pushed out while selected lives until it is deselected.
#include "geostore/gdi/gdi_objects.h"
#include "geostore_export.h"

#include <list>
#include <memory>
#include <mutex>

class GEOSTORE_EXPORT CGdiObjectList {
public:
    static constexpr int kDefaultLimit = 6;

    CGdiObjectList() = default;
    virtual ~CGdiObjectList();
    CGdiObjectList(const CGdiObjectList&) = delete;
    CGdiObjectList& operator=(const CGdiObjectList&) = delete;

    // No lock: the limit is a plain setting. A lower limit removes nothing at once; each later
    // AddHead lets go of one object. A limit below 1 acts as 1, so the object just added stays.
    int GetLimit() const { return limit_; }
    void SetLimit(int limit) { limit_ = limit; }

    // Lets go of the tail when the list holds at least the limit, then puts the object at the head.
    // A null object is ignored.
    void AddHead(std::shared_ptr<CGdiObject> object);

    int GetCount() const;
    // The object at `index` from the head (0 = most recently used), or null.
    CGdiObject* GetAt(int index) const;
    bool Contains(const CGdiObject* object) const;
    // Lets go of every object, tail first.
    void RemoveAll();

protected:
    // Moves the first object (from the head) that `matches` accepts to the head and returns it.
    template <class T, class Match>
    T* findAndMoveToHead(Match matches);

    mutable std::recursive_mutex lock_;
    std::list<std::shared_ptr<CGdiObject>> objects_;

private:
    int limit_ = kDefaultLimit;
};

class GEOSTORE_EXPORT CPenList : public CGdiObjectList {
public:
    // Matches style, width and colour of the pen's description.
    CPen* FindObject(int style, int width, COLORREF color);
    // A pen with the description that is a stock object (or is not, for stock false).
    CPen* FindObject(const LogicalPen& pen, bool stock);
};

class GEOSTORE_EXPORT CBrushList : public CGdiObjectList {
public:
    // A plain (solid, hatched or null) brush with the description that is a stock object (or is
    // not, for stock false); pattern brushes are never found.
    CBrush* FindObject(const LogicalBrush& brush, bool stock);
};

class GEOSTORE_EXPORT CFontList : public CGdiObjectList {
public:
    // A font matches when its height, escapement and orientation equal the arguments, its weight
    // is 700 for a bold request and 400 otherwise, its italic, underline and strike-out bytes equal
    // the arguments, and its face name equals `face` byte for byte (null matches an empty name).
    CFont* FindObject(int height, const char* face, int bold, int italic, int underline, int strikeOut,
                      int escapement, int orientation);
    // The same with every value from the description (height, escapement, orientation, weight,
    // italic, underline, strike-out, face; width, character set, precision, quality and pitch are
    // not compared).
    CFont* FindObject(const LogicalFont& font);
};
