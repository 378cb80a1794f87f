// kvt-prog: the facade from the command line, for tests and service by hand. Every behaviour
// lives in the facade; the tool parses the words, starts up as the GUI program does, calls the
// facade and prints what it answers.
#include "ChangeCommands.h"
#include "ControllerCommands.h"
#include "FileCommands.h"
#include "shared/Startup.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Returns the exit code itself, so that main can print the text and leave with one return
// statement.
int Usage() {
    std::fprintf(
        stderr,
        "usage: kvt-prog [--data DIR] [--mode N] [--logs DIR] COMMAND ...\n"
        "  --data DIR   the folder holding \"MDB\" (default: the build's data folder)\n"
        "  --mode N     the GUI mode, 1 engineering to 5 write (default 1)\n"
        "  --logs DIR   write the main, verify and comms logs into DIR\n"
        "commands:\n"
        "  ports                      the port names a connection may use\n"
        "  show [--diag] FILE         the program (or diagnostics) in FILE, table by table\n"
        "  set [--lite T] [--std T] [--adv T] [--designer T] [--id T] FILE OUT "
        "[0xMMMM:0xIIII=TEXT]...\n"
        "                             change descriptions and values as table cells would, "
        "save as OUT\n"
        "  diff [--diag] A B          what differs between two files; exit 1 when anything "
        "does\n"
        "  read [--diag] [--tpn] --port NAME OUT\n"
        "                             read the connected system's program (or diagnostics) "
        "into OUT\n"
        "  write [--power-cycle] [--tpn] --port NAME FILE\n"
        "                             write the program in FILE to the connected system\n"
        "  erase --port NAME          erase the connected system's event logs\n"
        "  new OUT 0xMMMM:VERSION...  a program of the modules, with their defaults\n"
        "  offers FILE                the types and versions each module may take\n"
        "  convert --type|--version MODULE TARGET [--force] FILE OUT\n"
        "                             convert the module; OUT saved only when it converted\n"
        "  copysets FILE              each module's copy sets and their items\n"
        "  copy FROM INTO OUT 0xMMMM:KEY...\n"
        "                             copy INTO's chosen copy sets from FROM, save as OUT\n"
        "  add FILE OUT 0xMMMM VERSION, remove FILE OUT 0xMMMM, zema FILE OUT\n"
        "                             add or remove a module, or toggle ZEMA, save as OUT\n"
        "controller commands also take --timeout S (default 60: the connection and each "
        "transfer)\n"
        "and --events (each notification on stderr); exit 3 when no valid system answers in "
        "time\n");
    return kExitUsage;
}

using Command = int (*)(const StartupOptions&, const std::vector<std::string>&);

// The global options in front of the command; false for an unknown or incomplete one.
bool ParseStartup(int argc, char** argv, int& next, StartupOptions& options) {
    // Options come in pairs, so next moves two words at a time and stops at the first word that
    // does not begin with "--". For "--mode 2 show F" it ends at 3, the index of show; options
    // behind the command belong to the command.
    for (next = 1; next < argc && std::string(argv[next]).rfind("--", 0) == 0; next += 2) {
        const std::string option = argv[next];
        // An option that is the last word has no value; argv[next + 1] would be the null pointer
        // that ends argv.
        if (next + 1 >= argc) {
            return false;
        }
        const std::string value = argv[next + 1];
        if (option == "--data") {
            options.dataFolder = value;
        } else if (option == "--logs") {
            options.logFolder = value;
        } else if (option == "--mode" && value.size() == 1 && value[0] >= '1' && value[0] <= '5') {
            // The test lets through one character from '1' to '5', so the subtraction gives 1 to
            // 5. "0", "12" or an empty value is refused like an unknown option.
            options.mode = value[0] - '0';
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    StartupOptions startup;
    // Set before the options are parsed, so that --data replaces it.
    startup.dataFolder = KVT_PROG_DATA_DIR;
    int next = 0;
    // Parsing comes first because it sets next. When next has reached argc, the options were fine
    // but no command followed.
    if (!ParseStartup(argc, argv, next, startup) || next >= argc) {
        return Usage();
    }
    // A new command needs an entry here as well as its line in the usage text.
    static const std::map<std::string, Command> commands = {
        {"ports", &RunPorts},     {"show", &RunShow},         {"set", &RunSet},
        {"diff", &RunDiff},       {"read", &RunRead},         {"write", &RunWrite},
        {"erase", &RunErase},     {"new", &RunNew},           {"offers", &RunOffers},
        {"convert", &RunConvert}, {"copysets", &RunCopySets}, {"copy", &RunCopy},
        {"add", &RunAdd},         {"remove", &RunRemove},     {"zema", &RunZema}};
    const auto command = commands.find(argv[next]);
    if (command == commands.end()) {
        return Usage();
    }
    // When the command is the last word, both pointers are equal and the handler gets an empty
    // vector.
    const std::vector<std::string> words(argv + next + 1, argv + argc);
    const int status = command->second(startup, words);
    // A handler returns kWrongWords for words it cannot use, which becomes the usage text here;
    // other values are the exit code as they stand.
    return status == kWrongWords ? Usage() : status;
}
