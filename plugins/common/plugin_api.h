/* The contract between Orvane6 and a plug-in library (".o6p"): the four functions a plug-in
 * exports by name with C linkage, and the numbers they exchange. Include it in the file that
 * defines the four functions, so their names and signatures are checked against the host's.
 *
 * Window messages: the host's window-message event type lives in the executable and is not
 * exported, so a plug-in that bound an event of that name would get a second event type of its
 * own that nothing ever sends. Plug-ins therefore get no window messages from the host; a
 * plug-in talks to the controller over its own serial link while the host has released the
 * port, and runs its dialogs modally inside Execute. */
#ifndef ORVANE_PLUGIN_API_H
#define ORVANE_PLUGIN_API_H

#include <stdint.h>

#if defined(__GNUC__)
#define O6P_EXPORT __attribute__((visibility("default")))
#else
#define O6P_EXPORT
#endif

/* What Validate returns: the interface version the host requires. */
#define O6P_INTERFACE_VERSION 10
/* The size of the buffer the host hands GetName: at most 39 characters and a terminating zero. */
#define O6P_NAME_BUFFER_SIZE 40

/* PreExecute's answers. The host shows a box for every refusal; only 0 arms the plug-in. */
#define O6P_ACCEPTED 0
#define O6P_WRONG_MODE 2
#define O6P_WRONG_VERSION 3
#define O6P_WRONG_PORT 5

#ifdef __cplusplus
extern "C" {
#endif

/* Returns O6P_INTERFACE_VERSION. */
O6P_EXPORT int Validate(void);

/* Copies the display name, at most 39 characters, into the buffer of O6P_NAME_BUFFER_SIZE
 * characters, zeroes its character 39, and returns the length of the copied text. */
O6P_EXPORT int GetName(char* buffer);

/* Checks the context of a run before Execute: reserved is 0; modeIndex is the host's first
 * offered GUI mode (0 for the first mode); major and minor are the host's version; seconds is the
 * current time since 1970-01-01 00:00 UTC; port is the zero-terminated name of the port the host
 * has released (for example "COM3" or "SIM"), valid during the call only. Returns O6P_ACCEPTED
 * or a refusal. */
O6P_EXPORT int PreExecute(int32_t reserved, int32_t modeIndex, int32_t major, int32_t minor,
                          int64_t seconds, const char* port);

/* Runs the plug-in's procedure on the host's GUI thread when the last PreExecute accepted;
 * returns when the user has finished. */
O6P_EXPORT void Execute(void);

/* The same four as pointer types, for the host's lookup by name. */
typedef int (*O6P_ValidateFn)(void);
typedef int (*O6P_GetNameFn)(char* buffer);
typedef int (*O6P_PreExecuteFn)(int32_t reserved, int32_t modeIndex, int32_t major, int32_t minor,
                                int64_t seconds, const char* port);
typedef void (*O6P_ExecuteFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_PLUGIN_API_H */
