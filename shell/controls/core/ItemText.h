#pragma once
// What a row of a tree list or a report list shows, without any widget: the data object of one
// tree item, the cut of over-long item texts, and the shortening of a text to its column.

#include <functional>
#include <string>
#include <string_view>

// The data of one tree-list item. A tree pane derives one class per kind of row; the tree owns
// each object from insertion and deletes it with its item. Column 0 is the tree label; columns 1
// to GetColumnCount() - 1 are the value columns; only column 1 shows the changed mark.
class CTreeItemText {
public:
    virtual ~CTreeItemText() = default;
    // Number of columns the item shows (at least 2: the label and one value column).
    virtual int GetColumnCount() const = 0;
    // True while the item's value differs from the previous read (column 1 is painted red).
    virtual bool IsChanged() const = 0;
    virtual std::string GetText(int column) const = 0;
    // The widest text the column may show for the item: its text, or a longer one it keeps room
    // for (a value not read yet). The columns fit it when they are fitted to their texts.
    virtual std::string GetWidestText(int column) const { return GetText(column); }
    // Index into the tree's image list, or -1 for no image.
    virtual int GetImage() const { return -1; }
};

// The list controls read every item text into a 260-character buffer: longer texts are shown cut
// to 259 characters. Counted in characters, never splitting one.
constexpr size_t kItemTextLimit = 259;
std::string CutItemText(std::string_view text);

// Width of a text in the pixels of the font it is drawn in.
using TextMeasure = std::function<int(std::string_view text)>;

struct SFittedText {
    std::string text;
    bool shortened = false;  // a shortened text is drawn left-aligned whatever the column says
};

// The text itself when it is empty or its width plus the margin fits; otherwise the text cut one
// character at a time from the end until the rest, "..." and the margin fit (or one character is
// left), with "..." appended.
SFittedText ShortenTextToFit(std::string_view text, int width, int margin, const TextMeasure& measure);
