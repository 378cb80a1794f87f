/*
 * Checks how a program owns and searches its list of modules, how it reads and writes the name,
 * flags and public strings through the master module, and what a network link carries. Most tests
 * hand raw modules to a KP_Program, act through its methods and then look at the modules' own
 * parameters by item ID. A successful AddModule makes the program the owner, so the raw pointers
 * kept by a test are only for looking. Failed look-ups leave frames in KP_Errors that outlive the
 * call; reading them empties the store, so tests that count frames read it once beforehand.
 */
#include "program/KP_Program.h"

#include "core/model/builder/BuilderDatabase.h"
#include "core/model/params/ParamModule.h"
#include "core/model/params/TestValueParam.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/items/KM_PublicItems.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_ValueParam.h"
#include "model/segments/KM_Segment.h"
#include "program/KM_ChangedParam.h"
#include "program/KP_NetLink.h"
#include "services/KP_Errors.h"
#include "services/KS_Security.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The result is owned by the caller until an AddModule succeeds. Tests that expect a refusal
// therefore hold it in a unique_ptr, while the others pass the raw pointer straight on.
KM_Module* NewModule(std::uint16_t id) {
    auto* module = new KM_Module;
    module->SetModuleID(id);
    return module;
}

// Item IDs of the hand-built master.
constexpr std::uint16_t kSegment = 1;
constexpr std::uint16_t kName = 10;
constexpr std::uint16_t kFlags = 11;
constexpr std::uint16_t kProgramId = 12;
constexpr std::uint32_t kProgramIdSize = 4;

// The raw pointer is taken before the move because the unique_ptr is empty afterwards; the module
// owns the item and the caller only borrows it. EXPECT is used here, as in the other helpers that
// return a value, because ASSERT needs a void function.
template <class Item> Item* Add(KM_Module& module, std::uint16_t id, std::unique_ptr<Item> item) {
    Item* added = item.get();
    added->InitItem(&module, id);
    EXPECT_TRUE(module.AddItem(std::move(item)));
    return added;
}

// The public name is an item of its own, with its own ID, that points at the parameter's ID.
// Removing this item hides the parameter from look-ups by name but leaves the parameter itself in
// the module.
void Publish(KM_Module& module, std::uint16_t id, const std::string& name, std::uint16_t target) {
    Add(module, id, std::make_unique<KM_PublicTarget>(name, target));
}

// A master as the program sees one: the master property, a segment of zeros holding the name
// (nameSize bytes), the 16-bit flags word after it and a 4-byte programme ID, each published
// under its public name. The name and the flags may be edited only in another GUI mode than
// the tests run in, so only a write with the access test off reaches them; the programme ID
// may be edited in the current mode.
KM_Module* NewMaster(std::uint16_t id, std::uint32_t nameSize = 8, bool isMaster = true) {
    KM_Module* module = NewModule(id);
    // The property is the sole difference between a master and a plain module made here. A plain
    // one still has a name and flags, so a test can tell whether the program looks for the
    // property or just for the parameters.
    if (isMaster) {
        const std::uint16_t word = 1;
        EXPECT_TRUE(module->SetModuleProperty(KP_Program::kMasterProperty, &word, 1));
    }
    // With the default name size of 8 the name takes bytes 0 to 7, the flags bytes 8 and 9, and
    // the programme ID bytes 10 to 13, which makes 14 in all.
    const std::uint32_t size = nameSize + 2 + kProgramIdSize;
    KM_Segment* segment = Add(*module, kSegment, std::make_unique<KM_Segment>(0, size, false));
    EXPECT_TRUE(segment->SetDataActualSize(size));
    // Zeros give each fresh master a known start: an empty name, a flags word of 0 that is neither
    // standard nor template, and a programme ID of four zero bytes.
    const Bytes zeros(size, 0);
    EXPECT_TRUE(segment->SetData(zeros.data(), size));
    const std::uint16_t mode = CurrentModeBit();

    auto name = std::make_unique<KM_DataParam>();
    name->SetDebugName("ProgramName");
    name->SetLocation(kSegment, 0, nameSize);
    // The first mask is the one that decides editing: it names the other mode here and the current
    // mode for the programme ID, while the second mask is the same for all three parameters.
    name->SetAccessMasks(kOtherModeBit, mode);
    Add(*module, kName, std::move(name));

    auto flags = std::make_unique<KM_ValueParam>();
    flags->SetDebugName("ProgramFlags");
    flags->SetSegmentID(kSegment);
    flags->SetLocation(KM_BitLocation{nameSize, 0, 16});
    // The maximum spans the whole 16-bit word, so both flag values the program writes, 0xA5A5 and
    // 0x55AA, lie within it.
    flags->AddLimit(std::make_unique<KM_FixedLimit>(KM_LimitABC::Maximum, 0xFFFF));
    flags->SetAccessMasks(kOtherModeBit, mode);
    Add(*module, kFlags, std::move(flags));

    auto programId = std::make_unique<KM_DataParam>();
    programId->SetDebugName("ProgramID");
    programId->SetLocation(kSegment, nameSize + 2, kProgramIdSize);
    programId->SetAccessMasks(mode, mode);
    Add(*module, kProgramId, std::move(programId));

    // IDs 20 to 22 belong to the published names, apart from the parameters' own 10 to 12. The
    // flags test removes item 21 to unpublish the flags, so the two must stay in step.
    Publish(*module, 20, KP_Program::kNameParam, kName);
    Publish(*module, 21, KP_Program::kFlagsParam, kFlags);
    Publish(*module, 22, "PublicProgramID", kProgramId);
    return module;
}

// The cast is unchecked and the pointer is dereferenced at once, so this fits only modules built
// by NewMaster, where item kName exists and is a data parameter.
KM_DataParam& NameParam(KM_Module& master) {
    return *static_cast<KM_DataParam*>(master.GetItem(kName));
}

// Writes the bytes into the name field as the controller would have left them.
void FillName(KM_Module& master, const Bytes& bytes) {
    // A failed ASSERT leaves only this helper, not the test that called it. The bytes may be fewer
    // than the field holds; in a fresh master the rest stays zero.
    ASSERT_TRUE(NameParam(master).SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                                          KM_ChangeMark::Internal));
}

// Reads the stored word from the parameter itself, not through the program, so a test can see what
// a setter really wrote, even when the flags are no longer published.
std::uint32_t FlagsWord(KM_Module& master) {
    std::uint32_t value = 0;
    EXPECT_TRUE(static_cast<KM_ValueParam*>(master.GetItem(kFlags))->GetValue(value));
    return value;
}

// The starting text separates two outcomes: GetName leaves it alone when there is no master or no
// name parameter, but replaces it with an empty string when the parameter exists and yields no
// name.
std::string NameOf(const KP_Program& program, const std::string& before = "caller's") {
    std::string name = before;
    program.GetName(name);
    return name;
}

TEST(KP_Program, KeepsModulesInOrderAndRefusesASecondOfTheSameId) {
    KP_Program program;
    EXPECT_EQ(program.NumModules(), 0);
    EXPECT_FALSE(program.IsChanged());
    KM_Module* first = NewModule(0x0100);
    KM_Module* second = NewModule(0x0A00);
    ASSERT_TRUE(program.AddModule(first));
    ASSERT_TRUE(program.AddModule(second));
    EXPECT_FALSE(program.AddModule(nullptr));
    // A refused module stays with the caller, so the unique_ptr frees it; its program pointer must
    // still be null, as it never joined the list.
    std::unique_ptr<KM_Module> refused(NewModule(0x0100));
    EXPECT_FALSE(program.AddModule(refused.get()));
    EXPECT_EQ(refused->GetProgram(), nullptr);
    ASSERT_EQ(program.NumModules(), 2);
    EXPECT_EQ(first->GetProgram(), &program);

    KM_Module* found = nullptr;
    ASSERT_TRUE(program.GetModulePtr(1, found));
    EXPECT_EQ(found, second);
    ASSERT_TRUE(program.GetModulePtrByModID(0x0100, &found));
    EXPECT_EQ(found, first);
    // A null out pointer is allowed and turns the look-up into a plain test of whether the ID is
    // present.
    EXPECT_TRUE(program.GetModulePtrByModID(0x0A00, nullptr));
    KP_Errors::GetAdditionalErrorInfo(); // the successful look-ups leave nothing behind
}

TEST(KP_Program, FailedLookUpsLeaveTheOutPointerAndTheirContext) {
    KP_Program program;
    ASSERT_TRUE(program.AddModule(NewModule(0x0800)));
    KP_Errors::GetAdditionalErrorInfo();
    // An address that cannot be one of the program's modules. It is only compared, never
    // dereferenced, and shows that a failed look-up does not overwrite the pointer, not even with
    // null.
    KM_Module* sentinel = reinterpret_cast<KM_Module*>(&program);
    KM_Module* out = sentinel;
    // With one module the valid index is 0, so -1 and 1 lie just outside the range on either side.
    EXPECT_FALSE(program.GetModulePtr(-1, out));
    EXPECT_FALSE(program.GetModulePtr(1, out));
    EXPECT_FALSE(program.GetModulePtrByModID(0x0801, &out));
    EXPECT_EQ(out, sentinel);
    const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
    // One frame for each failed call, in the order of the calls.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (std::vector<std::string>{"KP_Program::GetModulePtr", "index: -1"}));
    EXPECT_EQ(frames[1], (std::vector<std::string>{"KP_Program::GetModulePtr", "index: 1"}));
    EXPECT_EQ(frames[2], (std::vector<std::string>{"KP_Program::GetModulePtrByModID",
                                                   "Module: 0x0801", " (Not an error)"}));
}

TEST(KP_Program, ChangedParamsMarkEveryModuleAndAnswerNoValue) {
    KP_Program program;
    KM_Module* module = NewModule(0x0100);
    ASSERT_TRUE(program.AddModule(module));
    program.AddChangedParams();
    // The module held no items, so the marker gets the first automatic ID, 0x8000.
    KM_ItemABC* item = module->GetItem(0x8000);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemType(), ITEM_TYPE_CHANGED_PARAM);
    EXPECT_EQ(item->DebugName(), "KM_ChangedParam");
    EXPECT_EQ(item->GetParent(), module);
    KM_ValueParamABC* param = nullptr;
    ASSERT_TRUE(KM_ValueParamABC::SafeCast(item, param));
    EXPECT_TRUE(param->IsChanged());
    // Two different start values, so the checks after the calls show that refused reads wrote to
    // neither variable.
    std::uint32_t value = 7;
    std::uint32_t other = 9;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    EXPECT_FALSE(param->GetValue(value));
    EXPECT_FALSE(param->GetValueAndIndicator(value, indicator));
    EXPECT_FALSE(param->SetValue(1, 0));
    EXPECT_FALSE(param->SetValueAs(1, 53, 0));
    EXPECT_FALSE(param->GetOriginalValue(value));
    EXPECT_FALSE(param->GetDefaultValue(value));
    EXPECT_FALSE(param->GetLimitValues(value, other));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(other, 9u);

    // The walks over value (4) and data (6) parameters never meet it.
    KM_ItemValidator values(std::make_unique<KM_IsAValidator>(ITEM_TYPE_VALUE_PARAM));
    KM_MapIterator walk(module->GetItemMap());
    walk.SetValidator(&values);
    // The marker casts to a value parameter, as shown above, yet its item type is not accepted as
    // one here. Code that walks the value parameters thus need not handle an item that refuses
    // every read.
    EXPECT_FALSE(walk.First());
}

TEST(KP_Program, AParameterMarksItsProgramChanged) {
    KP_Program program;
    KM_Module* module = NewModule(0x0100);
    ASSERT_TRUE(program.AddModule(module));
    TestValueParam loose;
    loose.MarkProgramChanged(); // no module: nothing to mark
    auto owned = std::make_unique<TestValueParam>();
    TestValueParam* param = owned.get();
    ASSERT_TRUE(module->AddItemWithNewID(std::move(owned)));
    // Adding the item does not mark the program as changed, so the mark seen below must come from
    // the parameter's own call, which reaches the program through its module.
    EXPECT_FALSE(program.IsChanged());
    param->MarkProgramChanged();
    EXPECT_TRUE(program.IsChanged());
}

TEST(KP_Program, AnEmptyProgramHasNoMasterNameFlagsOrPublicStrings) {
    KP_Program program;
    EXPECT_FALSE(program.HasValidLinkage());
    EXPECT_EQ(program.GetMaster(), nullptr);
    EXPECT_EQ(NameOf(program), "caller's");
    EXPECT_FALSE(program.IsStandard());
    EXPECT_FALSE(program.IsTemplate());
    EXPECT_EQ(program.GetPublicString("PublicProgramID"), nullptr);
    EXPECT_FALSE(program.SetPublicString("X", "PublicProgramID"));
    // These calls return nothing, so their lack of effect shows only in the checks that follow: no
    // module appears and the program is not marked as changed.
    program.SetName("Nothing");
    program.SetStandard(true);
    program.SetTemplate(true);
    program.RemoveModuleAt(0);
    program.ClearParamFlags(0xB0, true);
    program.AddChangedParams();
    std::uint16_t id = 7;
    EXPECT_FALSE(program.GetModuleID(0, id));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(program.NumModules(), 0);
    EXPECT_FALSE(program.IsChanged());
    KP_Errors::GetAdditionalErrorInfo();

    // The linkage state is a flag set from outside; a program without modules accepts it too.
    program.SetValidLinkage(true);
    EXPECT_TRUE(program.HasValidLinkage());
}

TEST(KP_Program, TheMasterIsTheFirstModuleCarryingTheMasterProperty) {
    struct Case {
        const char* name;
        std::vector<bool> masters; // per module, in list order
        int expected;              // index of the master, -1 for none
    };
    const Case cases[] = {
        {"one master", {true}, 0},
        {"two masters: the first wins", {true, true}, 0},
        {"a plain module before the master", {false, true, true}, 1},
        {"no master", {false, false}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KP_Program program;
        std::vector<KM_Module*> modules;
        for (std::size_t index = 0; index < c.masters.size(); ++index) {
            // The IDs run 0x0100, 0x0200, 0x0300, because a program refuses a second module with
            // the same ID.
            modules.push_back(
                NewMaster(static_cast<std::uint16_t>(0x0100 * (index + 1)), 8, c.masters[index]));
            ASSERT_TRUE(program.AddModule(modules.back()));
        }
        for (std::size_t index = 0; index < modules.size(); ++index) {
            // Each module is named after its index, M0, M1 and so on, so the name read through the
            // program tells which module was taken as the master.
            FillName(*modules[index], {'M', static_cast<std::uint8_t>('0' + index)});
        }
        KP_Errors::GetAdditionalErrorInfo();
        KM_Module* master = program.GetMaster();
        EXPECT_EQ(master, c.expected < 0 ? nullptr : modules[static_cast<std::size_t>(c.expected)]);
        const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
        if (c.expected < 0) {
            // The master's frame, then the property look-up of each module; the walk asks for
            // no index past the list.
            ASSERT_EQ(frames.size(), 1 + c.masters.size());
            EXPECT_EQ(frames[0], (std::vector<std::string>{"KP_Program::GetMaster"}));
            EXPECT_EQ(frames[1][0], "KM_Module::GetModuleProperty");
            EXPECT_EQ(NameOf(program), "caller's");
        } else {
            // In the third case the plain module in front lacks the property, yet finding the
            // master after it leaves no frame from that failed look-up.
            EXPECT_TRUE(frames.empty());
            EXPECT_EQ(NameOf(program), std::string("M").append(std::to_string(c.expected)));
        }
    }
}

TEST(KP_Program, NamesAreTheBytesUpToTheFirstZeroOfAtMost512) {
    struct Case {
        const char* name;
        std::uint32_t fieldSize;
        Bytes bytes;
        std::string expected;
    };
    const std::string full512(512, 'n');
    // The size of the field decides, not the length of the text: three letters in a field of 513
    // bytes read as empty because the whole field is fetched at once. At 512 bytes the field still
    // fits, even with no zero byte to end it.
    const Case cases[] = {
        {"ends at its zero", 8, {'C', 'h', 'a', 'i', 'r', 0, 'x', 'y'}, "Chair"},
        {"no zero byte: all the bytes", 6, {'A', 'B', 'C', 'D', 'E', 'F'}, "ABCDEF"},
        {"empty", 6, {}, ""},
        {"512 bytes fill the buffer", 512, Bytes(full512.begin(), full512.end()), full512},
        {"513 bytes do not fit: empty", 513, {'T', 'o', 'o'}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KP_Program program;
        KM_Module* master = NewMaster(0x0800, c.fieldSize);
        ASSERT_TRUE(program.AddModule(master));
        FillName(*master, c.bytes);
        EXPECT_EQ(NameOf(program), c.expected);
    }

    KP_Program program;
    KM_Module* master = NewMaster(0x0800, 6);
    ASSERT_TRUE(program.AddModule(master));
    // Takes the bytes away but keeps the name parameter, so the read fails at the data and the
    // result is an empty name, not the caller's text.
    static_cast<KM_Segment*>(master->GetItem(kSegment))->SetData(nullptr, 0);
    EXPECT_EQ(NameOf(program), "") << "bytes not read yet";

    KP_Program unnamed;
    // This master has the property but no items, so the name parameter is not found and the
    // caller's string stays as it was.
    KM_Module* bare = NewModule(0x0800);
    const std::uint16_t word = 1;
    ASSERT_TRUE(bare->SetModuleProperty(KP_Program::kMasterProperty, &word, 1));
    ASSERT_TRUE(unnamed.AddModule(bare));
    EXPECT_EQ(NameOf(unnamed), "caller's") << "a master without a name parameter";
}

TEST(KP_Program, ARenameReadsBackAsWrittenWhateverTheGuiMode) {
    struct Case {
        const char* name;
        std::string before;
        std::string renamed;
        std::string expected;
    };
    // The field has 8 bytes. Eight letters fill it without a closing zero, and nine are refused
    // whole, not cut to fit. After ABCDEF becomes AB, no old letter may follow, or the name would
    // read back as ABCDEF.
    const Case cases[] = {
        {"shorter", "ABCDEF", "XY", "XY"},
        {"to a prefix of the old name", "ABCDEF", "AB", "AB"},
        {"longer", "AB", "ABCDEFGH", "ABCDEFGH"},
        {"to nothing", "ABCDEF", "", ""},
        {"too long for the field: unchanged", "ABCDEF", "ABCDEFGHI", "ABCDEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KP_Program program;
        KM_Module* master = NewMaster(0x0800, 8);
        ASSERT_TRUE(program.AddModule(master));
        program.SetName(c.before);
        ASSERT_EQ(NameOf(program), c.before);
        // Clears the mark left by the first SetName, so the check below sees the second one alone.
        program.SetChanged(false);
        program.SetName(c.renamed);
        EXPECT_EQ(NameOf(program), c.expected);
        // A rename that is refused must not mark the program as changed; in this table only the
        // last case keeps the old name.
        EXPECT_EQ(program.IsChanged(), c.expected != c.before);
    }
    KP_Program program;
    KM_Module* master = NewMaster(0x0800, 3);
    ASSERT_TRUE(program.AddModule(master));
    // The explicit length keeps the zero inside the string, so three bytes go into a field of
    // three. Reading stops at that zero and gives two letters.
    program.SetName(std::string("Ch\0", 3));
    EXPECT_EQ(NameOf(program), "Ch") << "a name with its own zero byte";
}

TEST(KP_Program, OneWordHoldsBothFlagsAndTheLastCallDecides) {
    struct Call {
        bool standard; // SetStandard, else SetTemplate
        bool on;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::uint32_t word;
    };
    // Each setter writes the whole word, so switching one flag off is the same as switching the
    // other on. After the first call there is no way back through these setters to a word that is
    // neither.
    const Case cases[] = {
        {"standard", {{true, true}}, 0xA5A5},
        {"not standard is a template", {{true, false}}, 0x55AA},
        {"template", {{false, true}}, 0x55AA},
        {"not a template is standard", {{false, false}}, 0xA5A5},
        {"standard, then template", {{true, true}, {false, true}}, 0x55AA},
        {"template, then not a template", {{false, true}, {false, false}}, 0xA5A5},
        {"template, then standard", {{false, true}, {true, true}}, 0xA5A5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KP_Program program;
        KM_Module* master = NewMaster(0x0800);
        ASSERT_TRUE(program.AddModule(master));
        EXPECT_FALSE(program.IsStandard());
        EXPECT_FALSE(program.IsTemplate());
        for (const Call& call : c.calls) {
            if (call.standard) {
                program.SetStandard(call.on);
            } else {
                program.SetTemplate(call.on);
            }
        }
        EXPECT_EQ(FlagsWord(*master), c.word) << "written with the access test off";
        EXPECT_EQ(program.IsStandard(), c.word == KP_Program::kStandardFlags);
        EXPECT_EQ(program.IsTemplate(), c.word == KP_Program::kTemplateFlags);
        EXPECT_TRUE(program.IsChanged());
    }

    KP_Program program;
    KM_Module* master = NewMaster(0x0800);
    ASSERT_TRUE(program.AddModule(master));
    {
        // A direct write to the flags is barred in the current mode, so the access test is off
        // until the closing brace; the checks after it run with the test on again.
        KS_Security::DisableScope anyMode;
        ASSERT_TRUE(static_cast<KM_ValueParam*>(master->GetItem(kFlags))->SetValue(0xA5A4, 0));
    }
    // 0xA5A4 differs from the standard word 0xA5A5 in the lowest bit alone, which shows that the
    // full word is compared.
    EXPECT_FALSE(program.IsStandard()) << "any other word is neither";
    EXPECT_FALSE(program.IsTemplate());

    KP_Program flagless;
    KM_Module* plain = NewMaster(0x0800);
    // The pointer must be fetched before the item leaves the map. Removing it does not free it, so
    // the unique_ptr takes over that duty.
    const std::unique_ptr<KM_ItemABC> unpublished(plain->GetItem(21));
    ASSERT_TRUE(plain->GetItemMap().RemoveItem(21));
    ASSERT_TRUE(flagless.AddModule(plain));
    flagless.SetStandard(true);
    EXPECT_FALSE(flagless.IsStandard());
    EXPECT_EQ(FlagsWord(*plain), 0u) << "unpublished: nothing written";
}

TEST(KP_Program, PublicStringsAreAllTheParameterBytes) {
    KP_Program program;
    KM_Module* master = NewMaster(0x0800);
    ASSERT_TRUE(program.AddModule(master));
    std::unique_ptr<std::string> text = program.GetPublicString("PublicProgramID");
    ASSERT_NE(text, nullptr);
    // Unlike GetName, this does not stop at the first zero: an untouched ID comes back as four
    // zero bytes, not as an empty string.
    EXPECT_EQ(*text, std::string(4, '\0'));
    EXPECT_EQ(program.GetPublicString("PublicNoSuchString"), nullptr);
    EXPECT_EQ(program.GetPublicString(KP_Program::kFlagsParam), nullptr) << "not a data parameter";

    EXPECT_TRUE(program.SetPublicString("ABCD", "PublicProgramID"));
    EXPECT_EQ(*program.GetPublicString("PublicProgramID"), "ABCD");
    EXPECT_TRUE(program.IsChanged());
    EXPECT_TRUE(program.SetPublicString("AB", "PublicProgramID"));
    // The two-letter text is padded with zeros to the field's four bytes, so C and D from the
    // earlier write are gone.
    EXPECT_EQ(*program.GetPublicString("PublicProgramID"), std::string("AB\0\0", 4))
        << "the shorter text leaves no old tail";
    EXPECT_FALSE(program.SetPublicString("ABCDE", "PublicProgramID")) << "longer than the field";
    EXPECT_FALSE(program.SetPublicString("X", "PublicNoSuchString"));
    // SetName turns the access test off for its write, but this call does not. The same parameter
    // can therefore be renamed through one and not through the other.
    EXPECT_FALSE(program.SetPublicString("X", KP_Program::kNameParam))
        << "an ordinary write: the name may not be edited in this GUI mode";
    EXPECT_EQ(NameOf(program), "");

    // More than 4096 bytes cannot be read: the string is empty, not missing.
    const auto nameOfFilledField = [](std::uint32_t fieldSize) {
        // The program and its master end with the lambda; the returned string is a separate copy,
        // so it can be checked afterwards.
        KP_Program sized;
        KM_Module* sizedMaster = NewMaster(0x0800, fieldSize);
        EXPECT_TRUE(sized.AddModule(sizedMaster));
        FillName(*sizedMaster, {'A'});
        return sized.GetPublicString(KP_Program::kNameParam);
    };
    // One byte over the limit gives an empty string and not a null pointer, as null stands for a
    // name that is not published or not a data parameter. At exactly 4096 bytes the whole field is
    // returned.
    text = nameOfFilledField(4097);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "");
    text = nameOfFilledField(4096);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->size(), 4096u);
    EXPECT_EQ(text->front(), 'A');
}

TEST(KP_Program, RemovingHandsTheModuleBackAndOutsideTheListChangesNothing) {
    // The list holds two modules, so 2 is the first index past its end, 3 lies beyond that and -1
    // lies before the start.
    for (const int outside : {-1, 2, 3}) {
        SCOPED_TRACE(outside);
        KP_Program program;
        ASSERT_TRUE(program.AddModule(NewModule(0x0100)));
        ASSERT_TRUE(program.AddModule(NewModule(0x0A00)));
        program.RemoveModuleAt(outside);
        ASSERT_EQ(program.NumModules(), 2);
        std::uint16_t id = 0;
        EXPECT_TRUE(program.GetModuleID(0, id));
        EXPECT_EQ(id, 0x0100);
        EXPECT_TRUE(program.GetModuleID(1, id));
        EXPECT_EQ(id, 0x0A00);
    }
    KP_Program program;
    KM_Module* first = NewModule(0x0100);
    ASSERT_TRUE(program.AddModule(first));
    ASSERT_TRUE(program.AddModule(NewModule(0x0A00)));
    ASSERT_TRUE(program.AddModule(NewModule(0xA000)));
    program.RemoveModuleAt(0);
    std::unique_ptr<KM_Module> taken(first); // the caller's now; the program must not free it
    ASSERT_EQ(program.NumModules(), 2);
    std::uint16_t id = 0;
    // The later modules move down by one: 0x0A00 goes from index 1 to 0 and 0xA000 from 2 to 1.
    // Code that removes while walking by index must allow for this.
    EXPECT_TRUE(program.GetModuleID(0, id));
    EXPECT_EQ(id, 0x0A00);
    EXPECT_TRUE(program.GetModuleID(1, id));
    EXPECT_EQ(id, 0xA000);
    EXPECT_FALSE(program.GetModulePtrByModID(0x0100, nullptr));
    EXPECT_TRUE(program.AddModule(NewModule(0x0100))) << "its ID is free again";
    KP_Errors::GetAdditionalErrorInfo();
}

TEST(KP_Program, FramesNameTheirOperationAndDetails) {
    KP_Program program;
    KP_Errors::GetAdditionalErrorInfo();
    ASSERT_TRUE(program.AddModule(NewModule(0x0100)));
    std::unique_ptr<KM_Module> refused(NewModule(0x0100));
    ASSERT_FALSE(program.AddModule(refused.get())) << "found: no frame left";
    std::uint16_t id = 0;
    EXPECT_FALSE(program.GetModuleID(1, id));
    EXPECT_EQ(program.GetMaster(), nullptr);
    const KP_ErrorFrames frames = KP_Errors::GetAdditionalErrorInfo();
    // The four are one from the first AddModule, one from GetModuleID and two from GetMaster,
    // whose own frame comes before that of the property look-up inside it. The refused AddModule
    // adds none, since its search for the ID succeeded.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], (std::vector<std::string>{"KP_Program::GetModulePtrByModID",
                                                   "Module: 0x0100", " (Not an error)"}))
        << "adding searches for the ID first; finding none is not an error";
    EXPECT_EQ(frames[1], (std::vector<std::string>{"KP_Program::GetModuleID"}));
    EXPECT_EQ(frames[2], (std::vector<std::string>{"KP_Program::GetMaster"}));
    EXPECT_EQ(frames[3],
              (std::vector<std::string>{"KM_Module::GetModuleProperty", "Module: 0x0100"}));
}

TEST(KP_Program, ChangedParamsGoIntoEveryModuleAndFlagsAreClearedInEvery) {
    KP_Program program;
    KM_Module* first = NewMaster(0x0800);
    // Not a master, so the checks on it show that markers and flag clearing reach beyond the
    // master.
    KM_Module* second = NewMaster(0x0100, 8, false);
    ASSERT_TRUE(program.AddModule(first));
    ASSERT_TRUE(program.AddModule(second));
    program.AddChangedParams();
    for (KM_Module* module : {first, second}) {
        KM_ItemValidator markers(std::make_unique<KM_IsAValidator>(ITEM_TYPE_CHANGED_PARAM));
        KM_MapIterator walk(module->GetItemMap());
        walk.SetValidator(&markers);
        ASSERT_TRUE(walk.First());
        KM_ItemABC* marker = walk.GetCurrentItem();
        EXPECT_GE(marker->GetID(), 0x8000) << "an automatic ID";
        // The walk must end after one step; a second match would mean that the module received two
        // markers.
        walk.Next();
        EXPECT_TRUE(walk.IsDone()) << "one marker per module";
        KM_ValueParamABC* param = nullptr;
        ASSERT_TRUE(KM_ValueParamABC::SafeCast(marker, param));
        EXPECT_TRUE(param->IsChanged());
        // Sets bits both inside and outside the mask cleared below: 0x4B1 without 0xB0 leaves
        // 0x401, so the test also catches a call that clears too much.
        module->GetItem(kName)->ModifyFlags(0, 0x4B1);
        module->GetItem(kFlags)->ModifyFlags(0, 0x4B1);
    }
    program.ClearParamFlags(0xB0, false);
    for (KM_Module* module : {first, second}) {
        EXPECT_EQ(module->GetItem(kName)->GetFlags(), 0x401u);
        EXPECT_EQ(module->GetItem(kFlags)->GetFlags(), 0x401u);
    }
}

TEST(KP_Program, DestroyingTheProgramGivesEveryDefinitionBack) {
    using builder_test::BuiltModule;
    using builder_test::DefinitionIsLoaded;
    // The two arrays run in parallel: each ID is built with the version at the same index.
    const std::uint16_t ids[] = {0x0800, 0x0A00};
    const std::uint16_t versions[] = {15, 3};
    {
        KP_Program program;
        for (std::size_t index = 0; index < 2; ++index) {
            const std::uint16_t id = ids[index];
            BuiltModule module;
            ASSERT_TRUE(module.BuildUntyped(id, versions[index])) << std::hex << id;
            // From here the program owns the module, so the builder's slot has to be emptied
            // before the builder goes out of scope at the end of this turn; otherwise both would
            // lay claim to it.
            ASSERT_TRUE(program.AddModule(module.Get()));
            *module.Slot() = nullptr; // the program's now
        }
        // The builders are gone by now, so it is the modules held by the program that keep the
        // definitions loaded.
        for (const std::uint16_t id : ids) {
            EXPECT_TRUE(DefinitionIsLoaded(id)) << "lent to the module";
        }

        // The sample master: its name, flags and programme ID through the program.
        program.SetName("Chair A");
        EXPECT_EQ(NameOf(program), "Chair A");
        program.SetName("Ch");
        EXPECT_EQ(NameOf(program), "Ch");
        program.SetTemplate(true);
        EXPECT_TRUE(program.IsTemplate());
        EXPECT_FALSE(program.IsStandard());
        EXPECT_NE(program.GetPublicString("PublicProgramID"), nullptr);
    }
    // The closing brace above destroyed the program and with it the modules, which is when each
    // definition must be released.
    for (const std::uint16_t id : ids) {
        EXPECT_FALSE(DefinitionIsLoaded(id)) << std::hex << id;
    }
}

TEST(KP_NetLink, CarriesBothEndsAndTheAttributes) {
    KM_NVAttributes attributes;
    attributes.words[0] = 1;
    attributes.words[1] = 0x80000000u;
    attributes.words[2] = 3;
    // Four different numbers for the two ends, so a swap of output and input, or of module and
    // item, would show in the checks.
    const KP_NetLink link(0x0800, 0x0031, 0x0A00, 0x0042, attributes);
    attributes.words[0] = 9; // a copy was taken
    std::uint16_t module = 0;
    std::uint16_t item = 0;
    link.GetOutput(module, item);
    EXPECT_EQ(module, 0x0800);
    EXPECT_EQ(item, 0x0031);
    link.GetInput(module, item);
    EXPECT_EQ(module, 0x0A00);
    EXPECT_EQ(item, 0x0042);
    EXPECT_EQ(link.GetAttributes().words[0], 1u);
    EXPECT_EQ(link.GetAttributes().words[1], 0x80000000u);
    EXPECT_EQ(link.GetAttributes().words[2], 3u);
}

} // namespace
