// The base of the items through which the GUI shows and edits one parameter: the cell's text and
// change indicator, its visibility, colour and editability from the display's rule, the default,
// original, limit and unit texts, and the conversion of entered text back to a raw value.
#pragma once

#include "KVT_Export.h"
#include "model/items/KM_ItemABC.h"
#include "model/params/KM_ParamABC.h"

#include <cstdint>
#include <string>

class KM_DataParam;
class KM_ValueParam;

// The colour of a cell; the rule words BLACK, GREEN, RED and DISABLE have these values.
enum PARAM_COLOUR : std::int32_t {
    PARAM_COLOUR_BLACK = 1,
    PARAM_COLOUR_GREEN = 2,
    PARAM_COLOUR_RED = 3,
    PARAM_COLOUR_DISABLED = 4, // shown, not editable
};

// The two limit texts of a display, named so that no caller can take one for the other: upper is
// always the larger displayed value.
struct KVT_CORE_API KM_LimitTexts {
    std::string upper;
    std::string lower;
};

// What became of a text entered into a display: taken, or why it was refused.
enum class KM_Entry : std::int32_t {
    Taken,
    NotEditable,   // the display may not be edited (GUI mode, its rule's colour, no data)
    NotAValue,     // the text is no value of the display's format or options
    OutsideLimits, // the value lies outside the parameter's limits
    NotWritten,    // the parameter refused the value for another reason
};

class KVT_CORE_API KM_ParamDisplayABC : public KM_ItemABC {
public:
    KM_ParamDisplayABC() = default;
    KM_ParamDisplayABC(const KM_ParamDisplayABC&) = default;
    KM_ParamDisplayABC& operator=(const KM_ParamDisplayABC&) = default;
    ~KM_ParamDisplayABC() override = default;

    // The parameter is reached, has data and may be seen in the GUI mode, and the ShowIf rule
    // (when there is one) is valid and not 0.
    bool CanView() const override;
    // The parameter is reached, has data and may be edited, and the colour is not "disabled".
    bool CanEdit() const override;
    // The ShowIf rule's value when it is 1 to 4; black otherwise (no rule, invalid, 0, 5 up).
    virtual PARAM_COLOUR Colour() const;
    // The value's text and indicator; the first successful call is remembered for IsDirty.
    virtual bool GetValue(std::string& text, PARAM_CHANGE_INDICATOR& indicator);
    // GetValue without the indicator.
    virtual bool GetInfoValue(std::string& text);
    virtual bool GetDefault(std::string& text);
    virtual bool GetOriginal(std::string& text);
    // The base has no limits: false, the texts left alone.
    virtual bool GetLimits(KM_LimitTexts& limits);
    // The base has no units: false, the text left alone.
    virtual bool GetUnits(std::string& text);
    // Converts the entered text and writes it as the user's change; marks the display 0x400.
    virtual bool SetValue(const std::string& text);
    // SetValue of the text as the display shows the value it stands for, for a display that may
    // be edited, with the reason when it is refused. A value between two of the display's steps
    // is taken as the nearest step, so that the value kept is the one the cell shows: an entry
    // that shows as the current value changes nothing.
    KM_Entry Enter(const std::string& text);
    // Explains what a conversion's rule asks of the user for the parameter (the display's own
    // when null), with its values in the display's format.
    virtual bool ExplainConversionProblem(std::string& text, KM_ValueParam* param);
    // The displayed parameter as the kind asked for (one public link followed); null and false
    // when it is not of that kind. The out pointer may be null.
    virtual bool GetParam(KM_DataParam** param) const;
    virtual bool GetParam(KM_ValueParam** param) const;
    virtual bool GetParam(KM_ValueParamABC** param) const;
    virtual bool GetParam(KM_ParamABC** param) const;
    // The base converts nothing: false, the outputs left alone.
    virtual bool ToRawValue(const std::string& text, std::uint32_t& raw);
    virtual bool FromRawValue(std::uint32_t raw, std::string& text);
    // Whether the text is a number of the display's format that no raw value stands for, so lies
    // outside any limits; the base reads no numbers: false.
    virtual bool IsBeyondRawValues(const std::string& text);

    // Whether the text or the indicator changed since the last look; the current pair is then
    // remembered.
    bool IsDirty();
    std::uint16_t GetTextDisplayItemID() const { return m_textDisplayId; }
    void SetTextDisplayItemID(std::uint16_t id) { m_textDisplayId = id; }
    // Sets the description text id.
    void SetInfoStrID(const std::uint32_t& textId);
    // The item of the ID in the display's module, a public link followed once; null when absent.
    KM_ItemABC* GetLinkedParam(std::uint16_t id) const;

    std::uint16_t GetParamID() const { return m_paramId; }
    void SetParamID(std::uint16_t id) { m_paramId = id; }
    const std::string& GetShowIf() const { return m_showIf; }
    void SetShowIf(const std::string& rule) { m_showIf = rule; }

    // Accepts item types 8 to 13.
    static bool SafeCast(KM_ItemABC* item, KM_ParamDisplayABC*& out);

protected:
    // The reader of display rules: a value or macro parameter of the module (the context) by
    // debug name, "programHasModuleID" and four hexadecimal digits, any other name 0.
    static bool FindParamValue(const char* name, std::uint32_t& value, void* context);

    // The raw value and indicator of the parameter, as text; no snapshot.
    bool ReadValueText(std::string& text, PARAM_CHANGE_INDICATOR& indicator);
    // Remembers the pair when nothing is remembered yet.
    void TakeFirstSnapshot(const std::string& text, PARAM_CHANGE_INDICATOR indicator);
    // The ShowIf rule's value; false for an invalid rule. Only for a non-empty rule.
    bool EvaluateShowIf(std::uint32_t& result) const;
    // The visibility that the rule gives: an empty rule shows, an invalid one or 0 hides.
    bool ShowIfAllows() const;
    // flags = (flags AND 0xFFFF) OR 0x400.
    void MarkChangedByUser() const;
    // The text the display shows for the value the text stands for; the text itself when it
    // stands for none.
    virtual std::string AsShown(const std::string& text);
    // Why SetValue refused the text of a display that may be edited.
    KM_Entry RefusalOf(const std::string& text);

private:
    template <class Param> bool ReachParam(Param** param, bool (*cast)(KM_ItemABC*, Param*&)) const;

    std::uint16_t m_paramId = 0;
    std::string m_showIf;
    std::uint16_t m_textDisplayId = 0;
    std::string m_snapshotText;
    PARAM_CHANGE_INDICATOR m_snapshotIndicator = PARAM_UNCHANGED;
    std::uint8_t m_snapshotTaken = 0;
};
