// The two kinds of module conversion the program tools offer, type and version, as one interface
// over the facade, so that the conversion dialog and its report are written once and tests can
// give them conversions of their own. Also the rules the dialogs apply to what a form answers.
#pragma once

#include "facade/KI_ConversionTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KI_OrvProg;

enum class ConversionKind { kType, kVersion };

class ConversionForm {
public:
    virtual ~ConversionForm() = default;

    virtual ConversionKind Kind() const = 0;
    // The modules that may be converted, with their targets; false when there is none.
    virtual bool LoadInfo(std::vector<ConversionInfoStruct>& infos) = 0;
    virtual CONVERSION_RESULT Convert(const std::string& module, const std::string& from,
                                      const std::string& to, bool force) = 0;
    // The values the last conversion could not carry over, with its names; null when none.
    virtual const std::vector<ConversionFailureStruct>*
    Failures(std::string& module, std::string& from, std::string& to) const = 0;
};

std::unique_ptr<ConversionForm> MakeConversionForm(ConversionKind kind, KI_OrvProg& facade);

namespace conversion_rules {

// What the conversion dialog ends with.
enum DialogResult : int {
    kConverted = 0,
    kNotOffered = 1,
    kFailed = 2,
    kClosed = 3,
    kValuesIssue = 4,
};

DialogResult DialogResultOf(CONVERSION_RESULT result);

// The interface texts of the form: caption, label of the current name.
std::uint32_t CaptionText(ConversionKind kind);
std::uint32_t CurrentLabelText(ConversionKind kind);

// The record's target names in alphabetical order, as the target list shows them.
std::vector<std::string> SortedTargets(const ConversionInfoStruct& info);

// The report's icon of a failure's issue: information, warning, error, question.
enum class IssueIcon { kInformation, kWarning, kError, kQuestion };
IssueIcon IconOf(std::uint32_t issue);

} // namespace conversion_rules
