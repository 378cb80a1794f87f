// One plug-in library: loaded by absolute path and checked against the host's contract, named for
// the menu, and run around the facade's release of the serial port.
#pragma once

#include "common/plugin_api.h"

#include <cstdint>
#include <string>

class FrameView;
class KI_OrvProg;

// The call context PreExecute hands a plug-in, gathered from the program when a run starts.
struct PlugInCallContext {
    std::int32_t modeIndex = 0;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int64_t seconds = 0;
    std::string port;

    // The first offered GUI mode, the version record of the running executable, the clock and
    // the preferred port.
    static PlugInCallContext OfProgram();
};

class PlugInHandler {
public:
    // The facade must outlive the handler.
    explicit PlugInHandler(KI_OrvProg& facade);
    virtual ~PlugInHandler();
    PlugInHandler(const PlugInHandler&) = delete;
    PlugInHandler& operator=(const PlugInHandler&) = delete;

    // True when the library at the absolute path passes and stays loaded; every refusal is
    // logged and leaves nothing loaded. Its folder and the file must be owned by the user or root
    // and writable by nobody else; the file is loaded as it was opened and checked.
    bool Load(const std::string& path);
    // The two steps of Load: the library file opened and checked (a descriptor, else -1 after
    // the refusal was logged), then that open file loaded, whatever the path names by then. The
    // handler takes the descriptor.
    static int OpenChecked(const std::string& path);
    bool LoadOpened(const std::string& path, int descriptor);
    bool IsLoaded() const { return m_library != nullptr; }

    // The plug-in's display name; false when no library is loaded.
    bool GetName(std::string& name) const;
    // The plug-in's answer to the program's call context.
    int PreExecute() const;
    // Releases the port, runs the plug-in when it accepts the call (a refusal shows its text in
    // a box of the view), and reopens the port in every case. True when the plug-in ran.
    bool Execute(FrameView& view);

    // The loaded library's entry points, all null when nothing is loaded: the plug-in driver
    // calls them with a call context of its own.
    struct EntryPoints {
        O6P_ValidateFn validate = nullptr;
        O6P_GetNameFn getName = nullptr;
        O6P_PreExecuteFn preExecute = nullptr;
        O6P_ExecuteFn execute = nullptr;
    };
    EntryPoints Entries() const;

    // The interface text a refusal of PreExecute shows.
    static std::uint32_t RefusalTextId(int code);

private:
    // Logs the refusal, frees the library, and logs the two lines of a failed load with the
    // error text.
    bool Refuse(const char* reason, const std::string& path, const std::string& error);
    void Unload();

    KI_OrvProg& m_facade;
    void* m_library = nullptr;
    // The checked file the loader took the library from; the loader knows the library by this
    // descriptor's path.
    int m_descriptor = -1;
    O6P_ValidateFn m_validate = nullptr;
    O6P_GetNameFn m_getName = nullptr;
    O6P_PreExecuteFn m_preExecute = nullptr;
    O6P_ExecuteFn m_execute = nullptr;
};
