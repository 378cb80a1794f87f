#include "pluginhost/PlugInFactory.h"

#include "pluginhost/PlugInHandler.h"

#include "facade/KI_AppServices.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kFactoryLogSource = "PlugInFactory";
constexpr const char* kPlugInExtension = ".o6p";

void FactoryLog(const std::string& text) {
    KI_AppServices::LogGUI(kFactoryLogSource, text);
}

} // namespace

std::vector<std::string> PlugInFactory::FindLibraries(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    // dlopen takes a name without a slash from the search path: every path must be absolute.
    const fs::path absoluteFolder = fs::absolute(folder, error).lexically_normal();
    std::vector<std::string> paths;
    for (fs::directory_iterator entry(absoluteFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() == kPlugInExtension && entry->is_regular_file(error)) {
            paths.push_back(entry->path().string());
        }
    }
    // The same folder always gives the same menu: plain byte order, whatever the locale.
    std::sort(paths.begin(), paths.end());
    return paths;
}

void PlugInFactory::AttachPlugIns(const std::string& folder,
                                  std::vector<std::unique_ptr<PlugInHandler>>& handlers,
                                  std::vector<PlugInLibrary::UnsafeRefusal>& refusedAsUnsafe) {
    // Built step by step: gcc 12 at -O3 misreads a literal put before a temporary string.
    std::string pattern("*");
    pattern += kPlugInExtension;
    std::string line("AttachPlugIns: ");
    line += (std::filesystem::path(folder) / pattern).string();
    FactoryLog(line);
    for (const std::string& path : FindLibraries(folder)) {
        auto handler = std::make_unique<PlugInHandler>(m_facade);
        FactoryLog("Found: " + path);
        if (handler->Load(path)) {
            handlers.push_back(std::move(handler));
        } else if (handler->RefusedAsUnsafe()) {
            refusedAsUnsafe.push_back(*handler->RefusedAsUnsafe());
        }
    }
}
