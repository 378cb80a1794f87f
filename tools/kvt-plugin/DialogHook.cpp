#include "DialogHook.h"

#include "KvtPlugin.h"
#include "shared/ProgramText.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>

namespace kvt_plugin {

namespace {

std::string Utf8(const wxString& text) {
    return text.utf8_string();
}

// A label as a person reads it. The box keeps a label it was given with GTK's mnemonic marks,
// '_' before the letter and "__" for the character itself.
std::string WithoutMnemonics(const wxString& label) {
    std::string plain;
    const std::string text = Utf8(label);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 1 < text.size()) {
            ++i;
        }
        plain += text[i];
    }
    return plain;
}

// The label of a button: the box's own when it was given one, else the C locale's word; the
// toolkit's default labels are translated and may be stock names.
std::string Label(const wxString& shown, const wxString& byDefault, const char* word) {
    return shown == byDefault ? std::string(word) : WithoutMnemonics(shown);
}

const char* IconName(long icon) {
    switch (icon) {
    case wxICON_ERROR:
        return "error";
    case wxICON_WARNING:
        return "warning";
    case wxICON_QUESTION:
        return "question";
    case wxICON_INFORMATION:
        return "information";
    default:
        return "none";
    }
}

} // namespace

BoxFace DescribeBox(const wxMessageDialog& box) {
    // A box never shown: its labels are the toolkit's defaults to compare with.
    const wxMessageDialog plain(nullptr, wxString());
    const long style = box.GetMessageDialogStyle();
    BoxFace face;
    face.caption = Utf8(box.GetTitle());
    face.text = Utf8(box.GetMessage());
    face.icon = IconName(box.GetEffectiveIcon());
    const bool yesNo = (style & wxYES_NO) != 0;
    if (yesNo) {
        face.buttons.push_back({Label(box.GetYesLabel(), plain.GetYesLabel(), "Yes"), wxID_YES});
        face.buttons.push_back({Label(box.GetNoLabel(), plain.GetNoLabel(), "No"), wxID_NO});
    } else {
        face.buttons.push_back({Label(box.GetOKLabel(), plain.GetOKLabel(), "OK"), wxID_OK});
    }
    if ((style & wxCANCEL) != 0) {
        face.buttons.push_back(
            {Label(box.GetCancelLabel(), plain.GetCancelLabel(), "Cancel"), wxID_CANCEL});
    }
    // The toolkit's choice of the focused button, which Enter presses.
    if ((style & wxCANCEL_DEFAULT) != 0 && (style & wxCANCEL) != 0) {
        face.defaultId = wxID_CANCEL;
    } else if (yesNo) {
        face.defaultId = (style & wxNO_DEFAULT) != 0 ? wxID_NO : wxID_YES;
    } else {
        face.defaultId = wxID_OK;
    }
    return face;
}

std::string BoxLine(const BoxFace& box, const BoxButton& answer, bool fromStep) {
    std::string line = "box " + QuoteText(box.caption) + " " + QuoteText(box.text) + " " + box.icon;
    for (const BoxButton& button : box.buttons) {
        line += " " + QuoteText(button.label);
    }
    line += " -> " + QuoteText(answer.label);
    if (!fromStep) {
        line += " (default)";
    }
    return line;
}

std::string DialogResult(int code) {
    switch (code) {
    case wxID_OK:
        return "ok";
    case wxID_CANCEL:
        return "cancel";
    default:
        return std::to_string(code);
    }
}

DialogHook::DialogHook(Output& out, BoxAnswerer* answerer) : m_out(out), m_answerer(answerer) {
    Register();
}

DialogHook::~DialogHook() {
    Unregister();
}

int DialogHook::Enter(wxDialog* dialog) {
    if (const auto* box = dynamic_cast<const wxMessageDialog*>(dialog)) {
        const BoxFace face = DescribeBox(*box);
        const std::optional<int> chosen =
            m_answerer != nullptr ? m_answerer->AnswerBox(face) : std::nullopt;
        const int id = chosen.value_or(face.defaultId);
        for (const BoxButton& button : face.buttons) {
            if (button.id == id) {
                m_out.Line(BoxLine(face, button, chosen.has_value()));
            }
        }
        return id;
    }
    m_open.push_back(dialog);
    m_out.Line("dialog " + QuoteText(Utf8(dialog->GetTitle())));
    return wxID_NONE;
}

void DialogHook::Exit(wxDialog* dialog) {
    const auto open = std::find(m_open.begin(), m_open.end(), dialog);
    if (open == m_open.end()) {
        return;
    }
    m_open.erase(open);
    m_out.Line("ended " + QuoteText(Utf8(dialog->GetTitle())) + " " +
               DialogResult(dialog->GetReturnCode()));
}

} // namespace kvt_plugin
