/*
 * Stores text and line draws as records grouped by page. Measures come from a borrowed device when
 * there is one, otherwise from fixed proportions of the current font. Font and text colour are
 * running state that DrawText copies into its record, so each text can be replayed without the
 * calls that came before it. Draws are kept only between StartPage and EndPage.
 */
#include "views/ReportRecorder.h"

#include <utility>

ReportRecorder::ReportRecorder(RecorderMeasures measures) : m_measures(measures) {}

ReportRecorder::ReportRecorder(ReportDevice& measuringDevice) : m_measuring(&measuringDevice) {}

wxSize ReportRecorder::Dpi() const {
    return m_measuring != nullptr ? m_measuring->Dpi() : m_measures.dpi;
}

wxSize ReportRecorder::PrintableSize() const {
    return m_measuring != nullptr ? m_measuring->PrintableSize() : m_measures.printable;
}

void ReportRecorder::SetFont(const ReportFont& font) {
    // Remembered even with a measuring device, since DrawText records it; the device needs it too,
    // or it would measure in another font.
    m_font = font;
    if (m_measuring != nullptr) {
        m_measuring->SetFont(font);
    }
}

ReportFontMetrics ReportRecorder::FontMetrics() const {
    if (m_measuring != nullptr) {
        return m_measuring->FontMetrics();
    }
    // Whole-number division: a height of 42 gives a leading of 8 and a total of 50.
    const int leading = m_font.pixelHeight / 5;
    return ReportFontMetrics{m_font.pixelHeight + leading, leading};
}

int ReportRecorder::TextWidth(const wxString& text) const {
    if (m_measuring != nullptr) {
        return m_measuring->TextWidth(text);
    }
    // Multiplied before dividing, as 3 / 5 alone would be 0. A height of 42 gives 25 pixels a
    // character, so ten characters take 250.
    return static_cast<int>(text.length()) * (m_font.pixelHeight * 3 / 5);
}

void ReportRecorder::SetTextColour(const wxColour& colour) {
    m_textColour = colour;
}

void ReportRecorder::DrawText(const wxString& text, wxPoint at) {
    RecordedDraw draw;
    draw.kind = RecordedDraw::Kind::Text;
    draw.text = text;
    draw.from = at;
    draw.colour = m_textColour;
    draw.font = m_font;
    Keep(std::move(draw));
}

void ReportRecorder::DrawLine(wxPoint from, wxPoint to, const wxColour& colour, int width) {
    RecordedDraw draw;
    draw.kind = RecordedDraw::Kind::Line;
    draw.from = from;
    draw.to = to;
    draw.colour = colour;
    draw.width = width;
    Keep(std::move(draw));
}

bool ReportRecorder::StartDocument(const wxString& title) {
    // The flag stays set, so later starts are refused as well. A refusal leaves the title and the
    // count unchanged.
    if (m_refuse) {
        return false;
    }
    m_title = title;
    ++m_documentsStarted;
    return true;
}

void ReportRecorder::EndDocument() {
    ++m_documentsEnded;
}

void ReportRecorder::StartPage() {
    m_pages.emplace_back();
    m_pageOpen = true;
}

void ReportRecorder::EndPage() {
    // Without an open page the call changes nothing; the test also keeps back() off an empty list.
    if (m_pageOpen) {
        m_pages.back().ended = true;
    }
    m_pageOpen = false;
}

void ReportRecorder::Keep(RecordedDraw draw) {
    // After EndPage the last page is still in the list, so without this test a stray draw would be
    // added to it.
    if (!m_pageOpen) {
        ++m_drawsOutside;
        return;
    }
    m_pages.back().draws.push_back(std::move(draw));
}

// The index counts from 0, and one past the end draws nothing. Starting and ending the target's
// page is left to the caller.
void ReportRecorder::Replay(std::size_t page, ReportDevice& target) const {
    if (page >= m_pages.size()) {
        return;
    }
    for (const RecordedDraw& draw : m_pages[page].draws) {
        if (draw.kind == RecordedDraw::Kind::Line) {
            target.DrawLine(draw.from, draw.to, draw.colour, draw.width);
            continue;
        }
        // Set again for each text, because neighbouring records may differ in font or colour; a
        // line carries its own colour and width.
        target.SetFont(draw.font);
        target.SetTextColour(draw.colour);
        target.DrawText(draw.text, draw.from);
    }
}
