#pragma once
// The rows of a report list: per row the texts of its columns, an image, a state image and the
// pane's own word of data. The list control keeps one and shows it; the pane fills it through
// the control's row operations.

#include <cstdint>
#include <string>
#include <vector>

struct SListRow {
    std::vector<std::string> texts;  // column 0 is the label
    int image = -1;                  // small-image index, -1 for none
    int stateImage = 0;              // 1-based state-image index, 0 for none
    intptr_t data = 0;
};

class CListRows {
public:
    int Count() const { return static_cast<int>(m_rows.size()); }
    // Inserts before `row` (clamped to 0..Count()); returns the index the row got.
    int Insert(int row, std::string label, int image = -1);
    bool Remove(int row);
    void Clear() { m_rows.clear(); }
    bool IsRow(int row) const { return row >= 0 && row < Count(); }

    // Texts of columns the row has not got read as empty; setting one widens the row.
    bool SetText(int row, int column, std::string text);
    std::string Text(int row, int column) const;
    bool SetImage(int row, int image);
    bool SetStateImage(int row, int stateImage);
    bool SetData(int row, intptr_t data);
    // Null for a row that does not exist.
    const SListRow* Row(int row) const { return IsRow(row) ? &m_rows[static_cast<size_t>(row)] : nullptr; }

private:
    std::vector<SListRow> m_rows;
};
