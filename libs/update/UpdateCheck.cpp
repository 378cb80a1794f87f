#include "UpdateCheck.h"

#include "UpdateAnswer.h"
#include "UpdateUrl.h"

#include "base/VeskUserPrefs.h"

namespace {

struct Answer {
    VersionMap programs;
    VersionMap databases;
    std::string redirect;
};

bool ReadServerXml(UpdateCheckSteps& steps, Answer& answer) {
    std::string body;
    if (!steps.FetchAnswer(body)) {
        return false;
    }
    return ReadAnswerXml(body, answer.programs, answer.databases, answer.redirect,
                         [&steps](const std::string& line) { steps.Log(line); });
}

bool EndCannotConnect(UpdateCheckSteps& steps) {
    steps.ShowMessage(UpdateMessage::kCannotConnect);
    steps.Close();
    return false;
}

// An answer without records may send the check on to another service, once. Only an https URL
// that splits is followed, and only one whose service answered is kept: a stored URL that cannot
// be asked would fail every later check.
bool FollowRedirect(UpdateCheckSteps& steps, VeskUserPrefs& prefs, Answer& answer) {
    const std::string followed = answer.redirect;
    if (!SplitHttpsUrl(followed)) {
        steps.Log("update answer: redirect refused, not an https URL: " + followed + "\n");
        return true;
    }
    steps.SetURL(followed);
    if (!ReadServerXml(steps, answer)) {
        return false;
    }
    // A further redirect in the second answer is remembered for the next check, not followed.
    prefs.SetWebUpdateUrl(SplitHttpsUrl(answer.redirect) ? answer.redirect : followed);
    return true;
}

} // namespace

bool RunUpdateCheck(UpdateCheckSteps& steps, LocalVersionSurvey& survey, VeskUserPrefs& prefs) {
    steps.Step();
    Answer answer;
    if (!ReadServerXml(steps, answer)) {
        return EndCannotConnect(steps);
    }
    steps.Step();
    if (answer.programs.empty() && answer.databases.empty() && !answer.redirect.empty() &&
        !FollowRedirect(steps, prefs, answer)) {
        return EndCannotConnect(steps);
    }
    steps.Step();

    UpdateLists updates;
    VersionMap localPrograms;
    if (!survey.GetLocalExecVersions(localPrograms, steps)) {
        steps.Close();
        return false;
    }
    updates.programs = CompareVersions(answer.programs, localPrograms);
    steps.Step();
    VersionMap localDatabases;
    if (!survey.GetLocalDBVersions(localDatabases, steps)) {
        steps.Close();
        return false;
    }
    updates.databases = CompareVersions(answer.databases, localDatabases);
    steps.Step();
    steps.Close();

    if (updates.Empty()) {
        steps.ShowMessage(UpdateMessage::kAllCurrent);
    } else {
        steps.ShowResults(updates);
    }
    return true;
}
