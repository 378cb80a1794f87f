// The one object through which the GUI program, its tools and plug-ins work on programs: it is
// the comms manager (it derives from it) and owns the current program, opens and saves program
// and diagnostic files, runs the controller read and write on the current program, and hands out
// the display groups and the table layout of their displays.
#pragma once

#include "KVT_Export.h"
#include "facade/KI_ConversionTypes.h"
#include "model/blocks/KM_TransferClass.h"
#include "program/connection/KP_CommsManager.h"
#include "services/files/KS_FileHeader.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KI_CommsNotification;
class KM_DisplayGroup;
class KM_Module;
class KM_Table;
class KM_ValueParam;
class KM_ParamDisplayABC;
class KP_Program;

class KVT_CORE_API KI_OrvProg : public KP_CommsManager {
public:
    // The master module's public data parameters behind the description texts.
    static constexpr const char* kLiteDescription = "PublicLiteDescriptionComment";
    static constexpr const char* kStdDescription = "PublicStandardDescriptionComment";
    static constexpr const char* kAdvDescription = "PublicAdvancedDescriptionComment";
    static constexpr const char* kDesignerDescription = "PublicDesignerDescriptionComment";
    static constexpr const char* kProgramID = "PublicProgramID";
    // Every module's public display groups at the root of its tables.
    static constexpr const char* kRootDisplayGroup = "PublicRootDisplayGroup";
    static constexpr const char* kRootDiagDisplayGroup = "PublicRootDiagDisplayGroup";

    KI_OrvProg();
    // Releases the current program (another holder keeps it alive), then the comms manager
    // stops its thread.
    ~KI_OrvProg() override;
    KI_OrvProg(const KI_OrvProg&) = delete;
    KI_OrvProg& operator=(const KI_OrvProg&) = delete;

    // --- the current program ---
    // A new empty program becomes current; the file information is forgotten.
    void ResetProgram();
    // A current program with at least one module.
    bool HasProgLoaded() const;
    bool IsChanged() const;
    // Whether any item of the program's display groups became visible or hidden since the last
    // look; the visibilities seen now are remembered.
    bool IsViewChange();
    // Forgets every change mark, the program's own included: the values held now count as the
    // original ones.
    void ClearChangeIndicators();
    // For tests: the current program, or null before the first reset, read or open.
    const KP_Program* GetCurrentProgram() const { return m_program.get(); }
    // The current program's name (up to its first zero byte); false, the name untouched,
    // without a current program.
    bool GetProgramName(std::string& name) const;
    // The current program's flags; false without a current program.
    bool IsStandardProgram() const;
    bool IsTemplateProgram() const;
    // The current program's modules; 0 without a current program.
    int NumProgramModules() const;
    // The version and type of the current program's module of the ID; false, both untouched,
    // when it has no such module.
    bool GetModuleVersionAndType(std::uint16_t moduleId, std::uint16_t& version,
                                 std::uint16_t& type) const;

    // --- files ---
    // Reads the file into a new program, which becomes current only when the whole file was
    // read; a failure records eERROR_OPEN_FILE and keeps the previous program and its file
    // information.
    bool Open(const char* path);
    bool OpenDiagnostic(const char* path);
    // Writes the current program into the path (enciphered unless the name is plain), with the
    // header of the file it was opened from when there is one. The change marks are cleared only
    // once the file is saved; any failure records eERROR_SAVE_READ_ONLY. False, no error,
    // without a program.
    bool Save(const char* path);
    bool SaveDiagnostic(const char* path);

    // --- the controller ---
    // A new empty program becomes current and the controller read of the class is started
    // into it; it is filled when the read's success code arrives.
    bool Read(TRANSFER_CLASS transferClass);
    // Starts writing the current program to the connected system. False, no error, without a
    // program.
    bool Write(bool powerCycle);
    // The GUI thread's handler of a comms notification the observer took from its queue.
    void OnCommsNotification(const KI_CommsNotification& notification);
    // After a write's success code: starts the power cycle the write's changes call for and
    // clears the change marks. True when a power cycle was started.
    bool PostWrite(bool powerCycle);

    // --- tables ---
    // For the master first, then every other module in ascending ID: the module's header and
    // the display groups among the children of its root group (diagnostic or program). True
    // when anything was found.
    bool GetDisplayGroups(std::vector<KM_DisplayGroup*>& groups, bool diagnostics) const;
    // Lays out the group's visible items as a table of rows × columns places, row after row; a
    // place is a display or null. True only for a non-empty table whose places are all there.
    bool GetDisplayParams(KM_DisplayGroup* group, std::vector<KM_ParamDisplayABC*>& displays,
                          int& rows, int& columns) const;

    // --- description texts and programme identifier: all the bytes of the master's public
    // parameter, null when there is no such parameter ---
    std::unique_ptr<std::string> GetLiteProgDescription() const;
    std::unique_ptr<std::string> GetStdProgDescription() const;
    std::unique_ptr<std::string> GetAdvProgDescription() const;
    std::unique_ptr<std::string> GetDesignerProgDescription() const;
    std::unique_ptr<std::string> GetProgramID() const;
    // Written as an edit in the current GUI mode would be.
    bool SetLiteProgDescription(const std::string& text);
    bool SetStdProgDescription(const std::string& text);
    bool SetAdvProgDescription(const std::string& text);
    bool SetDesignerProgDescription(const std::string& text);
    bool SetProgramID(const std::string& text);

    // --- the module database ---
    // One line "NAME  [DATABASE VERSION]" per registered module, in ascending ID.
    void GetDBList(std::vector<std::string>& lines) const;
    // The database's name of the module, else its ID as four upper-case hexadecimal digits.
    std::string GetDBName(std::uint16_t moduleId) const;
    // The master's ID (0 without a master), then the other modules' IDs ascending. False
    // without a program or modules.
    bool GetSortedModIDList(std::list<std::uint16_t>& moduleIds) const;

    // --- changing the program's modules ---
    enum AddRemoveZEMAResult : std::int32_t { eZEMA_NONE = 0, eZEMA_ADDED = 1, eZEMA_REMOVED = 2 };
    // The ZEMA add-on module and its entries in the QV master's linkage tables.
    static constexpr std::uint16_t kZemaModuleId = 0xA000;
    static constexpr std::uint32_t kZemaPid = 0x0500;
    static constexpr const char* kPidTable = "PublicPIDTable";
    static constexpr const char* k466Table = "Public466Table";

    // Appends one record per module that may take another type (modules sharing a type
    // parameter are offered once, under the first in sorted order) and remembers these offers
    // only. True when the vector holds a record.
    bool GetTypeConversionInfo(std::vector<ConversionInfoStruct>& infos);
    // The same for versions: one record per module with another version in the database.
    bool GetVersionConversionInfo(std::vector<ConversionInfoStruct>& infos);
    // Converts the module to the offered target of the last matching info call. The current
    // program is replaced only when the converted program was built and filled completely; force
    // accepts values that are only to be approved.
    CONVERSION_RESULT DoTypeConversion(std::string module, std::string from, std::string to,
                                       bool force);
    CONVERSION_RESULT DoVersionConversion(std::string module, std::string from, std::string to,
                                          bool force);
    // The texts of the last conversion and the failures of the last conversion that gave 2.
    const std::vector<ConversionFailureStruct>*
    GetConversionFailureInfo(std::string& module, std::string& from, std::string& to) const;
    // Appends one record per module of the current program, in program order, with the copy
    // sets the user may edit. False when a module cannot be reached.
    bool GetCopySets(std::vector<ModuleCopySets>& sets) const;
    // Copies the requested items of the saved program into the current one. A file that cannot
    // be opened or read records eERROR_OPEN_FILE.
    bool DoCopyItems(const char* path,
                     std::map<std::uint16_t, std::vector<std::uint16_t>>& request);
    // Builds the module at the version, types it and sets its defaults.
    bool AddModule(std::uint16_t moduleId, std::uint16_t version);
    bool RemoveModule(std::uint16_t moduleId);
    // Adds the ZEMA module to a QV program that lacks it, else removes it.
    AddRemoveZEMAResult AddRemoveZEMA();

protected:
    // For tests: the comms thread finds its module types for the log-on in the source.
    explicit KI_OrvProg(std::shared_ptr<KS_LogonSource> logonSource);

private:
    friend class KI_OrvProgPeer;

    bool OpenProgramOrDiag(const char* path, bool diagnostics);
    // Reads the file into the program; the file's header when it was read. False with
    // eERROR_OPEN_FILE when the file cannot be opened or read.
    bool ReadProgramFile(const std::string& path, TRANSFER_CLASS transferClass, KP_Program& program,
                         FILE_INFO_DATA& header);
    bool SaveProgramOrDiag(const char* path, bool diagnostics);
    std::unique_ptr<std::string> GetDescription(const char* publicName) const;
    bool SetDescription(const std::string& text, const char* publicName);
    // One formatted line in the main log; the format is always a literal of this class.
    void LogMsg(std::uint16_t typeBits, const char* format, ...) const
        __attribute__((format(printf, 3, 4)));

    enum class ConversionKind { kType, kVersion };
    struct ConversionOffer {
        ConversionKind kind = ConversionKind::kType;
        std::uint16_t moduleId = 0;
        std::uint16_t target = 0;
    };

    bool GetConversionInfo(std::vector<ConversionInfoStruct>& infos, ConversionKind kind);
    bool AppendTypeOffers(KM_Module& module, std::vector<ConversionInfoStruct>& infos);
    bool AppendVersionOffers(KM_Module& module, std::vector<ConversionInfoStruct>& infos);
    CONVERSION_RESULT DoConversion(ConversionKind kind, const std::string& module,
                                   const std::string& from, const std::string& to, bool force);
    // 2 for values the user must see, 0 for a complete converted program, else 3.
    static CONVERSION_RESULT DecideConversion(const KI_ConversionFindings& findings, bool force);
    CONVERSION_RESULT RetargetInfo(ConversionKind kind, const ConversionOffer& offer,
                                   MOD_TABLE& info) const;
    void CreateConversionFailureInfo(KP_Program* source, KP_Program* converted);
    void AddParamsToConvMap(std::map<std::string, std::uint16_t>& names, KM_Module* module) const;
    bool FindParameterByName(const std::string& name, KM_Module* module, KM_ValueParam*& param,
                             KM_ParamDisplayABC*& display) const;
    bool AddZEMA(KM_Table& pidTable, KM_Table& linkTable);
    bool RemoveZEMA(KM_Table& pidTable, KM_Table& linkTable);

    FILE_INFO_DATA m_fileInfo{};
    std::shared_ptr<KP_Program> m_program;
    // The offers of the last info call, by offer text.
    std::map<std::string, ConversionOffer> m_conversionOffers;
    std::string m_lastConversionModule;
    std::string m_lastConversionFrom;
    std::string m_lastConversionTo;
    std::vector<ConversionFailureStruct> m_conversionFailures;
};
