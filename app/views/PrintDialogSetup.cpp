#include "views/PrintDialogSetup.h"

#include <wx/cmndata.h>
#include <wx/gtk/print.h>
#include <wx/stdpaths.h>

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace print_setup {

namespace {

namespace fs = std::filesystem;

// The toolkit's print dialog is reached through the few C functions below, looked up in the
// toolkit library the process already runs on: its development headers are not needed to build.
struct GList {
    void* data;
    GList* next;
    GList* prev;
};
using ListToplevels = GList* (*)();
using ListFree = void (*)(GList*);
using TypeNameOf = const char* (*)(void*);
using SetCapabilities = void (*)(void*, unsigned);
using SettingsSet = void (*)(GtkPrintSettings*, const char*, const char*);

template <typename Function> Function Toolkit(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

constexpr const char* kOutputUri = "output-uri";
// Everything the toolkit's own print operation offers, but the preview.
constexpr unsigned kCapabilitiesWithoutPreview =
    (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 8) | (1u << 9);

// The toolkit's print dialog among the top-level windows, or null.
void* PrintDialog() {
    const auto list = Toolkit<ListToplevels>("gtk_window_list_toplevels");
    const auto free = Toolkit<ListFree>("g_list_free");
    const auto typeName = Toolkit<TypeNameOf>("g_type_name_from_instance");
    if (list == nullptr || free == nullptr || typeName == nullptr) {
        return nullptr;
    }
    void* found = nullptr;
    GList* windows = list();
    for (GList* at = windows; at != nullptr; at = at->next) {
        const char* name = typeName(at->data);
        if (name != nullptr && std::string(name) == "GtkPrintUnixDialog") {
            found = at->data;
        }
    }
    free(windows);
    return found;
}

std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) != 0 ||
            std::string("/-_.~").find(static_cast<char>(c)) != std::string::npos) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

} // namespace

std::string ProposedPdfPath(const std::string& programPath, bool hasFile, const std::string& title,
                            const std::string& documentsFolder, const std::string& homeFolder) {
    fs::path folder;
    if (hasFile && !programPath.empty()) {
        folder = fs::path(programPath).parent_path();
    } else if (!documentsFolder.empty() && fs::is_directory(documentsFolder)) {
        folder = documentsFolder;
    } else {
        folder = homeFolder;
    }
    std::string stem = fs::path(title).stem().string();
    if (stem.empty() || stem == "." || stem == ".." || title.find('/') != std::string::npos) {
        stem = "report";
    }
    return (folder / (stem + ".pdf")).string();
}

std::string DocumentsFolder() {
    return wxStandardPaths::Get().GetDocumentsDir().utf8_string();
}

bool ProposeOutputFile(wxPrintData& data, const std::string& path) {
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    const auto set = Toolkit<SettingsSet>("gtk_print_settings_set");
    if (native == nullptr || native->GetPrintConfig() == nullptr || set == nullptr) {
        return false;
    }
    set(native->GetPrintConfig(), kOutputUri, FileUri(path).c_str());
    return true;
}

PreviewButtonRemover::PreviewButtonRemover() {
    m_timer.Bind(wxEVT_TIMER, &PreviewButtonRemover::OnTimer, this);
    m_timer.Start(10);
}

PreviewButtonRemover::~PreviewButtonRemover() {
    m_timer.Stop();
}

void PreviewButtonRemover::OnTimer(wxTimerEvent&) {
    void* dialog = PrintDialog();
    const auto setCapabilities =
        Toolkit<SetCapabilities>("gtk_print_unix_dialog_set_manual_capabilities");
    if (dialog == nullptr || setCapabilities == nullptr) {
        return;
    }
    // The dialog shows its Preview button whenever its own or the printer's capabilities
    // include a preview; printers do not, the print operation's own list does.
    setCapabilities(dialog, kCapabilitiesWithoutPreview);
    m_timer.Stop();
}

} // namespace print_setup
