#include "updater/UsableDisplay.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The variable's value; null when it is unset or empty.
const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Whether GTK may take the backend: GDK_BACKEND, when set, lists those it may, "*" any.
bool BackendAllowed(std::string_view backend) {
    const char* allowed = Setting("GDK_BACKEND");
    if (allowed == nullptr) {
        return true;
    }
    std::string_view list(allowed);
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view each = list.substr(0, comma);
        if (each == "*" || each == backend) {
            return true;
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        list.remove_prefix(comma + 1);
    }
}

// Xlib alone, as GTK's X11 backend opens the display: it reads the user's cookie file and
// nothing of the toolkit's.
bool X11Opens() {
    if (Setting("DISPLAY") == nullptr || !BackendAllowed("x11")) {
        return false;
    }
    Display* display = ::XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    ::XCloseDisplay(display);
    return true;
}

// The compositor's socket where its clients look for it: a whole path, or a name in the
// runtime folder.
bool WaylandOpens() {
    const char* name = Setting("WAYLAND_DISPLAY");
    if (name == nullptr || !BackendAllowed("wayland")) {
        return false;
    }
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = Setting("XDG_RUNTIME_DIR");
        if (runtime == nullptr) {
            return false;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0) {
        return false;
    }
    const bool connected =
        ::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(connection);
    return connected;
}

} // namespace

bool UsableDisplay() {
    return WaylandOpens() || X11Opens();
}
