// The update check's sequence, the same for every caller: ask the service (following one
// redirect), survey the installed versions, compare, and show the outcome.
#pragma once

#include "LocalVersions.h"
#include "UpdateCheckSteps.h"

class VeskUserPrefs;

// Runs one check over the steps, with the steps' current URL as the service. A "NewURL" is
// followed only from an answer without records, and only when it splits as https
// (SplitHttpsUrl); "WebUpdateUrl" takes it after the redirected answer was read. True when the
// check ended with a box or the results; false when a request failed (text 132) or the user
// stopped the survey.
bool RunUpdateCheck(UpdateCheckSteps& steps, LocalVersionSurvey& survey, VeskUserPrefs& prefs);
