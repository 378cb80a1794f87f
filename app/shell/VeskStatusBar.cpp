#include "shell/VeskStatusBar.h"

#include "facade/KI_CommsNotification.h"
#include "facade/KI_OrvProg.h"
#include "shell/CommandIds.h"
#include "shell/RegisteredMessages.h"
#include "shell/StatusIcons.h"
#include "shell/TextFormat.h"
#include "shell/base/VeskUserPrefs.h"

#include <wx/frame.h>
#include <wx/statbmp.h>

#include <array>
#include <cstdint>

namespace {

constexpr std::uint32_t kStatusBarWindowId = 0xE801;

// Field 0 keeps the frame's help texts, but has no width of its own: it gets only what is left
// beside the other three.
enum Field : int { kHelpField = 0, kStatusField = 1, kPortField = 2, kIconField = 3, kFields = 4 };

// The fixed fields are as wide as this many blanks in the bar's font, so they follow the font.
constexpr int kStatusBlanks = 78;
constexpr int kPortBlanks = 13;
constexpr int kIconBlanks = 18;

// The comms states and the codes that lead to them.
constexpr int kNoSystem = 0;
constexpr int kConnecting = 1;
constexpr int kConnected = 2;

int StateAfter(WParam code, int state) {
    switch (code) {
    case eCommsLoggedOnMaster:
    case eCommsLogonComplete:
    case eCommsInfoReadStarted:
        return kConnecting;
    case eCommsNoSystem:
    case eCommsStopped:
    case eCommsInfoReadFailed:
        return kNoSystem;
    case eCommsInfoReadDone:
        return kConnected;
    default:
        return state;
    }
}

constexpr std::array<int, 3> kIconOfState = {VeskStatusBar::kIconNoSystem,
                                             VeskStatusBar::kIconConnecting,
                                             VeskStatusBar::kIconConnected};

} // namespace

VeskStatusBar* VeskStatusBar::Create(wxFrame& frame, KI_OrvProg& facade) {
    auto* bar = new VeskStatusBar(frame, facade);
    if (!bar->wxStatusBar::Create(&frame, command_ids::WxIdOf(kStatusBarWindowId).value_or(wxID_ANY),
                                  wxSTB_DEFAULT_STYLE)) {
        delete bar;
        return nullptr;
    }
    bar->SetFieldWidths();
    bar->m_stateIcon = new wxStaticBitmap(bar, wxID_ANY, wxNullBitmap);
    for (std::size_t state = 0; state < bar->m_icons.size(); ++state) {
        bar->m_icons[state] = status_icons::Draw(kIconOfState[state], bar->GetBackgroundColour());
    }
    bar->ShowStateIcon();
    bar->SetStatusText(wxString(VeskUserPrefs::Instance()->comPortCurrent), kPortField);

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

VeskStatusBar::VeskStatusBar(wxFrame&, KI_OrvProg& facade) : m_facade(facade), m_messages(*this) {}

VeskStatusBar::~VeskStatusBar() {
    m_facade.UnregisterCommsObserver(m_messages.Handle());
    m_facade.UnregisterCommsStatusWindow();
}

int VeskStatusBar::ShownIconId() const {
    const wxBitmap shown = m_stateIcon->GetBitmap();
    for (std::size_t state = 0; state < m_icons.size(); ++state) {
        if (shown.IsSameAs(m_icons[state])) {
            return kIconOfState[state];
        }
    }
    return 0;
}

void VeskStatusBar::SetFieldWidths() {
    const auto widthOf = [this](int blanks) { return GetTextExtent(wxString(' ', blanks)).x; };
    // -1: field 0 stretches over what the fixed fields leave, which may be nothing.
    const int widths[kFields] = {-1, widthOf(kStatusBlanks), widthOf(kPortBlanks),
                                 widthOf(kIconBlanks)};
    const int styles[kFields] = {wxSB_FLAT, wxSB_NORMAL, wxSB_NORMAL, wxSB_FLAT};
    SetFieldsCount(kFields, widths);
    SetStatusStyles(kFields, styles);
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
    const wxString shown = TextFormat::Numbers(wxString(status, wxConvISO8859_1),
                                               {static_cast<std::int32_t>(number)});
    SetStatusText(shown, kStatusField);
    Update();
}

void VeskStatusBar::FollowCommsCode(WParam code) {
    m_commsState = StateAfter(code, m_commsState);
    ShowStateIcon();
}

void VeskStatusBar::OnUpdateFields(wxUpdateUIEvent& event) {
    const wxString port(VeskUserPrefs::Instance()->comPortCurrent);
    if (GetStatusText(kPortField) != port) {
        SetStatusText(port, kPortField);
    }
    ShowStateIcon();
    event.Skip();
}

void VeskStatusBar::ShowStateIcon() {
    const wxBitmap& icon = m_icons[static_cast<std::size_t>(m_commsState)];
    if (!m_stateIcon->GetBitmap().IsSameAs(icon)) {
        m_stateIcon->SetBitmap(icon);
    }
}

void VeskStatusBar::PlaceStateIcon() {
    wxRect field;
    if (GetFieldRect(kIconField, field)) {
        // The picture is centred in its field and cut where the field is narrower.
        m_stateIcon->SetSize(field);
    }
}
