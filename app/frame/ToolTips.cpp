/*
 * Finds the tip for a tool-bar command in two steps: a fixed table turns the command id into a
 * text id, and LangString turns that into the text, which is then cut to length. The overload
 * without texts uses the program's LangString instance and gives an empty tip while there is none.
 */
#include "frame/ToolTips.h"

#include "ui/CommandIds.h"
#include "ui/InterfaceTextIds.h"
#include "ui/LangString.h"

namespace {

namespace ids = command_ids;
namespace texts = text_ids;

// What the tip's own text buffer holds, without its closing zero.
constexpr std::size_t kTipLength = 79;

struct ButtonTip {
    std::uint32_t commandId;
    std::uint32_t textId;
};

// A new button needs a row here, or its tip stays empty.
constexpr ButtonTip kButtonTips[] = {{ids::kOpen, texts::kOpenTip},
                                     {ids::kSaveAs, texts::kSaveTip},
                                     {ids::kRead, texts::kReadTip},
                                     {ids::kWrite, texts::kWriteTip},
                                     {ids::kDiagnose, texts::kDiagnoseTip}};

} // namespace

std::optional<std::uint32_t> ToolTipTextId(std::uint32_t commandId) {
    for (const ButtonTip& tip : kButtonTips) {
        if (tip.commandId == commandId) {
            return tip.textId;
        }
    }
    return std::nullopt;
}

wxString CutToTipLength(const wxString& text) {
    return text.Left(kTipLength);
}

wxString ToolTipText(std::uint32_t commandId, LangString& texts) {
    const std::optional<std::uint32_t> textId = ToolTipTextId(commandId);
    wxString text;
    // Without a text id the string stays empty, and cutting it is harmless.
    if (textId) {
        texts.Get(*textId, text);
    }
    return CutToTipLength(text);
}

wxString ToolTipText(std::uint32_t commandId) {
    LangString* texts = LangString::Instance();
    return texts != nullptr ? ToolTipText(commandId, *texts) : wxString();
}
