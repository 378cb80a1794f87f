/*
 * Links a displayed text to the parameter behind it: each access resolves m_paramId anew through
 * GetLinkedParam, and the virtual FromRawValue and ToRawValue convert between number and text.
 * Enter is the path for typed text: it checks the edit right, normalises the text, writes it
 * through SetValue and, on refusal, works out the reason. A show-if rule, evaluated with
 * FindParamValue as its source of names, decides both visibility and colour. GetValue and IsDirty
 * share a snapshot of the last text and indicator to detect changes.
 */
#include "model/params/KM_ParamDisplayABC.h"

#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/items/KM_ModuleHost.h"
#include "model/items/KM_PublicItems.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_RuleEvaluator.h"
#include "model/params/KM_ValueParam.h"
#include "services/StringCache.h"

#include <cctype>
#include <cstring>

namespace {

// The exact kinds that have no safe cast of their own.
template <class Param, std::int32_t Type> bool CastExactly(KM_ItemABC* item, Param*& out) {
    out = item != nullptr && item->GetItemType() == Type ? static_cast<Param*>(item) : nullptr;
    return out != nullptr;
}

// The first parameter of the type whose debug name is the name.
KM_ValueParamABC* FindValueParamByName(KM_Module& module, ITEM_TYPE type, const char* name) {
    // The validator holds the walk to one type, and the callers pass the value and macro types
    // only, which makes the cast below valid. It is declared before the iterator that points at it
    // and so outlives it.
    KM_ItemValidator ofType(std::make_unique<KM_IsAValidator>(type));
    KM_MapIterator walk(module.GetItemMap());
    walk.SetValidator(&ofType);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        KM_ItemABC* item = walk.GetCurrentItem();
        if (item->DebugName() == name) {
            return static_cast<KM_ValueParamABC*>(item);
        }
    }
    return nullptr;
}

constexpr char kModulePrefix[] = "programHasModuleID";

// The module ID of a name "programHasModuleID" followed by one to four hexadecimal digits.
bool ReadModuleIdName(const char* name, std::uint16_t& moduleId) {
    // The array's size counts the terminating zero, which must not take part in the comparison.
    const std::size_t prefix = sizeof kModulePrefix - 1;
    if (std::strncmp(name, kModulePrefix, prefix) != 0) {
        return false;
    }
    const char* digits = name + prefix;
    const std::size_t count = std::strlen(digits);
    // Four hexadecimal digits are the most a 16-bit ID can hold, so the narrowing at the end loses
    // nothing.
    if (count == 0 || count > 4) {
        return false;
    }
    std::uint32_t id = 0;
    for (std::size_t index = 0; index < count; ++index) {
        // The character functions are undefined for negative values, which a plain char may have.
        const unsigned char digit = static_cast<unsigned char>(digits[index]);
        if (!std::isxdigit(digit)) {
            return false;
        }
        // For "1F" the ID is 1 after the first digit and 1 x 16 + 15 = 31 after the second.
        id = id * 16 + static_cast<std::uint32_t>(
                           std::isdigit(digit) ? digit - '0' : std::toupper(digit) - 'A' + 10);
    }
    moduleId = static_cast<std::uint16_t>(id);
    return true;
}

} // namespace

// Looks a rule's name up as a value parameter, then as a macro parameter, then as a module ID
// name. A name that fits none of these reads as 0 and still succeeds, so it does not make the rule
// invalid; false comes only from a parameter that was found but cannot be read.
bool KM_ParamDisplayABC::FindParamValue(const char* name, std::uint32_t& value, void* context) {
    auto* module = static_cast<KM_Module*>(context);
    if (module != nullptr && name != nullptr) {
        for (const ITEM_TYPE type : {ITEM_TYPE_VALUE_PARAM, ITEM_TYPE_MACRO_PARAM}) {
            if (KM_ValueParamABC* param = FindValueParamByName(*module, type, name)) {
                PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
                return param->GetValueAndIndicator(value, indicator);
            }
        }
    }
    std::uint16_t moduleId = 0;
    if (name != nullptr && ReadModuleIdName(name, moduleId)) {
        const KM_ModuleHost* program = module == nullptr ? nullptr : module->GetProgram();
        KM_Module* found = nullptr;
        // The module found must carry the very ID asked for; a lookup that answers with another
        // module counts as absent.
        value = program != nullptr && program->GetModulePtrByModID(moduleId, &found) &&
                        found != nullptr && found->GetModuleID() == moduleId
                    ? 1
                    : 0;
        return true;
    }
    value = 0;
    return true;
}

// A public link is replaced by the item it resolves to, so a display can point at a parameter
// through a link. Without a parent module the result is null.
KM_ItemABC* KM_ParamDisplayABC::GetLinkedParam(std::uint16_t id) const {
    KM_Module* module = GetParent();
    KM_ItemABC* item = module == nullptr ? nullptr : module->GetItem(id);
    if (item != nullptr && item->GetItemType() == ITEM_TYPE_PUBLIC_LINK) {
        return module->ResolvePublicLink(static_cast<const KM_PublicLink*>(item));
    }
    return item;
}

// Shared body of the GetParam overloads: the cast decides which item types are accepted. The
// caller may pass null to learn only whether the parameter can be reached.
template <class Param>
bool KM_ParamDisplayABC::ReachParam(Param** param, bool (*cast)(KM_ItemABC*, Param*&)) const {
    Param* found = nullptr;
    const bool reached = cast(GetLinkedParam(m_paramId), found);
    if (param != nullptr) {
        *param = found;
    }
    return reached;
}

bool KM_ParamDisplayABC::GetParam(KM_DataParam** param) const {
    return ReachParam(param, &CastExactly<KM_DataParam, ITEM_TYPE_DATA_PARAM>);
}

bool KM_ParamDisplayABC::GetParam(KM_ValueParam** param) const {
    return ReachParam(param, &CastExactly<KM_ValueParam, ITEM_TYPE_VALUE_PARAM>);
}

bool KM_ParamDisplayABC::GetParam(KM_ValueParamABC** param) const {
    return ReachParam(param, &KM_ValueParamABC::SafeCast);
}

bool KM_ParamDisplayABC::GetParam(KM_ParamABC** param) const {
    return ReachParam(param, &KM_ParamABC::SafeCast);
}

bool KM_ParamDisplayABC::EvaluateShowIf(std::uint32_t& result) const {
    // The parent module travels as the untyped context, which FindParamValue casts back to
    // KM_Module; the two must stay in step.
    return KM_RuleEvaluator::Default().Evaluate(result, m_showIf.c_str(), GetParent(),
                                                &KM_ParamDisplayABC::FindParamValue, nullptr);
}

// No rule means shown. A rule that cannot be evaluated hides the display, whereas Colour treats
// the same failure as black.
bool KM_ParamDisplayABC::ShowIfAllows() const {
    if (m_showIf.empty()) {
        return true;
    }
    std::uint32_t result = 0;
    return EvaluateShowIf(result) && result != 0;
}

bool KM_ParamDisplayABC::CanView() const {
    KM_ParamABC* param = nullptr;
    if (!GetParam(&param) || !param->HasData() || !param->CanView()) {
        return false;
    }
    return ShowIfAllows();
}

bool KM_ParamDisplayABC::CanEdit() const {
    KM_ParamABC* param = nullptr;
    if (!GetParam(&param) || !param->HasData() || !param->CanEdit()) {
        return false;
    }
    // The rule can lock the field through the disabled colour alone. A result of 0 hides the
    // display in CanView but counts as black here.
    return Colour() != PARAM_COLOUR_DISABLED;
}

PARAM_COLOUR KM_ParamDisplayABC::Colour() const {
    if (m_showIf.empty()) {
        return PARAM_COLOUR_BLACK;
    }
    std::uint32_t result = PARAM_COLOUR_BLACK;
    EvaluateShowIf(result); // an invalid rule leaves black
    // Results outside the known colours fall back to black, so a rule may return any nonzero
    // number just to show the display.
    if (result == 0 || result > PARAM_COLOUR_DISABLED) {
        return PARAM_COLOUR_BLACK;
    }
    return static_cast<PARAM_COLOUR>(result);
}

bool KM_ParamDisplayABC::ReadValueText(std::string& text, PARAM_CHANGE_INDICATOR& indicator) {
    KM_ValueParamABC* param = nullptr;
    std::uint32_t raw = 0;
    PARAM_CHANGE_INDICATOR read = PARAM_UNCHANGED;
    if (!GetParam(&param) || !param->GetValueAndIndicator(raw, read)) {
        return false;
    }
    indicator = read;
    return FromRawValue(raw, text);
}

// Only the first successful read sets the snapshot. Later reads leave it alone, so showing a value
// does not swallow a change that IsDirty has yet to report.
void KM_ParamDisplayABC::TakeFirstSnapshot(const std::string& text,
                                           PARAM_CHANGE_INDICATOR indicator) {
    if (m_snapshotTaken == 0) {
        m_snapshotText = text;
        m_snapshotIndicator = indicator;
        m_snapshotTaken = 1;
    }
}

bool KM_ParamDisplayABC::GetValue(std::string& text, PARAM_CHANGE_INDICATOR& indicator) {
    if (!ReadValueText(text, indicator)) {
        return false;
    }
    TakeFirstSnapshot(text, indicator);
    return true;
}

bool KM_ParamDisplayABC::GetInfoValue(std::string& text) {
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    return GetValue(text, indicator);
}

// Reports a change once: the snapshot moves to the current state on every successful call. If the
// snapshot holds "5" and the value now reads "7", this call answers true and the next one false.
// The very first read answers false, because GetValue has just taken the snapshot it is compared
// with.
bool KM_ParamDisplayABC::IsDirty() {
    std::string text;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    if (!GetValue(text, indicator)) {
        return false;
    }
    const bool dirty =
        m_snapshotTaken != 0 && (indicator != m_snapshotIndicator || text != m_snapshotText);
    // Must follow the comparison above, which needs the old state.
    m_snapshotText = text;
    m_snapshotIndicator = indicator;
    return dirty;
}

bool KM_ParamDisplayABC::GetDefault(std::string& text) {
    KM_ValueParamABC* param = nullptr;
    std::uint32_t raw = 0;
    if (!GetParam(&param) || !param->GetDefaultValue(raw)) {
        return false;
    }
    FromRawValue(raw, text);
    return true;
}

bool KM_ParamDisplayABC::GetOriginal(std::string& text) {
    KM_ValueParamABC* param = nullptr;
    std::uint32_t raw = 0;
    if (!GetParam(&param) || !param->GetOriginalValue(raw)) {
        return false;
    }
    return FromRawValue(raw, text);
}

bool KM_ParamDisplayABC::GetLimits(KM_LimitTexts& /*limits*/) {
    return false;
}

bool KM_ParamDisplayABC::GetUnits(std::string& /*text*/) {
    return false;
}

void KM_ParamDisplayABC::MarkChangedByUser() const {
    ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::ChangedByUser);
}

// The steps run in order and stop at the first failure, so text that does not convert never
// reaches the parameter, and the user mark is set only after an accepted write.
bool KM_ParamDisplayABC::SetValue(const std::string& text) {
    KM_ValueParamABC* param = nullptr;
    std::uint32_t raw = 0;
    if (!GetParam(&param) || !ToRawValue(text, raw) || !param->SetValue(raw, KM_ChangeMark::User)) {
        return false;
    }
    MarkChangedByUser();
    return true;
}

// The edit right is checked first, so a locked field answers NotEditable whatever the text is. The
// reason for a refusal is sought with the same normalised text that SetValue was given.
KM_Entry KM_ParamDisplayABC::Enter(const std::string& text) {
    if (!CanEdit()) {
        return KM_Entry::NotEditable;
    }
    const std::string taken = AsShown(text);
    return SetValue(taken) ? KM_Entry::Taken : RefusalOf(taken);
}

// Converts the text to its raw value and back, which yields the form the display itself would
// show. If either step fails the text is passed on unchanged, so that RefusalOf can judge what was
// typed.
std::string KM_ParamDisplayABC::AsShown(const std::string& text) {
    std::uint32_t raw = 0;
    std::string shown;
    return ToRawValue(text, raw) && FromRawValue(raw, shown) ? shown : text;
}

// SetValue answers only true or false, so its steps are retraced here to find the one that failed:
// reaching the parameter, converting the text, keeping the limits. What passes all three was
// refused by the write itself.
KM_Entry KM_ParamDisplayABC::RefusalOf(const std::string& text) {
    KM_ValueParamABC* param = nullptr;
    std::uint32_t raw = 0;
    if (!GetParam(&param)) {
        return KM_Entry::NotWritten; // a data display takes any text
    }
    if (!ToRawValue(text, raw)) {
        return IsBeyondRawValues(text) ? KM_Entry::OutsideLimits : KM_Entry::NotAValue;
    }
    KM_ValueParam* limited = nullptr;
    // This overload accepts plain value parameters only; a macro parameter skips the limit test
    // and ends as NotWritten.
    if (GetParam(&limited) && !limited->CheckAgainstLimits(raw)) {
        return KM_Entry::OutsideLimits;
    }
    return KM_Entry::NotWritten;
}

// The base knows no conversion. A display that overrides neither this nor FromRawValue can show
// and take no value through the methods above.
bool KM_ParamDisplayABC::ToRawValue(const std::string& /*text*/, std::uint32_t& /*raw*/) {
    return false;
}

bool KM_ParamDisplayABC::FromRawValue(std::uint32_t /*raw*/, std::string& /*text*/) {
    return false;
}

bool KM_ParamDisplayABC::IsBeyondRawValues(const std::string& /*text*/) {
    return false;
}

void KM_ParamDisplayABC::SetInfoStrID(const std::uint32_t& textId) {
    std::uint32_t nameId = 0;
    // SetTextIds takes both ids together, so the present name id is fetched and handed back to
    // keep it.
    GetName(nameId);
    SetTextIds(nameId, textId);
}

bool KM_ParamDisplayABC::SafeCast(KM_ItemABC* item, KM_ParamDisplayABC*& out) {
    return CastInRange(item, out, ITEM_TYPE_DISPLAY_FIRST, ITEM_TYPE_DISPLAY_LAST);
}

namespace {

// A message's id in the text cache and the English wording used when the cache has none.
struct Explanation {
    std::uint32_t textId;
    const char* builtIn;
};

constexpr Explanation kSetBetween{2002, "User must set between"};
constexpr Explanation kUnknown{2003, "Unknown Conversion Problem!"};
constexpr Explanation kCannotChangeTo{2004, "Parameter cannot be changed (to"};
constexpr Explanation kWillBeSet{2005, "Will be set to"};
constexpr Explanation kSetTo{2006, "User must set to"};
constexpr Explanation kRuleSetBetween{2007, "User must set between"};
constexpr Explanation kCannotModify{2008, "Cannot be modified"};

std::string MessageText(const Explanation& explanation) {
    const std::string* text = KS_TextCaches::Message().Get(explanation.textId, explanation.builtIn);
    return text == nullptr ? explanation.builtIn : *text;
}

} // namespace

// Builds the message from the parameter's current conversion rule, or from its limits when there
// is no rule. The tests run from the strongest statement to the weakest: not modifiable, set to a
// fixed value, no range to choose from, a single allowed value, a range. A parameter passed in
// takes the place of the linked one, and false is returned only when neither is available.
bool KM_ParamDisplayABC::ExplainConversionProblem(std::string& text, KM_ValueParam* param) {
    if (param == nullptr && !GetParam(&param)) {
        return false;
    }
    // Numbers go through the display's own conversion, so the message uses the same form as the
    // field.
    const auto shown = [this](std::uint32_t raw) {
        std::string number;
        FromRawValue(raw, number);
        return number;
    };
    const auto between = [&](const Explanation& explanation, std::uint32_t low,
                             std::uint32_t high) {
        // With the built-in wording and a display that shows plain numbers, 10 and 50 give "User
        // must set between 10 - 50".
        return MessageText(explanation) + " " + shown(low) + " - " + shown(high);
    };
    const CONVERSION_RULE* rule = param->GetCurrentRule();
    if (rule == nullptr) {
        if (param->CheckValueAgainstLimits()) {
            text = MessageText(kUnknown);
        } else {
            std::uint32_t maximum = 0;
            std::uint32_t minimum = 0;
            // The maximum comes first in this call, while the message names the minimum first.
            param->GetLimitValues(maximum, minimum);
            text = between(kSetBetween, minimum, maximum);
        }
    } else if (param->IsFlagSet(KM_ItemFlag::CannotModify)) {
        // The built-in wording opens a bracket that is closed here: a rule value shown as 5 gives
        // "Parameter cannot be changed (to 5)".
        text = MessageText(kCannotChangeTo) + " " + shown(rule->value) + ")";
    } else if ((rule->flags & CONVERSION_RULE::SetsValue) != 0) {
        text = MessageText(kWillBeSet) + " " + shown(rule->value);
    } else if ((rule->flags & CONVERSION_RULE::ChecksRange) == 0) {
        // Reached when the rule neither sets a value nor checks a range, so there is no number to
        // name.
        text = MessageText(kCannotModify);
    } else if (rule->rangeLow == rule->rangeHigh) {
        text = MessageText(kSetTo) + " " + shown(rule->rangeLow);
    } else {
        text = between(kRuleSetBetween, rule->rangeLow, rule->rangeHigh);
    }
    return true;
}
