/*
 * Turns the facade's separate type and version conversion calls into one form, and maps what comes
 * back to dialog results, text ids, sorted names and icons. The kind given when a form is made
 * picks the facade call for loading and converting. The rules are free functions without state, so
 * they work with a form of any origin.
 */
#include "commands/ConversionForms.h"

#include "ui/InterfaceTextIds.h"

#include "facade/KI_OrvProg.h"

#include <algorithm>

namespace {

class FacadeForm : public ConversionForm {
public:
    // Keeps a reference to the facade, which therefore has to outlive the form.
    FacadeForm(ConversionKind kind, KI_OrvProg& facade) : m_kind(kind), m_facade(facade) {}

    ConversionKind Kind() const override { return m_kind; }

    bool LoadInfo(std::vector<ConversionInfoStruct>& infos) override {
        return m_kind == ConversionKind::kType ? m_facade.GetTypeConversionInfo(infos)
                                               : m_facade.GetVersionConversionInfo(infos);
    }

    CONVERSION_RESULT Convert(const std::string& module, const std::string& from,
                              const std::string& to, bool force) override {
        return m_kind == ConversionKind::kType
                   ? m_facade.DoTypeConversion(module, from, to, force)
                   : m_facade.DoVersionConversion(module, from, to, force);
    }

    const std::vector<ConversionFailureStruct>* Failures(std::string& module, std::string& from,
                                                         std::string& to) const override {
        // Both kinds share this call; the kind plays no part in it.
        return m_facade.GetConversionFailureInfo(module, from, to);
    }

private:
    ConversionKind m_kind;
    KI_OrvProg& m_facade;
};

} // namespace

std::unique_ptr<ConversionForm> MakeConversionForm(ConversionKind kind, KI_OrvProg& facade) {
    return std::make_unique<FacadeForm>(kind, facade);
}

namespace conversion_rules {

DialogResult DialogResultOf(CONVERSION_RESULT result) {
    switch (result) {
    case CONVERSION_DONE:
        return kConverted;
    case CONVERSION_NOT_OFFERED:
        return kNotOffered;
    case CONVERSION_VALUES_ISSUE:
        return kValuesIssue;
    case CONVERSION_FAILED:
        break;
    }
    // CONVERSION_FAILED and a value outside the enumeration both end here. kClosed is never
    // returned, since no conversion result stands for it.
    return kFailed;
}

std::uint32_t CaptionText(ConversionKind kind) {
    return kind == ConversionKind::kType ? text_ids::kTypeConversion : text_ids::kVersionConversion;
}

std::uint32_t CurrentLabelText(ConversionKind kind) {
    return kind == ConversionKind::kType ? text_ids::kCurrentType : text_ids::kCurrentVersion;
}

std::vector<std::string> SortedTargets(const ConversionInfoStruct& info) {
    std::vector<std::string> names;
    for (const ConversionStrings& target : info.targets) {
        names.push_back(target.name);
    }
    // Compares character by character, so "V10" comes before "V2" and capitals before small
    // letters. Equal names all stay.
    std::sort(names.begin(), names.end());
    return names;
}

IssueIcon IconOf(std::uint32_t issue) {
    switch (issue) {
    case ConversionFailureStruct::kToApprove:
        return IssueIcon::kInformation;
    case ConversionFailureStruct::kMustAdjust:
        return IssueIcon::kWarning;
    case ConversionFailureStruct::kCannotModify:
        return IssueIcon::kError;
    default:
        // An issue number without a case of its own still gets an icon.
        return IssueIcon::kQuestion;
    }
}

} // namespace conversion_rules
