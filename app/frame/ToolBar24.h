// A tool bar whose buttons take their pictures, normal and disabled, from two strips of images
// cut at a fixed size, with one colour standing for transparency.
#pragma once

#include <wx/bitmap.h>
#include <wx/toolbar.h>

#include <cstdint>
#include <vector>

class CToolBar24 : public wxToolBar {
public:
    CToolBar24(wxWindow* parent, wxWindowID id, long style);

    // Cuts the pictures normalId and disabledId (ToolBarPictures) into images of width x height,
    // transparent where a pixel is the colour 0xRRGGBB, and makes them the buttons' images; the
    // buttons become 7 pixels wider and 6 higher than an image. False, nothing changed, when
    // either picture is unknown.
    bool SetBitmaps(int normalId, int disabledId, int width, int height, std::uint32_t transparent);

    // Replaces the buttons: one per command id, 0 a separator. A button shows the image of its
    // place among the buttons (separators take none). Realizes the bar.
    void LoadButtons(const std::vector<std::uint32_t>& commandIds);

    // What SetBitmaps gave; empty before.
    const std::vector<wxBitmap>& NormalImages() const { return m_normal; }
    const std::vector<wxBitmap>& DisabledImages() const { return m_disabled; }
    wxSize ButtonSize() const { return m_buttonSize; }

private:
    std::vector<wxBitmap> m_normal;
    std::vector<wxBitmap> m_disabled;
    wxSize m_buttonSize;
};
