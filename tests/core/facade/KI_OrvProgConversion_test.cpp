// The facade's type and version conversions on programs built from the sample and program
// fixture databases: the offers, the conversions with and without force, and the list of
// values that need the technician.
#include "core/facade/FacadeTest.h"

#include "model/params/KM_ParamDisplayABC.h"
#include "model/params/KM_ValueParam.h"
#include "services/KD_Resource.h"
#include "services/files/KS_FileCipher.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace facade_test {
namespace {

using program_methods_test::kLinkedBelow;
using program_methods_test::Param;
using program_methods_test::SetValue;
using program_methods_test::Value;

// Program fixture: versions 1 and 2, types 1 and 2, only version 1 and type 1 named.
constexpr std::uint16_t kPartlyNamed = 0x0CA0;
const std::string kPartlyNamedName = "Program fixture named module";

const std::string kMasterName = "QV PKE Master";
const std::string kPowerName = "QV2 Power Module";
const std::string kSeatingName = "QV Seating Module";

// Each record as "MODULE: CURRENT -> T1 T2 ...".
std::vector<std::string> Offers(const std::vector<ConversionInfoStruct>& infos) {
    std::vector<std::string> lines;
    for (const ConversionInfoStruct& info : infos) {
        std::string line = info.moduleName + ": " + info.currentName + " ->";
        for (const ConversionStrings& target : info.targets) {
            line += " " + target.name;
        }
        lines.push_back(line);
    }
    return lines;
}

// The text library over the sample texts and the program fixture's, in English, for the scope.
// Its texts are dropped when the scope begins and ends, so that each init scans its own folder.
class FixtureTextsScope {
public:
    FixtureTextsScope() {
        DropTexts();
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(std::string(KVT_TEST_DATA_DIR) + "/MDB")) {
            if (entry.path().extension() == ".orkv") {
                fs::copy_file(entry.path(), m_folder.Path() / entry.path().filename());
            }
        }
        const std::string fixtures = std::string(KVT_TEST_FIXTURES_DIR) + "/programs/texts";
        for (const auto& entry : fs::directory_iterator(fixtures)) {
            std::ifstream plain(entry.path(), std::ios::binary);
            std::ofstream enciphered(m_folder.Path() / (entry.path().stem().string() + ".orkv"),
                                     std::ios::binary);
            EXPECT_TRUE(AESBlockEncryptFile(&plain, &enciphered)) << entry.path();
        }
        KD_Resource* resource = CSingleton<KD_Resource>::Instance();
        std::uint32_t english = 0;
        EXPECT_TRUE(resource->ResourceInit(m_folder.Path().string()) &&
                    resource->GetSupportedLanguagesIndex(&english, "English") &&
                    resource->SetLanguages(english, english));
    }
    ~FixtureTextsScope() { DropTexts(); }
    FixtureTextsScope(const FixtureTextsScope&) = delete;
    FixtureTextsScope& operator=(const FixtureTextsScope&) = delete;

private:
    // A handle of its own on the text library destroys the library's texts when it goes (the
    // library stays loaded); asking for the interface version makes an empty set again, which
    // the next init fills from its folder.
    static void DropTexts() {
        { KD_Resource handle; }
        std::uint32_t version = 0;
        EXPECT_TRUE(CSingleton<KD_Resource>::Instance()->GetInterfaceVersion(version));
    }

    TempFolder m_folder;
};

class ConversionTest : public FacadeTest {
protected:
    // The QV system with the power module at 12, type 2 (60 A), its current limit at 100 %: a
    // value the 40 A type only accepts once the user approves the 90 % it sets.
    KP_Program& InstallPowerAboveTheLowerRating() {
        KP_Program& program = Install(
            AnyType({{kQvMaster, Info(15, 1)}, {kPower, Info(12, 2)}, {kSeating, Info(3, 1)}}));
        SetValue(&Module(kPower), "CurrentLimit", 100);
        program.SetChanged(false);
        return program;
    }
    std::vector<ConversionInfoStruct> TypeOffers() {
        std::vector<ConversionInfoStruct> infos;
        EXPECT_TRUE(facade.GetTypeConversionInfo(infos));
        return infos;
    }
    std::vector<ConversionInfoStruct> VersionOffers() {
        std::vector<ConversionInfoStruct> infos;
        EXPECT_TRUE(facade.GetVersionConversionInfo(infos));
        return infos;
    }
    std::vector<ConversionFailureStruct> Failures(std::string& module, std::string& from,
                                                  std::string& to) {
        const std::vector<ConversionFailureStruct>* failures =
            facade.GetConversionFailureInfo(module, from, to);
        EXPECT_NE(failures, nullptr);
        return failures != nullptr ? *failures : std::vector<ConversionFailureStruct>{};
    }
};

TEST_F(ConversionTest, TypeOffersNameASharedTypeParameterOnceAndConvertingItTypesEverySharer) {
    Install(AnyType(QvSystem()));
    // The seating module takes its type from the master's parameter: it is not offered on its
    // own. Names without a text become debug names with the type number.
    EXPECT_EQ(Offers(TypeOffers()),
              (std::vector<std::string>{kMasterName + ": DBG Type 1 -> DBG Type 2 DBG Type 3",
                                        kPowerName + ": DBG Type 1 -> DBG Type 2 DBG Type 3"}));

    EXPECT_EQ(facade.DoTypeConversion(kMasterName, "DBG Type 1", "DBG Type 2", false),
              CONVERSION_DONE);
    EXPECT_EQ(Module(kQvMaster).GetType(), 2);
    EXPECT_EQ(Module(kQvMaster).ReadTypeParam(), 2);
    EXPECT_EQ(Module(kSeating).GetType(), 2);
    EXPECT_EQ(Module(kPower).GetType(), 1);
    EXPECT_TRUE(facade.IsChanged());
}

TEST_F(ConversionTest, OffersLeaveOutModulesWithNothingElseToBe) {
    // 0x0780 shares the master's type parameter and has one version; 0x0C40 has one version
    // and only type 0.
    Install(AnyType({{kQvMaster, Info(15, 1)}, {kLinkedBelow, Info(1, 1)}, {0x0C40, Info(1, 0)}}));
    EXPECT_EQ(Offers(TypeOffers()),
              (std::vector<std::string>{kMasterName + ": DBG Type 1 -> DBG Type 2 DBG Type 3"}));
    EXPECT_EQ(Offers(VersionOffers()),
              (std::vector<std::string>{kMasterName + ": DBG Ver 15 -> DBG Ver 13 DBG Ver 14"}));
}

TEST_F(ConversionTest, InfoCallsAppendToTheCallersVectorAndReplaceTheOffers) {
    Install(AnyType(QvSystem()));
    std::vector<ConversionInfoStruct> infos(1);
    EXPECT_TRUE(facade.GetVersionConversionInfo(infos));
    EXPECT_EQ(infos.size(), 4u);

    // The type offers are gone once versions were asked for, and the other way round.
    EXPECT_EQ(facade.DoTypeConversion(kPowerName, "DBG Type 1", "DBG Type 2", false),
              CONVERSION_NOT_OFFERED);
    TypeOffers();
    EXPECT_EQ(facade.DoVersionConversion(kPowerName, "DBG Ver 12", "DBG Ver 11", false),
              CONVERSION_NOT_OFFERED);
    EXPECT_EQ(Module(kPower).GetVersion(), 12);
}

TEST_F(ConversionTest, OffersThatDoNotMatchGiveOneAndChangeNothing) {
    struct Case {
        const char* what;
        std::string module;
        std::string to;
    };
    const std::vector<Case> cases = {
        {"unknown target", kPowerName, "DBG Type 9"},
        {"unknown module", "No Such Module", "DBG Type 2"},
        {"the module's current type", kPowerName, "DBG Type 1"},
    };
    for (const Case& c : cases) {
        const KP_Program& program = Install(AnyType(QvSystem()));
        TypeOffers();
        EXPECT_EQ(facade.DoTypeConversion(c.module, "DBG Type 1", c.to, true),
                  CONVERSION_NOT_OFFERED)
            << c.what;
        EXPECT_EQ(facade.GetCurrentProgram(), &program) << c.what;
    }
    // Without any info call there is nothing to convert to.
    KI_OrvProg fresh;
    EXPECT_EQ(fresh.DoVersionConversion(kPowerName, "DBG Ver 12", "DBG Ver 11", true),
              CONVERSION_NOT_OFFERED);
}

TEST_F(ConversionTest, VersionConversionChangesOnlyTheModulesVersionAndKeepsItsSettings) {
    Install(AnyType(QvSystem()));
    SetValue(&Module(kPower), "MotorGain1", 7);
    VersionOffers();
    EXPECT_EQ(facade.DoVersionConversion(kPowerName, "DBG Ver 12", "DBG Ver 11", false),
              CONVERSION_DONE);
    EXPECT_EQ(Module(kPower).GetVersion(), 11);
    EXPECT_EQ(Module(kQvMaster).GetVersion(), 15);
    EXPECT_EQ(Value(&Module(kPower), "MotorGain1"), 7u);
    EXPECT_EQ(Module(kPower).GetType(), 1);
}

TEST_F(ConversionTest, ValuesToApproveNeedForceAndTheFirstFailuresStayWithTheLastTexts) {
    const KP_Program& before = InstallPowerAboveTheLowerRating();
    TypeOffers();
    EXPECT_EQ(facade.DoTypeConversion(kPowerName, "DBG Type 2", "DBG Type 1", false),
              CONVERSION_VALUES_ISSUE);
    // The program is the one the user had, unchanged.
    EXPECT_EQ(facade.GetCurrentProgram(), &before);
    EXPECT_FALSE(facade.IsChanged());
    EXPECT_EQ(Module(kPower).GetType(), 2);
    EXPECT_EQ(Value(&Module(kPower), "CurrentLimit"), 100u);

    std::string module;
    std::string from;
    std::string to;
    const std::vector<ConversionFailureStruct> first = Failures(module, from, to);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].issue, ConversionFailureStruct::kToApprove);
    EXPECT_EQ(first[0].value, "100");
    EXPECT_FALSE(first[0].explanation.empty());
    EXPECT_EQ(std::vector<std::string>({module, from, to}),
              std::vector<std::string>({kPowerName, "DBG Type 2", "DBG Type 1"}));

    EXPECT_EQ(facade.DoTypeConversion(kPowerName, "other from", "DBG Type 1", true),
              CONVERSION_DONE);
    EXPECT_NE(facade.GetCurrentProgram(), &before);
    EXPECT_EQ(Module(kPower).GetType(), 1);
    EXPECT_EQ(Module(kPower).ReadTypeParam(), 1);
    EXPECT_EQ(Value(&Module(kPower), "CurrentLimit"), 90u);
    const std::vector<ConversionFailureStruct> kept = Failures(module, from, to);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].value, first[0].value);
    EXPECT_EQ(from, "other from");
    // No parameter keeps a conversion mark in the new program.
    KM_ValueParamABC* limit = Param(&Module(kPower), "CurrentLimit");
    ASSERT_NE(limit, nullptr);
    EXPECT_FALSE(limit->IsFlagSet(KM_ItemFlag::MustApprove));
}

// Force lets values to approve through, and nothing else: a converted program that lacks a
// module or was not filled completely is never installed.
TEST_F(ConversionTest, ForceOverridesOnlyValuesToApprove) {
    struct Case {
        const char* what;
        KI_ConversionFindings findings;
        bool force;
        CONVERSION_RESULT expected;
    };
    const std::vector<Case> cases = {
        {"clean", {true, true, false, false, false}, false, CONVERSION_DONE},
        {"to approve", {true, true, false, true, false}, false, CONVERSION_VALUES_ISSUE},
        {"to approve, forced", {true, true, false, true, false}, true, CONVERSION_DONE},
        {"to adjust, forced", {true, true, true, false, false}, true, CONVERSION_VALUES_ISSUE},
        {"cannot modify, forced", {true, true, false, false, true}, true, CONVERSION_VALUES_ISSUE},
        {"copy failed after a value to approve, forced",
         {true, false, false, true, false},
         true,
         CONVERSION_FAILED},
        {"build failed, forced", {false, false, false, true, false}, true, CONVERSION_FAILED},
        {"build failed", {false, false, false, false, false}, false, CONVERSION_FAILED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KI_OrvProgPeer::DecideConversion(c.findings, c.force), c.expected) << c.what;
    }
}

TEST_F(ConversionTest, OnlyTypesAndVersionsWithoutANameTextAreOfferedByNumber) {
    FixtureTextsScope texts;
    struct Case {
        std::uint16_t version;
        std::uint16_t type;
        std::string typeOffer;
        std::string versionOffer;
    };
    const std::vector<Case> cases = {
        {1, 1, ": Fixture standard kind -> DBG Type 2", ": Fixture first release -> DBG Ver 2"},
        {2, 2, ": DBG Type 2 -> Fixture standard kind", ": DBG Ver 2 -> Fixture first release"},
    };
    for (const Case& c : cases) {
        Install(AnyType({{kQvMaster, Info(15, 1)}, {kPartlyNamed, Info(c.version, c.type)}}));
        EXPECT_THAT(Offers(TypeOffers()), testing::Contains(kPartlyNamedName + c.typeOffer));
        EXPECT_THAT(Offers(VersionOffers()), testing::Contains(kPartlyNamedName + c.versionOffer));
    }
    // A named target is converted to by its name.
    EXPECT_EQ(
        facade.DoVersionConversion(kPartlyNamedName, "DBG Ver 2", "Fixture first release", false),
        CONVERSION_DONE);
    EXPECT_EQ(Module(kPartlyNamed).GetVersion(), 1);
    TypeOffers();
    EXPECT_EQ(
        facade.DoTypeConversion(kPartlyNamedName, "DBG Type 2", "Fixture standard kind", false),
        CONVERSION_DONE);
    EXPECT_EQ(Module(kPartlyNamed).GetType(), 1);
}

// 0x0780 takes its type from the master's parameter but knows types 1 and 2 only: converting the
// master to type 3 cannot build 0x0780, with or without force, and nothing changes.
TEST_F(ConversionTest, AConversionWhoseBuildLeavesAModuleUntypedFailsEvenWithForce) {
    KP_Program& before = Install(AnyType({{kQvMaster, Info(15, 1)}, {kLinkedBelow, Info(1, 1)}}));
    before.SetChanged(false);
    for (const bool force : {false, true}) {
        TypeOffers();
        EXPECT_EQ(facade.DoTypeConversion(kMasterName, "DBG Type 1", "DBG Type 3", force),
                  CONVERSION_FAILED)
            << force;
        EXPECT_EQ(facade.GetCurrentProgram(), &before) << force;
        EXPECT_FALSE(facade.IsChanged()) << force;
        EXPECT_EQ(Module(kQvMaster).GetType(), 1) << force;
        EXPECT_EQ(Module(kQvMaster).ReadTypeParam(), 1) << force;
        EXPECT_EQ(Module(kLinkedBelow).GetType(), 1) << force;
    }
}

// A parameter value (not shown by an option or value display) of the module, by debug name.
KM_ValueParam* UndisplayedParam(KM_Module& module) {
    std::vector<std::uint16_t> shown;
    for (KM_ParamDisplayABC* display : DisplaysOf(module)) {
        shown.push_back(display->GetParamID());
    }
    KM_MapIterator walk(module.GetItemMap());
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        KM_ItemABC* item = walk.GetCurrentItem();
        if (item->GetItemType() == ITEM_TYPE_VALUE_PARAM &&
            std::find(shown.begin(), shown.end(), item->GetID()) == shown.end()) {
            return static_cast<KM_ValueParam*>(item);
        }
    }
    return nullptr;
}

KM_ValueParam* Flagged(KM_Module& module, const std::string& name, ITEM_FLAGS flags) {
    auto* param = static_cast<KM_ValueParam*>(Param(&module, name));
    if (param != nullptr) {
        param->ModifyFlags(~ITEM_FLAGS{0}, flags);
    }
    return param;
}

TEST_F(ConversionTest, FailureRecordsTakeTheWorstIssueAndFallBackForNamesValuesAndDisplays) {
    const KP_ModuleInfoMap system = AnyType(QvSystem());
    Install(system);
    auto source = program_methods_test::MakeProgram(system);
    auto converted = program_methods_test::MakeProgram(system);
    KM_Module& sourcePower = *program_methods_test::ModuleOf(*source, kPower);
    KM_Module& convertedPower = *program_methods_test::ModuleOf(*converted, kPower);

    // Issue order: cannot modify before must adjust before to approve; the source decides.
    Flagged(sourcePower, "MotorGain1",
            KM_ItemFlag::CannotModify | KM_ItemFlag::MustAdjust | KM_ItemFlag::MustApprove);
    Flagged(sourcePower, "MotorGain2", KM_ItemFlag::MustAdjust | KM_ItemFlag::MustApprove);
    Flagged(sourcePower, "RampDown", KM_ItemFlag::MustApprove);
    Flagged(convertedPower, "RampDown", KM_ItemFlag::CannotModify);
    Flagged(convertedPower, "RampUp", KM_ItemFlag::MustAdjust);
    SetValue(&Module(kPower), "RampUp", 12);

    // No display and no name text anywhere.
    KM_ValueParam* bare = UndisplayedParam(sourcePower);
    ASSERT_NE(bare, nullptr);
    for (KM_Module* module : {&sourcePower, &convertedPower}) {
        auto* param = static_cast<KM_ValueParam*>(module->GetItem(bare->GetID()));
        param->SetTextIds(0, param->GetDescriptionId());
    }
    bare->ModifyFlags(~ITEM_FLAGS{0}, KM_ItemFlag::MustApprove);

    // A module the current program lacks has no value to show.
    KI_OrvProgPeer::SetProgram(
        facade, program_methods_test::MakeProgram(AnyType({{kQvMaster, Info(15, 1)}})));
    KI_OrvProgPeer::CreateConversionFailureInfo(facade, source.get(), converted.get());
    std::string module;
    std::string from;
    std::string to;
    std::map<std::string, ConversionFailureStruct> byName;
    for (const ConversionFailureStruct& failure : Failures(module, from, to)) {
        byName[failure.paramName] = failure;
    }
    ASSERT_EQ(byName.size(), 5u);
    EXPECT_EQ(byName["MotorGain1"].issue, ConversionFailureStruct::kCannotModify);
    EXPECT_EQ(byName["MotorGain2"].issue, ConversionFailureStruct::kMustAdjust);
    EXPECT_EQ(byName["RampDown"].issue, ConversionFailureStruct::kToApprove);
    EXPECT_EQ(byName["RampUp"].issue, ConversionFailureStruct::kMustAdjust);
    EXPECT_EQ(byName["RampUp"].value, "-");
    const ConversionFailureStruct& unnamed = byName["DATABASE ERROR!!"];
    EXPECT_EQ(unnamed.issue, ConversionFailureStruct::kToApprove);
    EXPECT_EQ(unnamed.value, "-");
    EXPECT_TRUE(unnamed.explanation.ends_with(" (raw)")) << unnamed.explanation;
    EXPECT_FALSE(byName["MotorGain1"].explanation.ends_with(" (raw)"));
}

TEST_F(ConversionTest, FailureValuesComeFromTheCurrentProgramFormattedByTheDisplay) {
    const KP_ModuleInfoMap system = AnyType(QvSystem());
    Install(system);
    SetValue(&Module(kPower), "RampUp", 12);
    auto source = program_methods_test::MakeProgram(system);
    auto converted = program_methods_test::MakeProgram(system);
    Flagged(*program_methods_test::ModuleOf(*source, kPower), "RampUp", KM_ItemFlag::MustApprove);
    KI_OrvProgPeer::CreateConversionFailureInfo(facade, source.get(), converted.get());

    KM_ParamDisplayABC* display = nullptr;
    for (KM_ParamDisplayABC* candidate : DisplaysOf(Module(kPower))) {
        if (candidate->GetParamID() == Param(&Module(kPower), "RampUp")->GetID() &&
            (candidate->GetItemType() == ITEM_TYPE_VALUE_DISPLAY ||
             candidate->GetItemType() == ITEM_TYPE_OPTION_DISPLAY)) {
            display = candidate;
        }
    }
    ASSERT_NE(display, nullptr);
    std::string expected;
    ASSERT_TRUE(display->FromRawValue(12, expected));
    std::string module;
    std::string from;
    std::string to;
    const std::vector<ConversionFailureStruct> failures = Failures(module, from, to);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].value, expected);
}

} // namespace
} // namespace facade_test
