#include "pluginload/PlugInLibrary.h"

#include "base/OwnedFile.h"
#include "base/ScopedDescriptor.h"
#include "facade/KI_AppServices.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

constexpr const char* kHandlerLogSource = "PlugInHandler";

void HandlerLog(const std::string& text) {
    KI_AppServices::LogGUI(kHandlerLogSource, text);
}

// The text of the loader's last error, which reading clears; empty when there was none.
std::string LoaderError() {
    const char* error = dlerror();
    return error != nullptr ? error : "";
}

// Why an open file or folder could have been replaced or changed by someone else, logged with
// what the user can do about it, and given as the refusal when one is asked for; false when only
// the user or root could.
bool RefuseIfUnsafe(int descriptor, const char* what, const std::string& checked,
                    const std::string& path, PlugInLibrary::UnsafeRefusal* refusal) {
    const std::optional<std::string> why = ChangeableByOthers(descriptor, geteuid());
    if (!why) {
        return false;
    }
    HandlerLog("Library refused, " + std::string(what) + *why + ": " + path);
    const std::string advice = RefusalAdvice(checked, *why);
    if (!advice.empty()) {
        HandlerLog("  " + advice);
    }
    if (refusal != nullptr) {
        *refusal = {path, (*what != '\0' ? "its folder is " : "it is ") + *why, advice};
    }
    return true;
}

// The loader names the library by the descriptor's path; the log names the file.
std::string WithPath(std::string text, const std::string& loadedAs, const std::string& path) {
    for (std::size_t at = text.find(loadedAs); at != std::string::npos;
         at = text.find(loadedAs, at + path.size())) {
        text.replace(at, loadedAs.size(), path);
    }
    return text;
}

} // namespace

PlugInLibrary::PlugInLibrary() = default;

PlugInLibrary::~PlugInLibrary() {
    Unload();
}

void PlugInLibrary::Unload() {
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
bool PlugInLibrary::Load(const std::string& path) {
    m_unsafe.reset();
    UnsafeRefusal refusal;
    const int descriptor = OpenChecked(path, &refusal);
    if (!refusal.file.empty()) {
        m_unsafe = std::move(refusal);
    }
    return LoadOpened(path, descriptor);
}

int PlugInLibrary::OpenChecked(const std::string& path, UnsafeRefusal* refusal) {
    const std::filesystem::path file(path);
    const std::string folderPath =
        file.has_parent_path() ? file.parent_path().string() : std::string(".");
    const ScopedDescriptor folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        HandlerLog("Could not load library " + path);
        HandlerLog("  Failure GLE: " + folderPath + ": " + std::strerror(errno));
        return -1;
    }
    if (RefuseIfUnsafe(folder.Get(), "folder ", folderPath, path, refusal)) {
        return -1;
    }
    // A symbolic link would lead out of the checked folder.
    ScopedDescriptor library(
        openat(folder.Get(), file.filename().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (library.Get() < 0) {
        HandlerLog("Could not load library " + path);
        HandlerLog("  Failure GLE: " + path + ": " + std::strerror(errno));
        return -1;
    }
    if (RefuseIfUnsafe(library.Get(), "", path, path, refusal)) {
        return -1;
    }
    struct stat status {};
    if (fstat(library.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        HandlerLog("Library refused, not a plain file: " + path);
        return -1;
    }
    return library.Release();
}

bool PlugInLibrary::LoadOpened(const std::string& path, int descriptor) {
    if (descriptor < 0) {
        return false;
    }
    ScopedDescriptor library(descriptor);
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

bool PlugInLibrary::Refuse(const char* reason, const std::string& path, const std::string& error) {
    HandlerLog(reason);
    Unload();
    HandlerLog("Could not load library " + path);
    HandlerLog("  Failure GLE: " + error);
    return false;
}

bool PlugInLibrary::GetName(std::string& name) const {
    if (m_library == nullptr) {
        return false;
    }
    std::array<char, O6P_NAME_BUFFER_SIZE> buffer{};
    m_getName(buffer.data());
    buffer.back() = '\0';
    name = buffer.data();
    return true;
}

PlugInLibrary::EntryPoints PlugInLibrary::Entries() const {
    return {m_validate, m_getName, m_preExecute, m_execute};
}
