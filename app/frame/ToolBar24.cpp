/*
 * Fills a tool bar from two picture strips. SetBitmaps cuts the strips into masked images and
 * keeps them; LoadButtons then hands them out to the commands in order. SetBitmaps does not touch
 * buttons that already exist, so it has to run before LoadButtons for its images to show.
 */
#include "frame/ToolBar24.h"

#include "frame/ToolBarPictures.h"
#include "ui/CommandIds.h"

namespace {

// How much wider and higher a button is than its image.
constexpr int kButtonExtraWidth = 7;
constexpr int kButtonExtraHeight = 6;

// The strip cut into images of the size, each masked with the colour (0xRRGGBB).
std::vector<wxBitmap> CutImages(const wxImage& strip, const wxSize& size,
                                std::uint32_t transparent) {
    std::vector<wxBitmap> images;
    // A remainder narrower than one image is dropped: a strip of 360 gives five images at width 72
    // but three at width 100. The width must be above 0 or the loop would not end; SetBitmaps
    // checks that first.
    for (int x = 0; x + size.x <= strip.GetWidth(); x += size.x) {
        wxImage image = strip.GetSubImage(wxRect(wxPoint(x, 0), size));
        image.SetMaskColour(static_cast<unsigned char>(transparent >> 16),
                            static_cast<unsigned char>(transparent >> 8),
                            static_cast<unsigned char>(transparent));
        images.emplace_back(image);
    }
    return images;
}

} // namespace

CToolBar24::CToolBar24(wxWindow* parent, wxWindowID id, long style)
    : wxToolBar(parent, id, wxDefaultPosition, wxDefaultSize, style) {}

bool CToolBar24::SetBitmaps(int normalId, int disabledId, int width, int height,
                            std::uint32_t transparent) {
    const wxImage normal = ToolBarPicture(normalId);
    const wxImage disabled = ToolBarPicture(disabledId);
    const wxSize size(width, height);
    // Everything is checked before the first member is assigned, so a failed call keeps the
    // earlier images and sizes.
    if (!normal.IsOk() || !disabled.IsOk() || width <= 0 || height <= 0 ||
        normal.GetHeight() < height || disabled.GetHeight() < height) {
        return false;
    }
    m_normal = CutImages(normal, size, transparent);
    m_disabled = CutImages(disabled, size, transparent);
    m_buttonSize = wxSize(width + kButtonExtraWidth, height + kButtonExtraHeight);
    SetToolBitmapSize(size);
    SetMargins(kButtonExtraWidth, kButtonExtraHeight);
    return true;
}

void CToolBar24::LoadButtons(const std::vector<std::uint32_t>& commandIds) {
    ClearTools();
    std::size_t image = 0;
    for (std::uint32_t commandId : commandIds) {
        if (commandId == 0) {
            AddSeparator();
            continue;
        }
        // A command beyond the last image still gets its button, with an empty bitmap.
        const wxBitmap normal = image < m_normal.size() ? m_normal[image] : wxBitmap();
        const wxBitmap disabled = image < m_disabled.size() ? m_disabled[image] : wxBitmap();
        AddTool(command_ids::WxIdOf(commandId).value_or(wxID_ANY), wxString(), normal, disabled);
        ++image;
    }
    Realize();
}
