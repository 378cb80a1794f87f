/*
 * Looks up the built-in English text of an id by binary search in a table fixed at compile time.
 * Find first turns away ids past the table's range, then searches, and answers a gap in the
 * numbering with the text of id 0. The search needs strictly ascending ids, which Ascending proves
 * during compilation, so a misplaced entry stops the build instead of going unfound. Nothing is
 * written at run time, so calls share no changing state.
 */
#include "BuiltInTexts.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Both members can be used in constant expressions, which lets the compiler walk the whole table
// for the checks below it.
struct Entry {
    // Must be greater than the id of the row above; gaps are allowed, as between 17 and 19.
    std::uint32_t id;
    // A view of a string literal, which lasts as long as the program, so a view handed out by Find
    // stays valid. The leading underscore, the & marks and the %1 and %s places are part of the
    // text and are handed out as they stand.
    std::string_view text;
};

// In ascending id order; the texts are the program's own, their spelling included.
constexpr Entry kTexts[] = {
    {0, "_"},
    {1, "_&File"},
    {2, "_&Open..."},
    {3, "_&Save"},
    {4, "_Save &As..."},
    {5, "_&Print..."},
    {6, "_E&xit"},
    {7, "_&Tools"},
    {8, "_&Read"},
    {9, "_&Write"},
    {10, "_&Diagnose"},
    {11, "_&Erase Log"},
    {12, "_Change &Ver..."},
    {13, "_Change &Type..."},
    {14, "_&Options..."},
    {15, "_&Plugins"},
    {16, "_&Help"},
    {17, "_&Contents..."},
    {19, "_&About..."},
    {20, "_Open"},
    {21, "_Save"},
    {22, "_Read"},
    {23, "_Write"},
    {24, "_Diagnose"},
    {25, "_Engineering"},
    {26, "_Advanced"},
    {27, "_Standard"},
    {28, "_Lite"},
    {29, "_Write"},
    {34, "_About"},
    {37, "_Options"},
    {38, "_Language"},
    {39, "_View Mode"},
    {40, "_Comms"},
    {41, "_Include TPN Strings"},
    {42, "_Conditions of Use"},
    {43, "_Do you accept?"},
    {44, "_Yes"},
    {45, "_No"},
    {46, "_I'm the conditions of use warning text"},
    {47, "_Reading"},
    {48, "_Writing"},
    {49, "_Are you sure you want to erase the controller?"},
    {50, "_Chairlog erased successfully"},
    {51, "_Failed to erase chairlog"},
    {52, "_Do you want to save the changes to %1?"},
    {53, "_&Ok"},
    {54, "_&Close"},
    {55, "_&Cancel"},
    {56, "_None"},
    {57, "_English"},
    {58, "_Orvane"},
    {59, "_Module:"},
    {60, "_Convert"},
    {61, "_Untitled"},
    {62, "_Port not available"},
    {63, "_Convert to:"},
    {64, "_Converting from:"},
    {65, "_Convering to:"},
    {66, "_Conversion Issues"},
    {67, "_Parameter"},
    {68, "_Value"},
    {69, "_Explanation"},
    {70, "_Name"},
    {71, "_Type Conversion"},
    {72, "_Version Conversion"},
    {73, "_Type conversion successful"},
    {74, "_No type conversions available"},
    {75, "_Version conversion successful"},
    {76, "_No version conversion available"},
    {77, "_Password"},
    {80, "_Default"},
    {81, "_Range"},
    {82, "_Error"},
    {84, "_Mode failure"},
    {85, "_Version failure"},
    {87, "_Port failure"},
    {88, "_Unknown failure"},
    {89, "_Read start failure"},
    {90, "_Read cancelled"},
    {91, "_Read comms failure"},
    {92, "_Read success"},
    {93, "_Write start failure"},
    {94, "_Write cancelled"},
    {95, "_Write comms failure"},
    {96, "_Write success"},
    {97, "_Diag start failure"},
    {98, "_Diag cancelled"},
    {99, "_Diag comms failure"},
    {100, "_Diag successful"},
    {104, "_Erasing event log(s)"},
    {105, "_Connecting to controller ... please wait"},
    {106, "_Controller connected"},
    {107, "_Failed to connect to controller"},
    {109, "_Convert from"},
    {110, "_Convert to"},
    {111, "_Current type"},
    {112, "_Current version"},
    {113, "_Condtions of use"},
    {114, "_Partial Write OK"},
    {115, "_View Program Description &Comments..."},
    {116, "_&Find Parameter..."},
    {117, "_Check Web for &Updates..."},
    {118, "_Could not retrieve version information for %s.\nDo you wish to continue?"},
    {119, "_All versions current"},
    {120, "_Updates are available for the following databases.\nPlease select the databases you "
          "wish to update and press OK."},
    {121, "_An update for the Orvane application is available.\nCheck to download.\nNote: this "
          "will automatically quit the orvane."},
    {122, "_Name"},
    {123, "_Old Version"},
    {124, "_New Version"},
    {125, "_You must restart the orvane for application updates.\nPress OK to quit Orvane and "
          "start downloading"},
    {126, "_You should restart the orvane for database updates to take effect.\nClick \"Yes\" to "
          "quit and download or \"No\" To download without quiting."},
    {127, "_If you wish to manually download the updates click this button to get the URLs."},
    {128, "_Manual Download"},
    {129, "_Manual..."},
    {130, "_Available updates are listed below. Double click to open in browser."},
    {131, "_%s is out of range. Current value of %s should be between %s and %s."},
    {132, "_Unable to connect to web service"},
    {133, "_Proxy Authentication"},
    {134, "_Please enter your user name, including domain if necessary (in the form "
          "<domain>\\<username>) and password for proxy authentication."},
    {135, "_Username"},
    {136, "_Remember user"},
    {137, "_None Exist"},
    {138, "_Add Module"},
    {139, "_Close"},
    {140, "_Remove Module"},
    {141, "_Program description:"},
    {142, "_Updates from the net"},
    {143, "_Database for"},
    {144, "_Programme template"},
    {145, "_generic strings"},
    {146, "_common strings"},
    {147, "_for"},
    {148, "_&Download Selected"},
    {149, "_Download &All"},
    {150, "_Orvane application"},
    {151, "_Orvane Plugin"},
    {152, "_&Save to clipboard"},
    {153, "_Installed Databases"},
    {154, "_Getting information from server"},
    {155, "_Copy Items"},
    {156, "_Co&py"},
    {157, "_Source File Name"},
    {158, "_Avilable Copy Sets"},
    {159, "_&Select All"},
    {160, "_&Deselect All"},
    {161, "_Select source program"},
    {162, "_Program upgrade tool"},
    {163, "_version conversion fail, check type compatibility"},
    {164, "_Add/Remove ZEMA"},
    {165, "_ZEMA successfully added"},
    {166, "_ZEMA successfully removed"},
    {167, "_Create new programme"},
    {168, "_System configuration"},
    {169, "_Select system configuration"},
    {170, "_Add ZEMA module"},
    {171, "_Next >>"},
    {172, "_%s configuration"},
    {173, "_Select %s type"},
    {174, "_History"},
    {175, "_Import module data from file"},
    {176, "_Browse"},
    {177, "_Wrong Configuration. The template cannot be configured with this module/type"},
    {178, "_Please select the basic system configuration, which should include all the QV modules "
          "in the desired system."},
    {179, "_Template Name"},
    {180, "_Template Description"},
    {181, "_In this stage please select the version or type of the module in the system."},
    {182, "_Name"},
    {183, "_Description"},
    {184, "_Default module type"},
    {185, "_Default module type description"},
    {186, "_Source System Template"},
    {187, "_System builder complited. Press [OK] to create the new program.\n You may save the "
          "following text for future note."},
    {188, "_Module settings imported from file:"},
    {189, "_Import settings from file"},
    {190, "_System template"},
    {191,
     "_Please note: You can leave this window open while you change parameters in the Orvane."},
    {192, "_Parameter will be changed automatically. Review changes before you click \"convert\"."},
    {193, "_Other parameters depend on this one. Adjust all affected parameters manually."},
    {194, "_This parameter is not compatible with the new type. Conversion is not possible."},
    {195, "_Perform Power Cycle When Possible"},
    {196, "_Program Write and power cycle is successfully completed."},
    {197, "_Orvane has successfully finish writing the program.\nFail to power cycle the "
          "system.\nPlease Power cycle the systame manualy."},
    {198, "_Power Cycling"},
    {199, "_Incompatible program warning"},
    {200, "_Conditions of Warning for Orvane 6"},
};

// Compares each id with the one before, starting at the second row. Equal ids fail as well as
// falling ones: 17 then 19 passes, 17 then 17 does not. With a duplicate, the search would only
// ever find the first of the two.
constexpr bool Ascending() {
    for (std::size_t index = 1; index < std::size(kTexts); ++index) {
        if (kTexts[index - 1].id >= kTexts[index].id) {
            return false;
        }
    }
    return true;
}
// Without this check, rows out of order would still compile, but the search could step past an id
// that is there, and Find would give the text of id 0 for it.
static_assert(Ascending(), "the table is searched by halving");
// As the ids ascend, the last row holds the greatest, so testing it alone covers the table: 200 is
// below 201. A row added with id 201 needs kEnd raised too, since Find turns that id away before
// it searches.
static_assert(kTexts[std::size(kTexts) - 1].id < BuiltInTexts::kEnd);

} // namespace

std::optional<std::string_view> BuiltInTexts::Find(std::uint32_t id) {
    // Tested before the search, because 201 would otherwise run off the end and come back as the
    // text of id 0, and the caller could not tell an id out of range from a gap.
    if (id >= kEnd) {
        return std::nullopt;
    }
    // Gives the first row whose id is not below the wanted one, which need not be the wanted row:
    // the row of 19 is found for 19 but also for 18, since 17 is below 18 and 19 is not.
    const auto found = std::lower_bound(
        std::begin(kTexts), std::end(kTexts), id,
        [](const Entry& entry, std::uint32_t wanted) { return entry.id < wanted; });
    // The end is tested first, as it must not be dereferenced. With a last row of 200 the search
    // stops on a row for any id below 201; the test matters once the last id is lower than kEnd -
    // 1.
    if (found == std::end(kTexts) || found->id != id) {
        // Index 0 is the row of id 0: ids are unsigned and ascend, so id 0 can stand nowhere but
        // first. Another row put in its place would change what every gap shows.
        return kTexts[0].text;
    }
    return found->text;
}
