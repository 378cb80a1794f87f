#include "frame/VeskStatusBar.h"

#include "base/VeskUserPrefs.h"
#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"
#include "frame/StatusIcons.h"
#include "ui/CommandIds.h"
#include "ui/CoreText.h"
#include "ui/RegisteredMessages.h"
#include "ui/TextFormat.h"

#include <wx/dcbuffer.h>
#include <wx/frame.h>

#include <array>
#include <cstdint>

namespace {

constexpr std::uint32_t kStatusBarId = command_ids::kStatusBar;

// Field 0 keeps the frame's help texts, but has no width of its own: it gets only what is left
// beside the other three.
enum StatusField : int {
    kHelpField = 0,
    kStatusTextField = 1,
    kPortField = 2,
    kIconField = 3,
    kStatusFieldCount = 4
};

// The fixed fields are as wide as this many blanks in the bar's font, so they follow the font.
constexpr int kStatusTextBlanks = 78;
constexpr int kPortBlanks = 13;
constexpr int kIconBlanks = 18;

// The comms states and the codes that lead to them.
constexpr int kStateNoSystem = 0;
constexpr int kStateConnecting = 1;
constexpr int kStateConnected = 2;

int CommsStateAfter(WParam code, int state) {
    switch (code) {
    case eCommsLoggedOnMaster:
    case eCommsLogonComplete:
    case eCommsInfoReadStarted:
        return kStateConnecting;
    case eCommsNoSystem:
    case eCommsStopped:
    case eCommsInfoReadFailed:
        return kStateNoSystem;
    case eCommsInfoReadDone:
        return kStateConnected;
    default:
        return state;
    }
}

constexpr std::array<int, 3> kIconOfCommsState = {
    VeskStatusBar::kIconNoSystem, VeskStatusBar::kIconConnecting, VeskStatusBar::kIconConnected};

} // namespace

// Paints its picture centred on the bar's background, so a new picture shows at the next paint.
class VeskStatusBar::IconWindow : public wxWindow {
public:
    explicit IconWindow(wxWindow& bar)
        : wxWindow(&bar, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
                   kIconWindowName) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &IconWindow::OnPaint, this);
    }
    void ShowPicture(const wxBitmap& picture) {
        if (!m_picture.IsSameAs(picture)) {
            m_picture = picture;
            Refresh();
        }
    }
    const wxBitmap& Picture() const { return m_picture; }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
        dc.Clear();
        if (m_picture.IsOk()) {
            const wxSize area = GetClientSize();
            dc.DrawBitmap(m_picture, (area.x - m_picture.GetWidth()) / 2,
                          (area.y - m_picture.GetHeight()) / 2);
        }
    }

    wxBitmap m_picture;
};

VeskStatusBar* VeskStatusBar::Create(wxFrame& frame, KI_OrvProg& facade) {
    auto* bar = new VeskStatusBar(facade);
    if (!bar->wxStatusBar::Create(&frame, command_ids::WxIdOf(kStatusBarId).value_or(wxID_ANY),
                                  wxSTB_DEFAULT_STYLE)) {
        delete bar;
        return nullptr;
    }
    bar->SetFieldWidths();
    // Tall enough for the icon's field to hold the whole picture.
    bar->SetMinHeight(status_icons::kHeight);
    bar->m_stateIcon = new IconWindow(*bar);
    for (std::size_t state = 0; state < bar->m_icons.size(); ++state) {
        bar->m_icons[state] =
            status_icons::Draw(kIconOfCommsState[state], bar->GetBackgroundColour());
    }
    bar->UpdateFields();

    bar->Bind(EVT_WINDOW_MESSAGE, &VeskStatusBar::OnWindowMessage, bar);
    bar->Bind(wxEVT_SIZE, [bar](wxSizeEvent& event) {
        bar->PlaceStateIcon();
        event.Skip();
    });
    bar->Bind(wxEVT_UPDATE_UI, &VeskStatusBar::OnUpdateFields, bar, bar->GetId());
    frame.SetStatusBar(bar);
    bar->PlaceStateIcon();

    const registered_messages::Ids& ids = registered_messages::Register();
    facade.RegisterCommsStatusWindow(bar->m_messages.Handle(), ids.commsStatus);
    facade.RegisterCommsObserver(bar->m_messages.Handle(), ids.commsThread);
    return bar;
}

VeskStatusBar::VeskStatusBar(KI_OrvProg& facade) : m_facade(facade), m_messages(*this) {}

VeskStatusBar::~VeskStatusBar() {
    m_facade.UnregisterCommsObserver(m_messages.Handle());
    m_facade.UnregisterCommsStatusWindow();
}

int VeskStatusBar::ShownIconId() const {
    const wxBitmap& shown = m_stateIcon->Picture();
    for (std::size_t state = 0; state < m_icons.size(); ++state) {
        if (shown.IsSameAs(m_icons[state])) {
            return kIconOfCommsState[state];
        }
    }
    return 0;
}

void VeskStatusBar::SetFieldWidths() {
    const auto widthOf = [this](int blanks) { return GetTextExtent(wxString(' ', blanks)).x; };
    // -1: field 0 stretches over what the fixed fields leave, which may be nothing.
    const int widths[kStatusFieldCount] = {-1, widthOf(kStatusTextBlanks), widthOf(kPortBlanks),
                                           widthOf(kIconBlanks)};
    const int styles[kStatusFieldCount] = {wxSB_FLAT, wxSB_NORMAL, wxSB_NORMAL, wxSB_FLAT};
    SetFieldsCount(kStatusFieldCount, widths);
    SetStatusStyles(kStatusFieldCount, styles);
}

void VeskStatusBar::OnWindowMessage(wxThreadEvent& event) {
    const WindowMessage message = MessageOf(event);
    const registered_messages::Ids& ids = registered_messages::Register();
    if (message.message == ids.commsStatus) {
        ShowStatusText(message.wParam, message.lParam);
    } else if (message.message == ids.commsThread) {
        FollowCommsCode(message.wParam);
    } else {
        event.Skip();
    }
}

void VeskStatusBar::ShowStatusText(WParam number, LParam text) {
    const auto* status = reinterpret_cast<const char*>(text);
    if (status == nullptr) {
        return;
    }
    // The text comes from the comms thread: only its number directives are filled, so a "%s"
    // in it is shown rather than followed to an argument that is not there.
    const wxString shown =
        TextFormat::Numbers(FromCoreText(status), {static_cast<std::int32_t>(number)});
    SetStatusText(shown, kStatusTextField);
    Update();
}

void VeskStatusBar::FollowCommsCode(WParam code) {
    m_commsState = CommsStateAfter(code, m_commsState);
    ShowStateIcon();
}

void VeskStatusBar::OnUpdateFields(wxUpdateUIEvent& event) {
    UpdateFields();
    event.Skip();
}

void VeskStatusBar::UpdateFields() {
    const wxString port(VeskUserPrefs::Instance()->comPortCurrent);
    if (GetStatusText(kPortField) != port) {
        SetStatusText(port, kPortField);
    }
    ShowStateIcon();
}

void VeskStatusBar::ShowStateIcon() {
    m_stateIcon->ShowPicture(m_icons[static_cast<std::size_t>(m_commsState)]);
}

void VeskStatusBar::PlaceStateIcon() {
    wxRect field;
    if (GetFieldRect(kIconField, field)) {
        // The picture is centred in its field and cut where the field is narrower.
        m_stateIcon->SetSize(field);
    }
}
