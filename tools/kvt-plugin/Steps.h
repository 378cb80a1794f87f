// The steps that drive a plug-in's windows, one a line, '#' starting a comment:
//   box LABEL              the answer to the next box (a label the box shows, quoted or a word)
//   wait MS                let the windows run for MS milliseconds
//   until ID "TEXT" [S]    wait until the control shows TEXT, at most S seconds (20)
//   click ID, dclick ID    a click or a double click on the control
//   select ID INDEX        choose the item at INDEX (from 0) of a list, choice or radio box
//   set ID "TEXT"          the text as typed: the change event and the modified flag
//   key "CHARS"            the characters typed to the window that has the focus
//   check ID on|off        a check box or radio button set as a click would
//   focus ID [S]           wait until the control has the keyboard focus, at most S seconds (20)
//   help                   F1: a help event to the window that has the focus
//   close                  the close box of the topmost window
//   shot NAME              the topmost window saved as NAME.png
// and the readers, each printing one line (items: one more per item):
//   text ID, state ID, gauge ID, align ID, colours ID, items ID
// Texts are quoted as kvt-prog quotes them: '"' and '\' escaped by '\', other bytes as \xNN.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvt_plugin {

struct Step {
    enum class Kind {
        Box,
        Wait,
        Until,
        Focus,
        Click,
        DClick,
        Select,
        Set,
        Key,
        Check,
        Help,
        Close,
        Shot,
        Text,
        State,
        Gauge,
        Align,
        Colours,
        Items
    };
    Kind kind = Kind::Wait;
    int line = 0;       // in the steps' text, from 1; the N of "step N failed"
    int id = 0;         // the control
    int number = 0;     // milliseconds, an index, or the seconds of "until" and "focus"
    bool on = false;    // check
    std::string text;   // unquoted: a label, a text, characters, a shot's name
    std::string source; // the line as written, for messages
};

// The steps of the text; false, with "line N: why" in the error, for a line no step reads.
bool ParseSteps(std::string_view text, std::vector<Step>& steps, std::string& error);

// The text between the quotes, its escapes undone; nothing for a broken quoting. The reverse of
// kvt-prog's QuoteText.
std::optional<std::string> UnquoteText(std::string_view quoted);

} // namespace kvt_plugin
