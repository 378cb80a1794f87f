# kvt_wx_precompiled_headers(<target> [<header>...])
#
# wx's headers that most of the GUI's sources include, with the standard headers they bring,
# parsed once per target into a precompiled header instead of once per source: the program's
# views, dialogs and commands are compiled one source at a time, and wx's headers were most of
# each one's compile time. Further headers as arguments. C sources of the target (its version
# record) get none.
function(kvt_wx_precompiled_headers target)
    set(headers
        <wx/app.h> <wx/bitmap.h> <wx/button.h> <wx/colour.h> <wx/dcmemory.h> <wx/dialog.h>
        <wx/font.h> <wx/frame.h> <wx/msgdlg.h> <wx/sizer.h> <wx/stattext.h> <wx/string.h>
        <wx/textctrl.h> <wx/window.h>
        <algorithm> <cstdint> <functional> <map> <memory> <optional> <string> <vector>
        ${ARGN})
    list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
