/*
 * Owns the modules of a program, finds them by position or ID, and reads and writes the program's
 * name, flags and strings, which live in parameters of the master module and not in this object.
 * Each such access goes from GetMaster to a lookup by public name and a check of the item's type,
 * so without a master or a fitting parameter a read yields no value and a write does nothing.
 * AddModule takes ownership of a module and RemoveModuleAt gives it back; those still listed are
 * destroyed with the program.
 */
#include "program/KP_Program.h"

#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_DataParam.h"
#include "model/params/KM_ParamABC.h"
#include "program/KM_ChangedParam.h"
#include "services/KP_Errors.h"
#include "services/KS_Security.h"

#include <algorithm>
#include <vector>

namespace {

// The most bytes a name, and any other public string, is read as.
constexpr std::uint32_t kNameBufferSize = 512;
constexpr std::uint32_t kPublicStringBufferSize = 4096;

KM_DataParam* FindDataParam(KM_Module* module, const std::string& publicName) {
    KM_ItemABC* item = module == nullptr ? nullptr : module->FindPublicItem(publicName);
    // static_cast checks nothing at run time, so the item type has to be compared before the cast.
    return item != nullptr && item->GetItemType() == ITEM_TYPE_DATA_PARAM
               ? static_cast<KM_DataParam*>(item)
               : nullptr;
}

KM_ValueParamABC* FindValueParam(KM_Module* module, const std::string& publicName) {
    KM_ItemABC* item = module == nullptr ? nullptr : module->FindPublicItem(publicName);
    return item != nullptr && item->GetItemType() == ITEM_TYPE_VALUE_PARAM
               ? static_cast<KM_ValueParamABC*>(item)
               : nullptr;
}

// All the parameter's bytes when they fit the buffer size and are present; else none.
std::string ReadBytes(KM_DataParam& param, std::uint32_t bufferSize) {
    std::vector<std::uint8_t> buffer(bufferSize);
    std::uint32_t size = 0;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    if (!param.GetData(buffer.data(), bufferSize, size, indicator)) {
        return std::string();
    }
    // The reported size is capped at the buffer size, so the string never reads past the buffer.
    return std::string(reinterpret_cast<const char*>(buffer.data()), std::min(size, bufferSize));
}

bool WriteText(KM_DataParam& param, const std::string& text) {
    // Only the characters are written, without a closing zero.
    return param.SetData(reinterpret_cast<const std::uint8_t*>(text.data()),
                         static_cast<std::uint32_t>(text.size()), KM_ChangeMark::User);
}

} // namespace

void KP_Program::ModuleDestroyer::operator()(KM_Module* module) const {
    // Modules are destroyed through the builder and not with delete. It takes the address of a
    // pointer, here that of the local copy.
    KM_ModuleBuilder::DestroyModule(&module);
}

KP_Program::~KP_Program() {
    // Destroys the modules from first to last, an order the vector's own destructor does not
    // promise.
    for (OwnedModule& module : m_modules) {
        module.reset();
    }
}

bool KP_Program::AddModule(KM_Module* module) {
    // Passing null asks only whether the ID is taken. On a refusal the caller still owns the
    // module.
    if (module == nullptr || GetModulePtrByModID(module->GetModuleID(), nullptr)) {
        return false;
    }
    m_modules.emplace_back(module);
    module->SetProgram(this);
    return true;
}

void KP_Program::RemoveModuleAt(int index) {
    if (index < 0 || index >= NumModules()) {
        return;
    }
    // Nothing is returned, so the caller must fetch the pointer with GetModulePtr beforehand.
    // Later modules move down by one: after removing index 1 of three, the former index 2 is index
    // 1.
    const auto position = m_modules.begin() + index;
    // The caller takes the module over: it leaves the list without being destroyed.
    static_cast<void>(position->release());
    m_modules.erase(position);
}

bool KP_Program::GetModulePtr(int index, KM_Module*& module) const {
    KP_ErrorInfoScope scope("KP_Program::GetModulePtr");
    scope.AddInfo("index:", index);
    if (index < 0 || index >= NumModules()) {
        return false;
    }
    // The pointer is borrowed; the program goes on owning the module.
    module = m_modules[static_cast<std::size_t>(index)].get();
    scope.SetSuccess();
    return true;
}

bool KP_Program::GetModuleID(int index, std::uint16_t& moduleId) const {
    KP_ErrorInfoScope scope("KP_Program::GetModuleID");
    if (index < 0 || index >= NumModules()) {
        return false;
    }
    moduleId = m_modules[static_cast<std::size_t>(index)]->GetModuleID();
    scope.SetSuccess();
    return true;
}

bool KP_Program::GetModulePtrByModID(std::uint16_t moduleId, KM_Module** module) const {
    KP_ErrorInfoScope scope("KP_Program::GetModulePtrByModID");
    scope.AddHex("Module:", moduleId);
    for (const auto& candidate : m_modules) {
        if (candidate->GetModuleID() == moduleId) {
            if (module != nullptr) {
                *module = candidate.get();
            }
            scope.SetSuccess();
            return true;
        }
    }
    // A miss is an ordinary answer, for instance when AddModule checks a new ID, and the note in
    // the scope says so.
    scope.AddText("", "(Not an error)");
    return false;
}

KM_Module* KP_Program::GetMaster() const {
    KP_ErrorInfoScope scope("KP_Program::GetMaster");
    for (int index = 0; index < NumModules(); ++index) {
        KM_Module* module = nullptr;
        if (!GetModulePtr(index, module) || module == nullptr) {
            return nullptr;
        }
        // The first module with the property set wins, in list order.
        if (module->GetModuleProperty(kMasterProperty)) {
            scope.SetSuccess();
            return module;
        }
    }
    return nullptr;
}

void KP_Program::GetName(std::string& name) const {
    KM_DataParam* param = FindDataParam(GetMaster(), kNameParam);
    if (param == nullptr) {
        return;
    }
    const std::string bytes = ReadBytes(*param, kNameBufferSize);
    // The stored bytes may run on past the name, so it ends at the first zero, or at the last byte
    // when there is none. A failed read gives an empty name, whereas a missing parameter leaves
    // the caller's string as it was.
    name = bytes.substr(0, bytes.find('\0'));
}

void KP_Program::SetName(std::string name) {
    KM_DataParam* param = FindDataParam(GetMaster(), kNameParam);
    if (param == nullptr) {
        return;
    }
    // The scope lasts until the function returns and so has to be declared before the write.
    KS_Security::DisableScope anyMode;
    WriteText(*param, name);
}

bool KP_Program::IsStandard() const {
    KM_ValueParamABC* param = FindValueParam(GetMaster(), kFlagsParam);
    std::uint32_t flags = 0;
    // The whole value is compared, not single bits, so a program whose flags equal neither
    // constant is neither standard nor a template.
    return param != nullptr && param->GetValue(flags) && flags == kStandardFlags;
}

bool KP_Program::IsTemplate() const {
    KM_ValueParamABC* param = FindValueParam(GetMaster(), kFlagsParam);
    std::uint32_t flags = 0;
    return param != nullptr && param->GetValue(flags) && flags == kTemplateFlags;
}

void KP_Program::SetStandard(bool standard) {
    // The two kinds exclude each other: SetStandard(false) makes the program a template, and
    // SetTemplate(false) makes it standard.
    WriteFlags(standard ? kStandardFlags : kTemplateFlags);
}

void KP_Program::SetTemplate(bool isTemplate) {
    WriteFlags(isTemplate ? kTemplateFlags : kStandardFlags);
}

void KP_Program::WriteFlags(std::uint32_t flags) {
    KM_ValueParamABC* param = FindValueParam(GetMaster(), kFlagsParam);
    if (param == nullptr) {
        return;
    }
    KS_Security::DisableScope anyMode;
    param->SetValue(flags, KM_ChangeMark::User);
}

std::unique_ptr<std::string> KP_Program::GetPublicString(const std::string& publicName) const {
    KM_DataParam* param = FindDataParam(GetMaster(), publicName);
    if (param == nullptr) {
        return nullptr;
    }
    // Null means there is no such parameter; an empty string means that it holds no bytes or could
    // not be read into the buffer. Unlike in GetName, the bytes are not cut at a zero.
    return std::make_unique<std::string>(ReadBytes(*param, kPublicStringBufferSize));
}

bool KP_Program::SetPublicString(const std::string& text, const std::string& publicName) {
    KM_DataParam* param = FindDataParam(GetMaster(), publicName);
    // False stands both for a missing parameter and for a write the parameter did not accept.
    return param != nullptr && WriteText(*param, text);
}

void KP_Program::ClearParamFlags(ITEM_FLAGS mask, bool resetChanged) {
    for (const auto& module : m_modules) {
        module->ClearParamFlags(mask, resetChanged);
    }
}

void KP_Program::AddChangedParams() {
    for (const auto& module : m_modules) {
        // Each module receives an object of its own, since ownership passes to it with the call.
        module->AddItemWithNewID(std::make_unique<KM_ChangedParam>());
    }
}
