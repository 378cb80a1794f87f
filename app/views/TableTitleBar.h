// The title bar over a table's grid: the group's name centred in the title colours, and once
// the table listens, a state picture at its left (expanded, collapsed, or one of the two module
// header pictures). A left click or double click goes to the table.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/window.h>

#include <optional>

class TitleBarObserver {
public:
    virtual ~TitleBarObserver() = default;
    virtual void OnClick() = 0;
    virtual bool IsExpanded() const = 0;
};

class TableTitleBar : public wxWindow {
public:
    // The state pictures.
    enum StateImage { kExpanded = 0, kCollapsed = 1, kModuleHeaderSet = 2, kModuleHeaderClear = 3 };
    // The width of the state picture's place at the left.
    static constexpr int kStateWidth = 25;
    static constexpr int kImageSize = 16;

    TableTitleBar(wxWindow* parent, const wxRect& rect, const wxString& title);

    // Shows the state picture (expanded at first) and sends clicks to the observer.
    void SetObserver(TitleBarObserver* observer);
    void SetStateImage(int image);
    int GetStateImage() const { return m_image; }
    bool ShowsStateImage() const { return m_observer != nullptr; }
    void SetColours(const wxColour& background, const wxColour& text);
    const wxColour& BackgroundColour() const { return m_background; }
    const wxColour& TextColour() const { return m_text; }
    const wxString& Title() const { return m_title; }

    // The bar draws its title itself: the font is kept for that, and no toolkit style is made
    // for it (that style costs more than the rest of making the bar).
    bool SetFont(const wxFont& font) override { return wxWindowBase::SetFont(font); }

    // The state picture drawn in the colour on a transparent ground.
    static wxBitmap StateBitmap(int image, const wxColour& colour);

private:
    void OnPaint(wxPaintEvent& event);
    void OnButton(wxMouseEvent& event);
    // The state picture in the text colour, drawn again only when either changed.
    const wxBitmap& StatePicture();

    wxString m_title;
    TitleBarObserver* m_observer = nullptr;
    int m_image = kExpanded;
    wxColour m_background = wxColour(0x80, 0x80, 0x00);
    wxColour m_text = *wxWHITE;
    wxBitmap m_picture;
    int m_pictureImage = kExpanded;
    wxColour m_pictureColour;
    // The title's size in the font it was measured in.
    std::optional<wxSize> m_titleExtent;
    wxFont m_measuredFont;
};
