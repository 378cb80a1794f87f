// The cells of a table: each shows one parameter display of the program (or a constant text),
// tells its colouring state, and edits its value in place through a pop-up editor.
#pragma once

#include "views/CellEditors.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KM_OptionDisplay;
class KM_ParamDisplayABC;
class ViewableElement;
class wxWindow;

// How a cell tells its table that its editing ended; the table implements it.
class ElementObserver {
public:
    virtual ~ElementObserver() = default;
    // Editing ended by a key (Enter, Tab, Esc, Space on a selection cell) or a choice in a list.
    virtual void OnElementDone(ViewableElement& cell) = 0;
    // The editor closed because of a click outside it.
    virtual void OnElementLeft(ViewableElement& cell) = 0;
};

// What a cell's background shows.
enum class CellState : int {
    Normal = 0,
    Changed = 1,
    ReadOnly = 2,
    OutsideLimits = 3,
};

// The base of all cells; by itself a cell that shows text and opens no editor.
class ViewableElement {
public:
    // The display (may be null) belongs to the program, which outlives the cell.
    explicit ViewableElement(KM_ParamDisplayABC* display);
    virtual ~ViewableElement();
    ViewableElement(const ViewableElement&) = delete;
    ViewableElement& operator=(const ViewableElement&) = delete;

    // The display's text, read again at each call; the constant text without a display.
    virtual const wxString& GetText();
    // Opens the editor over the screen rectangle, owned by the parent's frame; firstChar 0 is
    // none. The base opens nothing.
    virtual void Activate(wxWindow& parent, const wxRect& screenRect, wxChar firstChar);
    // Closes an open editor without writing anything.
    virtual void Deactivate();
    // Whether the display's text or change indicator changed since it was last looked at.
    virtual bool IsDirty();
    // Outside limits before not editable before changed.
    CellState GetState();

    // The cell's number, from a counter all cells of the process share.
    std::uint32_t GetNumber() const { return m_number; }
    KM_ParamDisplayABC* GetDisplay() const { return m_display; }
    // A constant empty text: the grid lets a neighbour's cell run over it.
    bool IsEmptyText() const { return m_display == nullptr && m_text.empty(); }

    void SetObserver(ElementObserver* observer) { m_observer = observer; }
    ElementObserver* GetObserver() const { return m_observer; }
    void SetFont(const wxFont& font) { m_font = font; }
    const wxFont& GetFont() const { return m_font; }
    void SetEditorTextColour(const wxColour& colour) { m_editorTextColour = colour; }

    // The open editor's window (the edit box or the list); null when none is open. It takes the
    // keyboard focus from the grid when it opens.
    virtual wxWindow* GetEditor() const { return nullptr; }
    // A key (a character, or Enter as WXK_RETURN) the grid received while the editor is open:
    // the editor takes the focus a little after it opens, and keys typed meanwhile are the
    // edit's. Handled as if typed in the editor; false when no editor is open.
    virtual bool TypeInEditor(int /*keyCode*/) { return false; }

protected:
    // A constant text.
    explicit ViewableElement(const wxString& text);

    // Re-reads the display's text into the stored text; no display: nothing.
    void ReadText();
    // Hands the text to the display. Accepted: the text is read again and every top-level
    // window hears that an element changed. A text the core cannot hold is refused unseen.
    bool CommitToDisplay(const wxString& text);
    bool CanEdit() const;
    void TellDone();
    void TellLeft();

    wxFont m_font;
    wxColour m_editorTextColour{*wxBLACK};

private:
    std::uint32_t m_number;
    wxString m_text;
    KM_ParamDisplayABC* m_display = nullptr;
    ElementObserver* m_observer = nullptr;
};

// A cell edited in an edit box.
class FieldElement : public ViewableElement, private TextBoxObserver {
public:
    ~FieldElement() override;

    // Needs a display that may be edited and an observer.
    void Activate(wxWindow& parent, const wxRect& screenRect, wxChar firstChar) override;
    void Deactivate() override;
    // The box's text (cut to its longest) goes to the display; the box is closed first.
    virtual void Commit();
    virtual void Cancel();
    wxWindow* GetEditor() const override;
    bool TypeInEditor(int keyCode) override;

protected:
    using ViewableElement::ViewableElement;
    // Where the box opens over the cell's rectangle.
    virtual wxRect EditorRect(const wxRect& cellRect) const { return cellRect; }

private:
    void OnKey(int keyCode) override;
    void OnClickOutside() override;
    // The editor's place went: its cell moved, or the focus left it.
    void OnPlaceLost();

    std::unique_ptr<EditorWindow> m_editor;
    wxWeakRef<TextBox> m_box;
};

// A value display.
class NumberElement : public FieldElement {
public:
    explicit NumberElement(KM_ParamDisplayABC* display) : FieldElement(display) {}
};

// A string, hexadecimal or text display, or a constant text.
class StringElement : public FieldElement {
public:
    explicit StringElement(KM_ParamDisplayABC* display) : FieldElement(display) {}
    explicit StringElement(const wxString& constantText) : FieldElement(constantText) {}

protected:
    // Twice as wide below 160 pixels.
    wxRect EditorRect(const wxRect& cellRect) const override;
};

// An option display: a pop-up list of its options; Space steps to the next option.
class SelectionElement : public ViewableElement, private ListBoxObserver {
public:
    explicit SelectionElement(KM_OptionDisplay* display);
    ~SelectionElement() override;

    // Space steps the value; any other first character opens the list.
    void Activate(wxWindow& parent, const wxRect& screenRect, wxChar firstChar) override;
    void Deactivate() override;
    wxWindow* GetEditor() const override;
    bool TypeInEditor(int keyCode) override;

private:
    void OnKey(int keyCode) override;
    void OnSelect(const wxString& option) override;
    void OnClickOutside() override;
    // The list's place went: its cell moved, or the focus left it.
    void OnPlaceLost();
    // Closes the list and hands the option to the display when it may be edited.
    void Choose(const wxString& option);
    void StepToNextOption();
    std::vector<wxString> OptionTexts() const;

    KM_OptionDisplay* m_options;
    std::unique_ptr<EditorWindow> m_editor;
    wxWeakRef<ListBox> m_list;
};

// The cell for a display by its item type (9 selection, 10 number, 11 and 12 string); a string
// cell with an empty constant text without a display; null for any other type.
std::unique_ptr<ViewableElement> CreateElement(KM_ParamDisplayABC* display);
