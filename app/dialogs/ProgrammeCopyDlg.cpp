/*
 * Lets the user pick a saved program, tick modules and copy sets in a tree, and copy the ticked
 * ones into the loaded program. Run asks for the file, Start opens it and builds the choice from
 * the sets of both programs, and only then is the dialog shown. The CopySetChoice holds the state:
 * clicks and buttons change it, and ShowStates then repaints the whole tree from it. The tree
 * items are kept in vectors with the same indexes as the choice's modules and sets, so the two
 * must be rebuilt together. Copy turns the choice into a request for the loaded program's facade.
 */
#include "dialogs/ProgrammeCopyDlg.h"

#include "commands/FileCommands.h"
#include "dialogs/DialogSupport.h"
#include "ui/CoreText.h"
#include "ui/InterfaceText.h"
#include "ui/InterfaceTextIds.h"
#include "ui/MessageBox.h"
#include "ui/RegisteredMessages.h"
#include "ui/WindowMessages.h"

#include "facade/KI_OrvProg.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include <algorithm>

namespace {

constexpr int kCopyId = 1081;
constexpr int kSelectAllId = 1085;
constexpr int kDeselectAllId = 1086;
// Sizes in dialog units.
constexpr int kTreeWidth = 200;
constexpr int kTreeHeight = 140;
// The check images, in pixels.
constexpr int kImageWidth = 17;
constexpr int kImageHeight = 18;

// A 13-pixel box with, when marked, a tick in the colour.
wxBitmap CheckImage(const wxColour& box, const wxColour* tick) {
    wxBitmap bitmap(kImageWidth, kImageHeight, 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(box));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(2, 3, 13, 13);
    if (tick != nullptr) {
        dc.SetPen(wxPen(*tick, 2));
        dc.DrawLine(5, 9, 7, 12);
        dc.DrawLine(7, 12, 12, 6);
    }
    // The bitmap must be released from the memory DC before it is used elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// In the order of CopySetChoice::Image; no mask colour.
wxImageList* CheckImages() {
    const wxColour grey(128, 128, 128);
    const wxColour black(0, 0, 0);
    auto* images = new wxImageList(kImageWidth, kImageHeight, false, 3);
    images->Add(CheckImage(grey, &grey));
    images->Add(CheckImage(black, nullptr));
    images->Add(CheckImage(black, &black));
    return images;
}

// The tree item's data: the word CopySetChoice keeps for it.
class WordData : public wxTreeItemData {
public:
    explicit WordData(std::uint32_t word) : word(word) {}
    std::uint32_t word;
};

// Where the file dialog's answer is, also when a test answered it without showing it.
std::filesystem::path ChosenFile(const wxFileDialog& dialog) {
    return std::filesystem::path(std::string(dialog.GetDirectory().fn_str())) /
           std::string(dialog.GetFilename().fn_str());
}

} // namespace

// Starts with an empty choice so that Choice() has an object to refer to before Start has run. The
// dialog is complete but its tree stays empty until then.
ProgrammeCopyDlg::ProgrammeCopyDlg(wxWindow* parent, KI_OrvProg& facade)
    : wxDialog(parent, wxID_ANY, InterfaceText(text_ids::kCopyCaption), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_facade(facade), m_choice(std::make_unique<CopySetChoice>(std::vector<ModuleCopySets>{})) {
    const int gap = ConvertDialogToPixels(wxSize(dialog_support::kGap, 0)).x;
    auto* sourceBox =
        new wxStaticBoxSizer(wxVERTICAL, this, InterfaceText(text_ids::kCopySourceGroup));
    m_pathText = new wxStaticText(sourceBox->GetStaticBox(), wxID_ANY, wxString());
    sourceBox->Add(m_pathText, wxSizerFlags().Expand().Border(wxALL, gap / 2));

    auto* setsBox = new wxStaticBoxSizer(wxVERTICAL, this, InterfaceText(text_ids::kCopySetsGroup));
    m_tree = new wxTreeCtrl(setsBox->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                            ConvertDialogToPixels(wxSize(kTreeWidth, kTreeHeight)),
                            wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE);
    m_tree->AssignImageList(CheckImages());
    setsBox->Add(m_tree, wxSizerFlags(1).Expand().Border(wxALL, gap / 2));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* copy = new wxButton(this, kCopyId, InterfaceText(text_ids::kCopyButton));
    buttons->Add(copy);
    buttons->Add(new wxButton(this, kSelectAllId, InterfaceText(text_ids::kCopySelectAll)),
                 wxSizerFlags().Border(wxLEFT, gap));
    buttons->Add(new wxButton(this, kDeselectAllId, InterfaceText(text_ids::kCopyDeselectAll)),
                 wxSizerFlags().Border(wxLEFT, gap));
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CANCEL, InterfaceText(text_ids::kCancel)),
                 wxSizerFlags().Border(wxLEFT, gap));
    copy->SetDefault();
    SetEscapeId(wxID_CANCEL);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(sourceBox, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(setsBox, wxSizerFlags(1).Expand().Border(wxLEFT | wxRIGHT | wxTOP, gap));
    sizer->Add(buttons, wxSizerFlags().Expand().Border(wxALL, gap));
    SetSizerAndFit(sizer);
    CentreOnParent();

    // Bound on the tree itself, because mouse events do not travel up to the parent window as
    // button events do.
    m_tree->Bind(wxEVT_LEFT_DOWN, &ProgrammeCopyDlg::OnTreeLeftDown, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, kCopyId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectAll(true); }, kSelectAllId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelectAll(false); }, kDeselectAllId);
}

// Defined here, where KI_OrvProg is a complete type: the header only declares it, and the
// unique_ptr member needs the full class to delete it.
ProgrammeCopyDlg::~ProgrammeCopyDlg() = default;

// The file dialog hangs on this dialog's parent, since this dialog is not on screen yet. Start
// runs only after a file was picked, and a false from it ends the run before anything is shown.
int ProgrammeCopyDlg::Run() {
    wxFileDialog chooser(GetParent(), InterfaceText(text_ids::kCopyChooseSource), wxString(),
                         wxString(), kFilter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK || !Start(ChosenFile(chooser))) {
        return wxID_CANCEL;
    }
    return ShowModal();
}

bool ProgrammeCopyDlg::Start(const std::filesystem::path& source) {
    m_sourcePath = source;
    m_pathText->SetLabel(wxString(source.string().c_str(), *wxConvFileName));
    // A fresh facade for each call; assigning it drops the one from an earlier Start. The loaded
    // program's facade is not used for opening, so the loaded program stays open.
    m_source = std::make_unique<KI_OrvProg>();
    if (!m_source->Open(source.c_str())) {
        ShowMessageBox(LastErrorText(*m_source), InterfaceText(text_ids::kCopyCaption),
                       wxOK | wxICON_ERROR, this);
        // The path and its label already name the new file here, but the choice and the tree are
        // still those from before the call.
        return false;
    }
    std::vector<ModuleCopySets> fromSource;
    std::vector<ModuleCopySets> fromLoaded;
    m_source->GetCopySets(fromSource);
    m_facade.GetCopySets(fromLoaded);
    // Replacing the choice leaves the tree items describing the old one, so FillTree has to follow
    // before any click is handled.
    m_choice = std::make_unique<CopySetChoice>(CommonCopySets(fromSource, fromLoaded));
    FillTree();
    // The path label may have grown with its new text, so the dialog is sized again.
    GetSizer()->Fit(this);
    return true;
}

// Builds the items without images; the closing ShowStates sets them. Deleting the old items makes
// their stored ids useless, which is why both vectors are emptied as well.
void ProgrammeCopyDlg::FillTree() {
    m_tree->DeleteAllItems();
    m_moduleItems.clear();
    m_setItems.clear();
    const wxTreeItemId root = m_tree->AddRoot(wxString());
    for (const CopySetChoice::Module& module : m_choice->Modules()) {
        const wxTreeItemId moduleItem =
            m_tree->AppendItem(root, FromCoreText(module.name), -1, -1, new WordData(module.data));
        m_moduleItems.push_back(moduleItem);
        // Added even for a module without sets, so that m_setItems can be indexed with every
        // module number. The second set of the first module is then m_setItems[0][1].
        m_setItems.emplace_back();
        for (const CopySetChoice::Set& set : module.sets) {
            m_setItems.back().push_back(m_tree->AppendItem(moduleItem, FromCoreText(set.text), -1,
                                                           -1, new WordData(set.data)));
        }
        m_tree->Expand(moduleItem);
    }
    ShowStates();
}

// Repaints every item, not just the one clicked, because one change to the choice can alter
// others. It indexes the item vectors by the choice's positions without a check, so FillTree must
// have run for the current choice.
void ProgrammeCopyDlg::ShowStates() {
    // The tree does not free the data an item held before: the item's own data takes the word.
    const auto show = [this](const wxTreeItemId& item, std::uint32_t word) {
        m_tree->SetItemImage(item, CopySetChoice::ImageOf(CopySetChoice::StateOf(word)));
        static_cast<WordData*>(m_tree->GetItemData(item))->word = word;
    };
    const std::vector<CopySetChoice::Module>& modules = m_choice->Modules();
    for (std::size_t module = 0; module < modules.size(); ++module) {
        show(m_moduleItems[module], modules[module].data);
        for (std::size_t set = 0; set < modules[module].sets.size(); ++set) {
            show(m_setItems[module][set], modules[module].sets[set].data);
        }
    }
}

// An item without data, such as the hidden root, gives 0.
std::uint32_t ProgrammeCopyDlg::ItemData(const wxTreeItemId& item) const {
    const auto* data = static_cast<const WordData*>(m_tree->GetItemData(item));
    return data != nullptr ? data->word : 0;
}

// Only a click on an item's check image changes it; the tree handles every click as usual.
void ProgrammeCopyDlg::OnTreeLeftDown(wxMouseEvent& event) {
    int flags = 0;
    const wxTreeItemId item = m_tree->HitTest(event.GetPosition(), flags);
    if (item.IsOk() && (flags & wxTREE_HITTEST_ONITEMICON) != 0) {
        Toggle(item);
    }
    // Without Skip the tree would not see the click, and selecting and expanding would stop
    // working.
    event.Skip();
}

// Translates the item back into indexes for the choice: an item found third in m_setItems[1]
// becomes ToggleSet(1, 2). An item in neither vector changes nothing and only causes a repaint.
void ProgrammeCopyDlg::Toggle(const wxTreeItemId& item) {
    for (std::size_t module = 0; module < m_moduleItems.size(); ++module) {
        if (m_moduleItems[module] == item) {
            m_choice->ToggleModule(module);
        }
        const std::vector<wxTreeItemId>& sets = m_setItems[module];
        const auto set = std::find(sets.begin(), sets.end(), item);
        if (set != sets.end()) {
            m_choice->ToggleSet(module, static_cast<std::size_t>(set - sets.begin()));
        }
    }
    ShowStates();
}

void ProgrammeCopyDlg::OnSelectAll(bool checked) {
    m_choice->SetAll(checked ? CopySetChoice::kChecked : CopySetChoice::kUnchecked);
    ShowStates();
}

// Nothing chosen ends the dialog as a copy would, with nothing handed over. A copy that fails
// changed nothing: its reason is shown and the dialog ends as cancelled.
void ProgrammeCopyDlg::OnCopy() {
    std::map<std::uint16_t, std::vector<std::uint16_t>> request = m_choice->Request();
    if (!request.empty()) {
        // The copy is given the file's path, not the facade in m_source, which served only to list
        // the sets.
        if (!m_facade.DoCopyItems(m_sourcePath.c_str(), request)) {
            ShowMessageBox(LastErrorText(m_facade), InterfaceText(text_ids::kCopyCaption),
                           wxOK | wxICON_ERROR, this);
            Finish(wxID_CANCEL);
            return;
        }
        // Sent only after a successful copy; an empty request skips it, as nothing has changed.
        BroadcastToTopLevelWindows(registered_messages::Register().conversionComplete, 0, 0);
    }
    Finish(wxID_OK);
}

// Shown modeless (as tests show it), the dialog would only hide: the code is kept either way.
void ProgrammeCopyDlg::Finish(int code) {
    SetReturnCode(code);
    EndDialog(code);
}
