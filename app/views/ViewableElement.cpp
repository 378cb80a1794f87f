/*
 * Shows a parameter display's value, or a constant text, in a cell and lets the user change it
 * through a pop-up editor. Activate opens an EditorWindow holding a text box or an option list,
 * which calls the cell back when a key, a choice or a click outside ends the editing. The cell
 * then closes the editor, passes a text to be kept to the display through CommitToDisplay, and
 * tells its observer last.
 */
#include "views/ViewableElement.h"

#include "model/params/KM_OptionDisplay.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "ui/CoreText.h"
#include "ui/RegisteredMessages.h"
#include "ui/WindowMessages.h"

#include <wx/frame.h>

#include <algorithm>

namespace {

// Cell numbers wrap so that they stay small; the cell made at the wrap takes 0 like the next.
constexpr std::uint32_t kCellNumberWrap = 32000;
std::uint32_t g_nextCellNumber = 0;

// Numbers run from 0 to 31999 and then repeat, so a number alone does not tell two cells apart
// once that many have been made. After 31999 come 0, 0 again, then 1.
std::uint32_t TakeCellNumber() {
    if (g_nextCellNumber >= kCellNumberWrap) {
        g_nextCellNumber = 0;
        return 0;
    }
    return g_nextCellNumber++;
}

// String cells narrower than this open a box twice their width, so that a long text fits.
constexpr int kNarrowStringCell = 160;

} // namespace

// ---- ViewableElement ------------------------------------------------------------------------

ViewableElement::ViewableElement(KM_ParamDisplayABC* display)
    : m_number(TakeCellNumber()), m_display(display) {}

// m_display stays null, which makes the cell a constant: ReadText leaves the text alone, CanEdit
// is false and GetState gives Normal.
ViewableElement::ViewableElement(const wxString& text) : m_number(TakeCellNumber()), m_text(text) {}

ViewableElement::~ViewableElement() = default;

const wxString& ViewableElement::GetText() {
    ReadText();
    return m_text;
}

void ViewableElement::ReadText() {
    if (m_display == nullptr) {
        return;
    }
    std::string text;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    // When GetValue reports failure, the text read last is kept rather than replaced by an empty
    // one.
    if (m_display->GetValue(text, indicator)) {
        m_text = FromCoreText(text);
    }
}

void ViewableElement::Activate(wxWindow& /*parent*/, const wxRect& /*screenRect*/,
                               wxChar /*firstChar*/) {}

void ViewableElement::Deactivate() {}

bool ViewableElement::IsDirty() {
    return m_display != nullptr && m_display->IsDirty();
}

CellState ViewableElement::GetState() {
    if (m_display == nullptr) {
        return CellState::Normal;
    }
    std::string text;
    // Starts as unchanged because the result of GetValue is not looked at here: a display that
    // leaves the indicator alone counts as unchanged.
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    m_display->GetValue(text, indicator);
    if (indicator == PARAM_OUTSIDE_LIMITS) {
        return CellState::OutsideLimits;
    }
    if (!m_display->CanEdit()) {
        return CellState::ReadOnly;
    }
    if (indicator == PARAM_CHANGED_BY_PROGRAM || indicator == PARAM_CHANGED_BY_USER) {
        return CellState::Changed;
    }
    return CellState::Normal;
}

bool ViewableElement::CanEdit() const {
    return m_display != nullptr && m_display->CanEdit();
}

bool ViewableElement::CommitToDisplay(const wxString& text) {
    const std::optional<std::string> coreText = ToCoreText(text);
    // The order matters: the text must have converted before it is dereferenced, and the display
    // must exist before it is called. A refusal leaves the stored text as it was and sends no
    // message.
    if (!coreText || m_display == nullptr || !m_display->SetValue(*coreText)) {
        return false;
    }
    // Read before the broadcast, so that the cell already holds the text as the display gives it,
    // not as it was typed.
    ReadText();
    BroadcastToTopLevelWindows(registered_messages::Register().programElementChanged, 0, 0);
    return true;
}

void ViewableElement::TellDone() {
    if (m_observer != nullptr) {
        m_observer->OnElementDone(*this);
    }
}

void ViewableElement::TellLeft() {
    if (m_observer != nullptr) {
        m_observer->OnElementLeft(*this);
    }
}

// ---- FieldElement ---------------------------------------------------------------------------

FieldElement::~FieldElement() {
    // The box must not call a cell that is going.
    Deactivate();
}

void FieldElement::Activate(wxWindow& parent, const wxRect& screenRect, wxChar firstChar) {
    if (GetObserver() == nullptr || !CanEdit() || m_box) {
        return;
    }
    // Forgets a box its frame took with it.
    Deactivate();
    const wxRect rect = EditorRect(screenRect);
    m_editor = std::make_unique<EditorWindow>(parent, rect);
    m_editor->ShowAt(rect);
    // GetText reads the display again: the box starts from the value as it is now.
    m_box = new TextBox(m_editor->Frame(), GetText(), *this, m_editorTextColour, m_font);
    m_editor->TakeInput(*m_box);
    if (firstChar != 0) {
        m_box->TypeFirst(firstChar);
    }
    // The callback holds a bare pointer to the cell, so the editor must not outlive it; Deactivate
    // in the destructor sees to that.
    m_editor->FollowPlace(parent, [this] { OnPlaceLost(); });
}

// Works with or without an open editor. The box is detached first so that it calls nothing back
// while its frame goes, and m_box is cleared before the frame, so that GetEditor gives null from
// then on. The frame owns the box; m_box is a weak reference that turns null if the box is
// destroyed earlier.
void FieldElement::Deactivate() {
    if (m_box) {
        m_box->Detach();
    }
    m_box = nullptr;
    m_editor.reset();
}

void FieldElement::Cancel() {
    Deactivate();
}

void FieldElement::Commit() {
    if (!m_box) {
        return;
    }
    // Taken before Deactivate, which clears m_box and ends the box.
    const wxString text = m_box->GetValue().Left(kMaxEditorText);
    Deactivate();
    CommitToDisplay(text);
}

wxWindow* FieldElement::GetEditor() const {
    return m_box;
}

bool FieldElement::TypeInEditor(int keyCode) {
    if (!m_box) {
        return false;
    }
    // Enter may close the box and the cell's editing with it: nothing is used after.
    m_box->TypeKey(keyCode);
    return true;
}

void FieldElement::OnKey(int keyCode) {
    if (keyCode == WXK_ESCAPE) {
        Cancel();
    } else {
        Commit();
    }
    TellDone();
}

void FieldElement::OnClickOutside() {
    Commit();
    TellLeft();
}

// As when the grid loses the focus: the edit is dropped, the cell stays current.
void FieldElement::OnPlaceLost() {
    Cancel();
    TellDone();
}

wxRect StringElement::EditorRect(const wxRect& cellRect) const {
    wxRect rect = cellRect;
    // A cell 100 wide gets a box of 200 and one of 159 gets 318, while one of 160 keeps 160.
    if (rect.width < kNarrowStringCell) {
        rect.width *= 2;
    }
    return rect;
}

// ---- SelectionElement -----------------------------------------------------------------------

SelectionElement::SelectionElement(KM_OptionDisplay* display)
    : ViewableElement(display), m_options(display) {}

SelectionElement::~SelectionElement() {
    Deactivate();
}

std::vector<wxString> SelectionElement::OptionTexts() const {
    std::vector<wxString> texts;
    for (const std::string* option : m_options->m_optionTexts) {
        // A null option still takes a row, as an empty text, so the rows and their count match the
        // display's options.
        texts.push_back(option != nullptr ? FromCoreText(*option) : wxString());
    }
    return texts;
}

void SelectionElement::Activate(wxWindow& parent, const wxRect& screenRect, wxChar firstChar) {
    if (!CanEdit()) {
        return;
    }
    if (firstChar == ' ') {
        StepToNextOption();
        return;
    }
    if (m_list) {
        return;
    }
    Deactivate();
    const std::vector<wxString> options = OptionTexts();
    m_editor = std::make_unique<EditorWindow>(parent, screenRect);
    m_list = new ListBox(m_editor->Frame(), options, *this, m_editorTextColour, m_font);
    // The list must exist before its place can be worked out from its natural size, so the window
    // is made over the cell first and shown only at the final place.
    const ListPlacement place = PlaceOptionList(
        screenRect, m_list->NaturalSize(), WorkAreaAt(screenRect.GetTopLeft()), options.size());
    m_editor->ShowAt(place.window);
    m_list->SetSize(0, 0, place.list.x, place.list.y);
    m_list->HighlightText(GetText());
    m_editor->TakeInput(*m_list);
    m_editor->FollowPlace(parent, [this] { OnPlaceLost(); });
}

void SelectionElement::Deactivate() {
    if (m_list) {
        m_list->Detach();
    }
    m_list = nullptr;
    m_editor.reset();
}

wxWindow* SelectionElement::GetEditor() const {
    return m_list;
}

bool SelectionElement::TypeInEditor(int keyCode) {
    if (!m_list) {
        return false;
    }
    m_list->TypeKey(keyCode);
    return true;
}

void SelectionElement::Choose(const wxString& option) {
    Deactivate();
    // Asked again because the display may have stopped being editable while the list was open.
    if (CanEdit()) {
        CommitToDisplay(option);
    }
}

void SelectionElement::OnKey(int keyCode) {
    const wxString highlighted = m_list ? m_list->HighlightedText() : wxString();
    // Enter on the value already shown changes nothing; so do Tab and Esc.
    const bool changes = keyCode == WXK_RETURN && CanEdit() && highlighted != GetText();
    if (changes) {
        Choose(highlighted);
    } else {
        Deactivate();
    }
    TellDone();
}

void SelectionElement::OnSelect(const wxString& option) {
    // A click sets the option even when it is the value shown.
    Choose(option);
    TellDone();
}

// As when the grid loses the focus: the list closes without a choice, the cell stays current.
void SelectionElement::OnPlaceLost() {
    Deactivate();
    TellDone();
}

void SelectionElement::OnClickOutside() {
    // A click outside takes the highlighted option, where Tab and Esc drop it.
    Choose(m_list ? m_list->HighlightedText() : wxString());
    TellLeft();
}

void SelectionElement::StepToNextOption() {
    std::string current;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    GetDisplay()->GetValue(current, indicator);
    const std::vector<const std::string*>& options = m_options->m_optionTexts;
    const auto match = std::find_if(options.begin(), options.end(), [&](const std::string* text) {
        return text != nullptr && *text == current;
    });
    // A value that is none of the options has no next one: it stays.
    if (match != options.end()) {
        // Wraps round: with three options the third is followed by the first, and a single option
        // is followed by itself.
        const auto next = std::next(match) != options.end() ? std::next(match) : options.begin();
        GetDisplay()->SetValue(**next);
        ReadText();
    }
    TellDone();
}

// ---- CreateElement --------------------------------------------------------------------------

std::unique_ptr<ViewableElement> CreateElement(KM_ParamDisplayABC* display) {
    if (display == nullptr) {
        return std::make_unique<StringElement>(wxString());
    }
    switch (display->GetItemType()) {
    case ITEM_TYPE_OPTION_DISPLAY:
        // The cast is unchecked: it holds only if every display that reports this item type really
        // is a KM_OptionDisplay.
        return std::make_unique<SelectionElement>(static_cast<KM_OptionDisplay*>(display));
    case ITEM_TYPE_VALUE_DISPLAY:
        return std::make_unique<NumberElement>(display);
    case ITEM_TYPE_STRING_DISPLAY:
    case ITEM_TYPE_TXT_DISPLAY:
        return std::make_unique<StringElement>(display);
    default:
        return nullptr;
    }
}
