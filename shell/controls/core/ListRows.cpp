/*
 * Edits and reads the rows of a report list by index. A bad index changes nothing: the setters and
 * Remove return false and Text returns an empty string, while Insert clamps its position instead.
 * Inserting or removing shifts the index of every later row, so a kept index can go stale.
 */
#include "shell/controls/core/ListRows.h"

#include <algorithm>

int CListRows::Insert(int row, std::string label, int image)
{
    // With 3 rows, 10 becomes 3 (append) and -1 becomes 0.
    row = std::clamp(row, 0, Count());
    SListRow added;
    added.texts.push_back(std::move(label));
    added.image = image;
    m_rows.insert(m_rows.begin() + row, std::move(added));
    return row;
}

bool CListRows::Remove(int row)
{
    if (!IsRow(row))
        return false;
    m_rows.erase(m_rows.begin() + row);
    return true;
}

bool CListRows::SetText(int row, int column, std::string text)
{
    if (!IsRow(row) || column < 0)
        return false;
    auto& texts = m_rows[static_cast<size_t>(row)].texts;
    // Setting column 3 of a row with only a label grows it to 4 texts, leaving columns 1 and 2
    // empty.
    if (static_cast<size_t>(column) >= texts.size())
        texts.resize(static_cast<size_t>(column) + 1);
    texts[static_cast<size_t>(column)] = std::move(text);
    return true;
}

std::string CListRows::Text(int row, int column) const
{
    const SListRow* found = Row(row);
    if (!found || column < 0 || static_cast<size_t>(column) >= found->texts.size())
        return {};
    return found->texts[static_cast<size_t>(column)];
}

bool CListRows::SetImage(int row, int image)
{
    if (!IsRow(row))
        return false;
    m_rows[static_cast<size_t>(row)].image = image;
    return true;
}

bool CListRows::SetStateImage(int row, int stateImage)
{
    if (!IsRow(row))
        return false;
    m_rows[static_cast<size_t>(row)].stateImage = stateImage;
    return true;
}

bool CListRows::SetData(int row, intptr_t data)
{
    if (!IsRow(row))
        return false;
    m_rows[static_cast<size_t>(row)].data = data;
    return true;
}
