#include "pluginhost/PlugInHandler.h"

#include "base/VeskUserPrefs.h"
#include "commands/FrameView.h"
#include "version/CVersionString.h"

#include "facade/KI_OrvProg.h"
#include "facade/KI_Shell.h"
#include "facade/KI_UiModes.h"

#include <wx/defs.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace {

constexpr const char* kHandlerLogSource = "PlugInHandler";

constexpr std::uint32_t kTextModeFailure = 84;
constexpr std::uint32_t kTextVersionFailure = 85;
constexpr std::uint32_t kTextPortFailure = 87;
constexpr std::uint32_t kTextUnknownFailure = 88;

void HandlerLog(const std::string& text) {
    KI_Shell::LogGUI(kHandlerLogSource, text);
}

// The text of the loader's last error, which reading clears; empty when there was none.
std::string LoaderError() {
    const char* error = dlerror();
    return error != nullptr ? error : "";
}

// Why an open file or folder could have been replaced or changed by someone else; nothing when
// only the user or root could.
std::optional<std::string> UnsafeReason(int descriptor, const char* what) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return std::string(what) + " cannot be examined";
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::string(what) + "writable by group or others";
    }
    if (status.st_uid != geteuid() && status.st_uid != 0) {
        return std::string(what) + "owned by neither the user nor root";
    }
    return std::nullopt;
}

// A descriptor closed when it goes.
class OpenFile {
public:
    explicit OpenFile(int descriptor) : m_descriptor(descriptor) {}
    ~OpenFile() {
        if (m_descriptor >= 0) {
            close(m_descriptor);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int Get() const { return m_descriptor; }
    int Release() {
        const int descriptor = m_descriptor;
        m_descriptor = -1;
        return descriptor;
    }

private:
    int m_descriptor;
};

// The loader names the library by the descriptor's path; the log names the file.
std::string WithPath(std::string text, const std::string& loadedAs, const std::string& path) {
    for (std::size_t at = text.find(loadedAs); at != std::string::npos;
         at = text.find(loadedAs, at + path.size())) {
        text.replace(at, loadedAs.size(), path);
    }
    return text;
}

// The mode ids 1 to 5 of the first offered mode give 0 to 4, anything else 5.
std::int32_t FirstModeIndex() {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    constexpr std::int32_t kUnknownMode = 5;
    if (!KI_UiModes::GetUiModes(modes, position) || modes.empty()) {
        return kUnknownMode;
    }
    const auto modeId = static_cast<std::int64_t>(modes.front().mode);
    return modeId >= 1 && modeId <= 5 ? static_cast<std::int32_t>(modeId - 1) : kUnknownMode;
}

} // namespace

PlugInCallContext PlugInCallContext::OfProgram() {
    const CVersionString version;
    PlugInCallContext context;
    context.modeIndex = FirstModeIndex();
    context.major = version.GetMajor();
    context.minor = version.GetMinor();
    context.seconds = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    context.port = VeskUserPrefs::Instance()->comPortCurrent;
    return context;
}

PlugInHandler::PlugInHandler(KI_OrvProg& facade) : m_facade(facade) {}

PlugInHandler::~PlugInHandler() {
    Unload();
}

void PlugInHandler::Unload() {
    if (m_library != nullptr) {
        dlclose(m_library);
    }
    if (m_descriptor >= 0) {
        // A library that stays resident (one the loader may not unload) keeps its name, the
        // descriptor's path: the descriptor stays open so no other file ever gets that path.
        const std::string loadedAs = "/proc/self/fd/" + std::to_string(m_descriptor);
        if (void* resident = dlopen(loadedAs.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
            dlclose(resident);
        } else {
            close(m_descriptor);
        }
        m_descriptor = -1;
    }
    m_library = nullptr;
    m_validate = nullptr;
    m_getName = nullptr;
    m_preExecute = nullptr;
    m_execute = nullptr;
}

// A plug-in is native code run inside the program with the technician's rights: one that
// someone else could have replaced, or put into its folder, is refused before it is loaded. The
// folder and the file are opened once and checked as opened, and the loader takes that very file
// through its descriptor: a name swapped after the check does not change what is loaded.
bool PlugInHandler::Load(const std::string& path) {
    return LoadOpened(path, OpenChecked(path));
}

int PlugInHandler::OpenChecked(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string folderPath =
        file.has_parent_path() ? file.parent_path().string() : std::string(".");
    const OpenFile folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        HandlerLog("Could not load library " + path);
        HandlerLog("  Failure GLE: " + folderPath + ": " + std::strerror(errno));
        return -1;
    }
    if (const std::optional<std::string> reason = UnsafeReason(folder.Get(), "folder ")) {
        HandlerLog("Library refused, " + *reason + ": " + path);
        return -1;
    }
    // A symbolic link would lead out of the checked folder.
    OpenFile library(
        openat(folder.Get(), file.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (library.Get() < 0) {
        HandlerLog("Could not load library " + path);
        HandlerLog("  Failure GLE: " + path + ": " + std::strerror(errno));
        return -1;
    }
    if (const std::optional<std::string> reason = UnsafeReason(library.Get(), "")) {
        HandlerLog("Library refused, " + *reason + ": " + path);
        return -1;
    }
    struct stat status {};
    if (fstat(library.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        HandlerLog("Library refused, not a plain file: " + path);
        return -1;
    }
    return library.Release();
}

bool PlugInHandler::LoadOpened(const std::string& path, int descriptor) {
    if (descriptor < 0) {
        return false;
    }
    OpenFile library(descriptor);
    const std::string loadedAs = "/proc/self/fd/" + std::to_string(library.Get());
    // Bound at once, so a library missing a symbol fails here and not in the middle of a run;
    // its own symbols stay out of the program's and the other plug-ins' lookups.
    m_library = dlopen(loadedAs.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library != nullptr) {
        m_descriptor = library.Release();
    }
    if (m_library == nullptr) {
        HandlerLog("Could not load library " + path);
        HandlerLog("  Failure GLE: " + WithPath(LoaderError(), loadedAs, path));
        return false;
    }
    HandlerLog("Library loaded " + path);

    dlerror();
    const auto validate = reinterpret_cast<O6P_ValidateFn>(dlsym(m_library, "Validate"));
    if (validate == nullptr) {
        return Refuse("Library OVP validation failed", path,
                      WithPath(LoaderError(), loadedAs, path));
    }
    if (validate() != O6P_INTERFACE_VERSION) {
        return Refuse("Library OVP version failed", path, WithPath(LoaderError(), loadedAs, path));
    }
    m_getName = reinterpret_cast<O6P_GetNameFn>(dlsym(m_library, "GetName"));
    m_preExecute = reinterpret_cast<O6P_PreExecuteFn>(dlsym(m_library, "PreExecute"));
    m_execute = reinterpret_cast<O6P_ExecuteFn>(dlsym(m_library, "Execute"));
    if (m_getName == nullptr || m_preExecute == nullptr || m_execute == nullptr) {
        return Refuse("Library OVP validation failed", path,
                      WithPath(LoaderError(), loadedAs, path));
    }
    m_validate = validate;
    HandlerLog("Library OVP validated");
    return true;
}

bool PlugInHandler::Refuse(const char* reason, const std::string& path, const std::string& error) {
    HandlerLog(reason);
    Unload();
    HandlerLog("Could not load library " + path);
    HandlerLog("  Failure GLE: " + error);
    return false;
}

bool PlugInHandler::GetName(std::string& name) const {
    if (m_library == nullptr) {
        return false;
    }
    std::array<char, O6P_NAME_BUFFER_SIZE> buffer{};
    m_getName(buffer.data());
    buffer.back() = '\0';
    name = buffer.data();
    return true;
}

int PlugInHandler::PreExecute() const {
    const PlugInCallContext context = PlugInCallContext::OfProgram();
    constexpr std::int32_t kReserved = 0;
    return m_preExecute(kReserved, context.modeIndex, context.major, context.minor, context.seconds,
                        context.port.c_str());
}

PlugInHandler::EntryPoints PlugInHandler::Entries() const {
    return {m_validate, m_getName, m_preExecute, m_execute};
}

std::uint32_t PlugInHandler::RefusalTextId(int code) {
    switch (code) {
    case O6P_WRONG_MODE:
        return kTextModeFailure;
    case O6P_WRONG_VERSION:
        return kTextVersionFailure;
    case O6P_WRONG_PORT:
        return kTextPortFailure;
    default:
        return kTextUnknownFailure;
    }
}

bool PlugInHandler::Execute(FrameView& view) {
    if (m_library == nullptr) {
        return false;
    }
    // The plug-in opens the port itself: the comms thread must not hold it meanwhile.
    m_facade.CloseCommPort();
    const int code = PreExecute();
    const bool runs = code == O6P_ACCEPTED;
    if (runs) {
        m_execute();
    } else {
        view.Ask(view.Text(RefusalTextId(code)), wxOK | wxICON_NONE);
    }
    // The list is read again because the plug-in may have changed what is plugged in.
    std::vector<std::string> ports;
    m_facade.GetPortList(&ports);
    m_facade.SetCommPort(VeskUserPrefs::Instance()->comPortCurrent);
    return runs;
}
