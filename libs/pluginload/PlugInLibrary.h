// One plug-in library: loaded by absolute path and checked against the host's contract, its
// entry points found. The program's plug-in host and the plug-in driver both load through it, so
// that the driver refuses and accepts exactly what the program does.
#pragma once

#include "common/plugin_api.h"

#include <optional>
#include <string>

class PlugInLibrary {
public:
    PlugInLibrary();
    virtual ~PlugInLibrary();
    PlugInLibrary(const PlugInLibrary&) = delete;
    PlugInLibrary& operator=(const PlugInLibrary&) = delete;

    // A library refused because someone else could have changed it or its folder: the file,
    // why ("it is ..." or "its folder is ..."), and the sentence saying what the user can do
    // about it (RefusalAdvice).
    struct UnsafeRefusal {
        std::string file;
        std::string why;
        std::string advice;
    };

    // True when the library at the absolute path passes and stays loaded; every refusal is
    // logged and leaves nothing loaded. Its folder and the file must be owned by the user or root
    // and writable by nobody else; the file is loaded as it was opened and checked.
    bool Load(const std::string& path);
    // The refusal of the last Load when it was refused for that reason.
    const std::optional<UnsafeRefusal>& RefusedAsUnsafe() const { return m_unsafe; }
    // The two steps of Load: the library file opened and checked (a descriptor, else -1 after
    // the refusal was logged, and given when it was one for safety and one is asked for), then
    // that open file loaded, whatever the path names by then. The library takes the descriptor.
    static int OpenChecked(const std::string& path, UnsafeRefusal* refusal = nullptr);
    bool LoadOpened(const std::string& path, int descriptor);
    bool IsLoaded() const { return m_library != nullptr; }

    // The plug-in's display name; false when no library is loaded.
    bool GetName(std::string& name) const;

    // The loaded library's entry points, all null when nothing is loaded.
    struct EntryPoints {
        O6P_ValidateFn validate = nullptr;
        O6P_GetNameFn getName = nullptr;
        O6P_PreExecuteFn preExecute = nullptr;
        O6P_ExecuteFn execute = nullptr;
    };
    EntryPoints Entries() const;

private:
    // Logs the refusal, frees the library, and logs the two lines of a failed load with the
    // error text.
    bool Refuse(const char* reason, const std::string& path, const std::string& error);
    void Unload();

    std::optional<UnsafeRefusal> m_unsafe;
    void* m_library = nullptr;
    // The checked file the loader took the library from; the loader knows the library by this
    // descriptor's path.
    int m_descriptor = -1;
    O6P_ValidateFn m_validate = nullptr;
    O6P_GetNameFn m_getName = nullptr;
    O6P_PreExecuteFn m_preExecute = nullptr;
    O6P_ExecuteFn m_execute = nullptr;
};
