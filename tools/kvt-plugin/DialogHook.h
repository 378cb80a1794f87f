// Sees every modal dialog the plug-in opens: a box is answered at once, without being shown, from
// the steps or by its default, and printed as a "box" line; any other dialog is shown modally and
// printed as "dialog" when it opens and "ended" with its result when it ends.
#pragma once

#include <wx/modalhook.h>

#include <optional>
#include <string>
#include <vector>

class wxDialog;
class wxMessageDialog;

namespace kvt_plugin {

class Output;

// A box's buttons as the driver names them: the labels without mnemonics, in the order Yes or OK,
// No, Cancel, each with the id that ShowModal returns for it.
struct BoxButton {
    std::string label;
    int id;
};
struct BoxFace {
    std::string caption;
    std::string text;
    std::string icon; // none, information, warning, error or question
    std::vector<BoxButton> buttons;
    int defaultId;
};
BoxFace DescribeBox(const wxMessageDialog& box);

// The "box" line of a box answered with the button.
std::string BoxLine(const BoxFace& box, const BoxButton& answer, bool fromStep);
// RESULT of an "ended" line: ok, cancel or the number.
std::string DialogResult(int code);

// Who answers boxes: the step runner. Given the box, the button it presses, or nothing for the
// default.
class BoxAnswerer {
public:
    virtual ~BoxAnswerer() = default;
    virtual std::optional<int> AnswerBox(const BoxFace& box) = 0;
};

class DialogHook : public wxModalDialogHook {
public:
    DialogHook(Output& out, BoxAnswerer* answerer);
    ~DialogHook() override;

    // The innermost dialog shown now.
    wxDialog* TopDialog() const { return m_open.empty() ? nullptr : m_open.back(); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    Output& m_out;
    BoxAnswerer* m_answerer;
    std::vector<wxDialog*> m_open;
};

} // namespace kvt_plugin
