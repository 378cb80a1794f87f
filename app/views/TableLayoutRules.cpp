/*
 * Computes stack places, the next table for the selection and scroll distances from plain numbers
 * and rectangles. TableStack keeps each table's place and size; Append derives a place from the
 * table before, and Resize shifts everything below, so the gaps stay equal. The free functions
 * keep no state and work on what the caller passes.
 */
#include "views/TableLayoutRules.h"

#include "model/items/KM_ItemTypes.h"
#include "model/params/KM_ParamDisplayABC.h"

#include <algorithm>

namespace table_layout_rules {

namespace {

// Kept at the right edge as well as below.
constexpr int kMarginBelowShown = 20;

// Window rectangles as the screen gives them: right and bottom are the first pixels outside.
int RightOf(const wxRect& rect) {
    // wxRect::GetRight and GetBottom give the last pixel inside, one less than this.
    return rect.x + rect.width;
}
int BottomOf(const wxRect& rect) {
    return rect.y + rect.height;
}

} // namespace

bool HeaderRowUsable(bool groupHasHeaderRow, int columns,
                     const std::vector<KM_ParamDisplayABC*>& displays) {
    // The size test also keeps displays.begin() + columns within the vector below.
    if (!groupHasHeaderRow || columns < 1 || displays.size() < static_cast<std::size_t>(columns)) {
        return false;
    }
    return std::all_of(
        displays.begin(), displays.begin() + columns, [](const KM_ParamDisplayABC* display) {
            return display != nullptr && display->GetItemType() == ITEM_TYPE_TXT_DISPLAY;
        });
}

wxPoint TableStack::Next() const {
    if (m_tables.empty()) {
        return wxPoint(kTableMargin, kTableMargin);
    }
    return wxPoint(kTableMargin,
                   m_tables.back().position.y + m_tables.back().size.y + kTableMargin);
}

void TableStack::Append(const wxSize& size) {
    m_tables.push_back({Next(), size});
    // Resize changes heights only, so the widest width stays right after folding.
    m_widest = std::max(m_widest, size.x);
}

wxPoint TableStack::Position(std::size_t index) const {
    // An index past the end gives (0, 0), not an error.
    return index < m_tables.size() ? m_tables[index].position : wxPoint();
}

wxRect TableStack::BuiltContent() const {
    const int bottom = m_tables.empty()
                           ? kTableMargin
                           : m_tables.back().position.y + m_tables.back().size.y + kTableMargin;
    return wxRect(0, 0, m_widest + 2 * kTableMargin, bottom);
}

wxRect TableStack::ContentAfterResize() const {
    const int bottom = m_tables.empty() ? 0 : m_tables.back().position.y + m_tables.back().size.y;
    return wxRect(0, 0, m_widest + 2 * kTableMargin, bottom);
}

void TableStack::Resize(std::size_t index, int height) {
    if (index >= m_tables.size()) {
        return;
    }
    // A table going from 200 to 20 high gives a change of -180, and each later table moves up by
    // 180.
    const int change = height - m_tables[index].size.y;
    m_tables[index].size.y = height;
    for (std::size_t after = index + 1; after < m_tables.size(); ++after) {
        m_tables[after].position.y += change;
    }
}

std::optional<std::size_t> NextShownTable(const std::vector<bool>& rowsShown, std::size_t from) {
    for (std::size_t index = from + 1; index < rowsShown.size(); ++index) {
        if (rowsShown[index]) {
            return index;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> PreviousShownTable(const std::vector<bool>& rowsShown,
                                              std::size_t from) {
    // The index is lowered before its first use, so `from` itself is not tested, and 0 ends the
    // loop at once without wrapping round.
    for (std::size_t index = std::min(from, rowsShown.size()); index-- > 0;) {
        if (rowsShown[index]) {
            return index;
        }
    }
    return std::nullopt;
}

int ColumnOnEntry(int columns, int leftColumn, bool byTab) {
    if (byTab) {
        return columns >= 2 ? 1 : 0;
    }
    // The inner max keeps the upper bound at 0 or more, as clamp needs, even for a table without
    // columns.
    return std::clamp(leftColumn, 0, std::max(columns - 1, 0));
}

wxPoint ScrollToShow(const wxRect& target, const wxRect& window) {
    int vertical = 0;
    // The top edge is tested first, so a target taller than the window shows its start. Otherwise,
    // with window bottom 500 and target bottom 520, the change is 40, which leaves the target
    // ending at 480.
    if (target.y <= window.y) {
        vertical = target.y - window.y - kTableMargin;
    } else if (BottomOf(target) > BottomOf(window) - kMarginBelowShown) {
        vertical = BottomOf(target) - BottomOf(window) + kMarginBelowShown;
    }
    int horizontal = 0;
    if (RightOf(target) >= RightOf(window)) {
        horizontal = RightOf(target) - RightOf(window) + kMarginBelowShown;
    }
    // The left edge wins over the right. In a window from 0 to 300, a target from 50 to 450 first
    // gives 170, which would hide its left edge, so the result becomes 40 and the target starts at
    // 10.
    if (target.x < window.x + horizontal) {
        horizontal = target.x - window.x - kTableMargin;
    }
    return wxPoint(horizontal, vertical);
}

} // namespace table_layout_rules
