// A report device that keeps what is drawn, page by page: exact tests read it, and the printout
// draws the kept pages again one at a time, as the printer asks for them.
#pragma once

#include "views/ReportDevice.h"

#include <cstddef>
#include <vector>

struct RecordedDraw {
    enum class Kind { Text, Line };

    Kind kind = Kind::Text;
    wxString text;
    wxPoint from;
    // Lines only.
    wxPoint to;
    int width = 0;
    wxColour colour;
    // Texts only: the font they were drawn in.
    ReportFont font;
};

struct RecordedPage {
    std::vector<RecordedDraw> draws;
    bool ended = false;
};

// How a recorder without a device behind it measures: a page at a resolution, and a monospaced
// font whose characters are 3/5 of their height wide, with a leading of 1/5 of it.
struct RecorderMeasures {
    wxSize dpi{300, 300};
    wxSize printable{2480, 3508};
};

class ReportRecorder : public ReportDevice {
public:
    explicit ReportRecorder(RecorderMeasures measures = {});
    // Asks the device for every measure (fonts are set on it too) and draws nothing on it.
    explicit ReportRecorder(ReportDevice& measuringDevice);

    wxSize Dpi() const override;
    wxSize PrintableSize() const override;
    void SetFont(const ReportFont& font) override;
    ReportFontMetrics FontMetrics() const override;
    int TextWidth(const wxString& text) const override;
    void SetTextColour(const wxColour& colour) override;
    void DrawText(const wxString& text, wxPoint at) override;
    void DrawLine(wxPoint from, wxPoint to, const wxColour& colour, int width) override;
    bool StartDocument(const wxString& title) override;
    void EndDocument() override;
    void StartPage() override;
    void EndPage() override;

    // The next StartDocument answers false, as a printer that cannot start would.
    void RefuseDocument() { m_refuse = true; }

    const std::vector<RecordedPage>& Pages() const { return m_pages; }
    const wxString& DocumentTitle() const { return m_title; }
    int DocumentsStarted() const { return m_documentsStarted; }
    int DocumentsEnded() const { return m_documentsEnded; }
    // Draws made while no page was open; a report never makes one.
    int DrawsOutsidePages() const { return m_drawsOutside; }

    // Draws the kept page on the device, fonts and colours as recorded.
    void Replay(std::size_t page, ReportDevice& target) const;

private:
    void Keep(RecordedDraw draw);

    RecorderMeasures m_measures;
    ReportDevice* m_measuring = nullptr;
    ReportFont m_font;
    wxColour m_textColour{*wxBLACK};
    std::vector<RecordedPage> m_pages;
    bool m_pageOpen = false;
    bool m_refuse = false;
    wxString m_title;
    int m_documentsStarted = 0;
    int m_documentsEnded = 0;
    int m_drawsOutside = 0;
};
