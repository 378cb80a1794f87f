#include "views/TableTitleBar.h"

#include "views/TableWindow.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <memory>

TableTitleBar::TableTitleBar(wxWindow* parent, const wxRect& rect, const wxString& title)
    : m_title(title) {
    // Painting covers the whole bar: no erasing first, so collapsing does not flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(),
           wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE);
    Bind(wxEVT_PAINT, &TableTitleBar::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &TableTitleBar::OnButton, this);
    Bind(wxEVT_LEFT_DCLICK, &TableTitleBar::OnButton, this);
}

void TableTitleBar::SetObserver(TitleBarObserver* observer) {
    m_observer = observer;
    m_image = kExpanded;
    Refresh();
}

void TableTitleBar::SetStateImage(int image) {
    m_image = image;
    Refresh();
}

void TableTitleBar::SetColours(const wxColour& background, const wxColour& text) {
    m_background = background;
    m_text = text;
    Refresh();
}

wxBitmap TableTitleBar::StateBitmap(int image, const wxColour& colour) {
    wxImage picture(kImageSize, kImageSize);
    picture.InitAlpha();
    std::fill_n(picture.GetAlpha(), kImageSize * kImageSize, 0);
    wxBitmap bitmap(picture);
    wxMemoryDC memory(bitmap);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(memory));
    if (!gc) {
        return bitmap;
    }
    gc->SetPen(wxPen(colour, 2));
    // 0 expanded: a filled triangle pointing down; 1 collapsed: pointing right. The module
    // headers' two pictures are the same shapes drawn open, so they do not read as a table's.
    const bool pointsDown = image == kExpanded || image == kModuleHeaderSet;
    const bool filled = image == kExpanded || image == kCollapsed;
    gc->SetBrush(filled ? wxBrush(colour) : *wxTRANSPARENT_BRUSH);
    wxGraphicsPath path = gc->CreatePath();
    if (pointsDown) {
        path.MoveToPoint(3, 5);
        path.AddLineToPoint(13, 5);
        path.AddLineToPoint(8, 12);
    } else {
        path.MoveToPoint(5, 3);
        path.AddLineToPoint(12, 8);
        path.AddLineToPoint(5, 13);
    }
    path.CloseSubpath();
    gc->DrawPath(path);
    gc.reset();
    memory.SelectObject(wxNullBitmap);
    return bitmap;
}

void TableTitleBar::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(m_background));
    dc.Clear();
    const wxSize client = GetClientSize();
    wxRect titlePlace(0, 0, client.x, client.y);
    if (m_observer != nullptr) {
        dc.DrawBitmap(StatePicture(), (kStateWidth - kImageSize) / 2, (client.y - kImageSize) / 2,
                      true);
        titlePlace.x += kStateWidth;
        titlePlace.width -= kStateWidth;
    }
    dc.SetFont(GetFont());
    dc.SetTextForeground(m_text);
    wxDCClipper clip(dc, titlePlace);
    if (m_title.empty() || m_title.find('\n') != wxString::npos) {
        dc.DrawLabel(m_title, titlePlace, wxALIGN_CENTER);
        return;
    }
    // One line centred as a label centres it, measured once per font: a page paints the bars
    // that come into view, and measuring a text costs about as much as drawing it.
    if (!m_titleExtent || m_measuredFont != GetFont()) {
        m_measuredFont = GetFont();
        m_titleExtent = dc.GetTextExtent(m_title);
    }
    TableWindow::DrawLine(
        dc, m_title, (titlePlace.GetLeft() + titlePlace.GetRight() + 1 - m_titleExtent->x) / 2,
        (titlePlace.GetTop() + titlePlace.GetBottom() + 1 - m_titleExtent->y) / 2);
}

const wxBitmap& TableTitleBar::StatePicture() {
    if (!m_picture.IsOk() || m_pictureImage != m_image || m_pictureColour != m_text) {
        m_picture = StateBitmap(m_image, m_text);
        m_pictureImage = m_image;
        m_pictureColour = m_text;
    }
    return m_picture;
}

void TableTitleBar::OnButton(wxMouseEvent&) {
    if (m_observer != nullptr) {
        m_observer->OnClick();
    }
}
