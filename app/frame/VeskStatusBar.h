// The main frame's status bar: the comms thread's status text, the chosen port and an icon for
// the state of the link. It is the comms manager's one status window and one of its observers,
// so the comms thread reaches it only through the two posted messages.
#pragma once

#include "ui/WindowMessages.h"

#include <wx/bitmap.h>
#include <wx/statusbr.h>

#include <array>

class KI_OrvProg;
class wxFrame;

class VeskStatusBar : public wxStatusBar {
public:
    // The three icons of the link's state, by their picture ids.
    static constexpr int kIconNoSystem = 163;
    static constexpr int kIconConnecting = 164;
    static constexpr int kIconConnected = 165;

    // Creates the bar on the frame (frame.SetStatusBar), registers it with the comms manager as
    // its status window and observer. Returns the bar (owned by the frame). The facade must
    // outlive the bar, which unregisters itself when it goes.
    static VeskStatusBar* Create(wxFrame& frame, KI_OrvProg& facade);
    ~VeskStatusBar() override;
    VeskStatusBar(const VeskStatusBar&) = delete;
    VeskStatusBar& operator=(const VeskStatusBar&) = delete;

    // The picture id of the icon the state field shows now; 0 before it shows one.
    int ShownIconId() const;
    // The name of the icon's window among the bar's children.
    static constexpr const char* kIconWindowName = "stateIcon";

private:
    class IconWindow;

    explicit VeskStatusBar(KI_OrvProg& facade);

    void SetFieldWidths();
    void OnWindowMessage(wxThreadEvent& event);
    void ShowStatusText(WParam number, LParam text);
    void FollowCommsCode(WParam code);
    // The idle pass over the fields: the port as the preference holds it, the state's icon.
    void OnUpdateFields(wxUpdateUIEvent& event);
    void UpdateFields();
    void ShowStateIcon();
    void PlaceStateIcon();

    KI_OrvProg& m_facade;
    // 0 no system, 1 connecting, 2 connected.
    int m_commsState = 0;
    std::array<wxBitmap, 3> m_icons;
    IconWindow* m_stateIcon = nullptr;
    // Last, so it is published once everything it delivers to is built.
    WxMessageTarget m_messages;
};
