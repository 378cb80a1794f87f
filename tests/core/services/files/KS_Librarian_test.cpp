/*
 * Checks where the librarian puts each type of file, how it names one after a 16-bit word, how it
 * creates and reopens module and language files, and how the iterator lists a folder. Path and
 * naming tests use a librarian of their own with a made-up base, while tests that touch the disk
 * redirect the shared singleton through LibraryFolder. The redirection is needed because
 * KS_LibraryIterator is handed no librarian, yet its results are expected under the redirected
 * base. A walk runs SetFileType, First, then Get and Next until IsDone.
 */
#include "services/files/KS_Librarian.h"

#include "services/CSingleton.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Points the process's librarian at a folder of the test's own for one scope.
class LibraryFolder {
public:
    // The old base has to be read before it is overwritten, or the destructor would have nothing
    // to restore.
    LibraryFolder() : m_librarian(CSingleton<KS_Librarian>::Instance()) {
        m_oldBase = m_librarian->GetBaseDirectory();
        m_librarian->SetBaseDirectory(m_folder.Path().string());
    }
    // The body runs before m_folder is destroyed, so the singleton has its old base back while the
    // test's folder still exists.
    ~LibraryFolder() { m_librarian->SetBaseDirectory(m_oldBase); }
    // A copy would reset the shared base in its own destructor while the first object still relied
    // on it.
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

    KS_Librarian& Librarian() { return *m_librarian; }
    std::string Base() const { return m_folder.Path().string(); }
    // Creates the folder as well as naming it. The answer of GetFullDirectory is dropped, so pass
    // only a type that has a folder. Repeated calls are fine, since create_directories accepts a
    // folder that already exists.
    std::string Folder(KVT_FILE_TYPE type) {
        std::string folder;
        m_librarian->GetFullDirectory(type, folder);
        std::filesystem::create_directories(folder);
        return folder;
    }
    // The single byte is no valid saved file, which suffices for listing tests that compare paths
    // only.
    void Touch(KVT_FILE_TYPE type, const std::string& name) {
        WriteWholeFile(Folder(type) + "/" + name, "x");
    }

private:
    TempFolder m_folder;
    KS_Librarian* m_librarian;
    std::string m_oldBase;
};

// Opens the protected name maker to the tests.
class NamingLibrarian : public KS_Librarian {
public:
    using KS_Librarian::MakeFilenameFromWord;
};

// Returns the paths in the order the iterator gives them, so callers check sorting too. The answer
// of SetFileType is ignored because an empty result is a valid outcome here.
std::vector<std::string> Listing(KVT_FILE_TYPE type) {
    std::vector<std::string> paths;
    KS_LibraryIterator iterator;
    iterator.SetFileType(type);
    for (iterator.First(); !iterator.IsDone(); iterator.Next()) {
        KS_FileInfo file;
        iterator.Get(&file);
        paths.push_back(file.GetPath());
    }
    return paths;
}

TEST(KS_Librarian, FoldersOfEachType) {
    NamingLibrarian librarian;
    librarian.SetBaseDirectory("/data/Orvane");
    struct Case {
        KVT_FILE_TYPE type;
        bool known;
        const char* folder;
        const char* full;
    };
    // Modules and language files share the MDB folder, so the folder alone can't tell them apart.
    // Value 5 has no folder until SetDirectory gives it one below.
    const Case cases[] = {
        {KVT_FILE_PROGRAM, true, "Programs", "/data/Orvane/Programs"},
        {KVT_FILE_TEMPLATE, true, "System Builder", "/data/Orvane/System Builder"},
        {KVT_FILE_MODULE_DATABASE, true, "MDB", "/data/Orvane/MDB"},
        {KVT_FILE_LANGUAGE, true, "MDB", "/data/Orvane/MDB"},
        {static_cast<KVT_FILE_TYPE>(5), false, "", ""},
        {KVT_FILE_NONE, false, "", ""},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty string shows that a failed lookup clears its output instead of
        // leaving the earlier text.
        std::string folder = "stale";
        std::string full = "stale";
        EXPECT_EQ(librarian.GetDirectory(c.type, folder), c.known) << c.type;
        EXPECT_EQ(librarian.GetFullDirectory(c.type, full), c.known) << c.type;
        EXPECT_EQ(folder, c.folder) << c.type;
        EXPECT_EQ(full, c.full) << c.type;
    }
    // A type without a folder can be given one at run time, and it is joined to the base like the
    // others: "Extra" becomes "/data/Orvane/Extra".
    EXPECT_TRUE(librarian.SetDirectory(static_cast<KVT_FILE_TYPE>(5), "Extra"));
    std::string full;
    EXPECT_TRUE(librarian.GetFullDirectory(static_cast<KVT_FILE_TYPE>(5), full));
    EXPECT_EQ(full, "/data/Orvane/Extra");

    // A copy has to carry both the base and the folder added for value 5.
    KS_Librarian copy(librarian);
    EXPECT_EQ(copy.GetBaseDirectory(), "/data/Orvane");
    EXPECT_TRUE(copy.GetFullDirectory(static_cast<KVT_FILE_TYPE>(5), full));
}

TEST(KS_Librarian, BaseFolderIsTheUsersDataFolder) {
    {
        ScopedEnvironment dataHome("XDG_DATA_HOME", "/xdg/data");
        // The librarian is constructed inside the scope, so the variable is already set whenever
        // it is read.
        EXPECT_EQ(KS_Librarian().GetBaseDirectory(), "/xdg/data/Korvalt/Orvane 6");
    }
    ScopedEnvironment home("HOME", "/home/tech");
    // A relative path, an empty one and a null each fall back to HOME. The cast gives the list one
    // element type, as a bare nullptr would stop the loop's deduction from compiling.
    for (const char* ignored : {"relative/data", "", static_cast<const char*>(nullptr)}) {
        ScopedEnvironment dataHome("XDG_DATA_HOME", ignored);
        EXPECT_EQ(KS_Librarian().GetBaseDirectory(), "/home/tech/.local/share/Korvalt/Orvane 6");
    }
}

TEST(KS_Librarian, FileNamesFromAWordInLowerCaseHexadecimal) {
    NamingLibrarian librarian;
    librarian.SetBaseDirectory("/b");
    struct Case {
        KVT_FILE_TYPE type;
        std::uint16_t word;
        const char* name;
    };
    // The word becomes four lower-case digits with leading zeros, so 0x01A2 gives "01a2". Module
    // and language types add folder, prefix and extension; the program type and value 5 get the
    // bare digits, and the call still succeeds.
    const Case cases[] = {
        {KVT_FILE_MODULE_DATABASE, 0xBEEF, "/b/MDB/MDFbeef.XMKV"},
        {KVT_FILE_MODULE_DATABASE, 0x0001, "/b/MDB/MDF0001.XMKV"},
        {KVT_FILE_MODULE_DATABASE, 0x01A2, "/b/MDB/MDF01a2.XMKV"},
        {KVT_FILE_LANGUAGE, 0x0009, "/b/MDB/ENG0009.XLF"},
        {KVT_FILE_PROGRAM, 0xABCD, "abcd"},
        {static_cast<KVT_FILE_TYPE>(5), 0x0000, "0000"},
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_TRUE(librarian.MakeFilenameFromWord(c.type, c.word, name));
        EXPECT_EQ(name, c.name);
    }
}

TEST(KS_Librarian, ModuleDefinitionsAndLanguageFilesByTheirWord) {
    LibraryFolder library;
    library.Folder(KVT_FILE_MODULE_DATABASE);
    TAG_TREE tree;
    TagTree_Init(&tree);
    ASSERT_TRUE(KS_FileInfo::AddFileInfoTypeTableEntries(&tree));
    ASSERT_TRUE(KS_FileInfo::AddFileInfoNodes(&tree));
    // An ASSERT in here leaves only the lambda, not the test. The expected path knows just two
    // words, 0xBEEF and 0x0009, so saving another word means extending the choice below.
    const auto save = [&library, &tree](std::uint16_t word, KVT_FILE_TYPE type) {
        KS_FileInfo file;
        ASSERT_TRUE(library.Librarian().CreateNewModuleDefinition(word, &file));
        EXPECT_EQ(file.GetPath(),
                  library.Base() + "/MDB/MDF" + (word == 0xBEEF ? "beef" : "0009") + ".XMKV");
        // The type written to the header is independent of the file name, which lets the second
        // save put a language header under an MDF name.
        file.SetFileFormat(type, 0);
        file.SetName("module");
        ASSERT_TRUE(file.WriteTagTree(&tree));
        ASSERT_TRUE(file.CloseFile());
    };
    save(0xBEEF, KVT_FILE_MODULE_DATABASE);
    save(0x0009, KVT_FILE_LANGUAGE);
    // Both saves borrow the tree, so it can be destroyed only after them.
    TagTree_Destroy(&tree);

    KS_FileInfo file;
    EXPECT_TRUE(library.Librarian().GetExistingModuleDefinition(0xBEEF, &file));
    EXPECT_TRUE(file.FileIsOpen()) << "the container stays open";
    // No file was saved for word 2, and the next call shows that a null container is refused.
    EXPECT_FALSE(library.Librarian().GetExistingModuleDefinition(0x0002, &file));
    EXPECT_FALSE(library.Librarian().CreateNewModuleDefinition(1, nullptr));

    // A language file must say so in its header.
    std::filesystem::copy_file(library.Base() + "/MDB/MDF0009.XMKV",
                               library.Base() + "/MDB/ENG0009.XLF");
    // This copy has a language file's name but a module's header, so opening it below must fail on
    // the header alone.
    std::filesystem::copy_file(library.Base() + "/MDB/MDFbeef.XMKV",
                               library.Base() + "/MDB/ENGbeef.XLF");
    EXPECT_TRUE(library.Librarian().GetExistingStringDefinition(0x0009, &file));
    EXPECT_FALSE(library.Librarian().GetExistingStringDefinition(0xBEEF, &file));
    // Refusing the header does not close the container, so a caller can't take an open file as a
    // sign of success.
    EXPECT_TRUE(file.FileIsOpen());
    EXPECT_FALSE(library.Librarian().GetExistingStringDefinition(0x0001, &file));
}

TEST(KS_LibraryIterator, ListsMatchingFilesSortedWithoutRegardToCase) {
    LibraryFolder library;
    // Only the first three match: the others have a different last extension, and the MDF file
    // belongs to another type.
    for (const char* name : {"b.opr", "A.OPR", "c.Opr", "notes.txt", "x.opr.bak", "MDF0001.XMKV"}) {
        library.Touch(KVT_FILE_PROGRAM, name);
    }
    // The name matches, but it is a folder and must not be listed.
    std::filesystem::create_directory(library.Folder(KVT_FILE_PROGRAM) + "/folder.opr");
    for (const char* name : {"MDF0002.XMKV", "mdf0001.xmkv", "ENG0009.XLF", "MDF0003.xmd"}) {
        library.Touch(KVT_FILE_MODULE_DATABASE, name);
    }
    const std::string programs = library.Base() + "/Programs/";
    EXPECT_EQ(
        Listing(KVT_FILE_PROGRAM),
        (std::vector<std::string>{programs + "A.OPR", programs + "b.opr", programs + "c.Opr"}));
    // Case is ignored in matching, not in ordering: "MDF0002" comes before "mdf0001" because
    // capital M has the lower byte value.
    const std::string mdb = library.Base() + "/MDB/";
    EXPECT_EQ(Listing(KVT_FILE_MODULE_DATABASE),
              (std::vector<std::string>{mdb + "MDF0002.XMKV", mdb + "mdf0001.xmkv"}));
    EXPECT_EQ(Listing(KVT_FILE_LANGUAGE), std::vector<std::string>{mdb + "ENG0009.XLF"});
    EXPECT_TRUE(Listing(KVT_FILE_TEMPLATE).empty()) << "a missing folder lists nothing";
}

TEST(KS_LibraryIterator, OneFileThenDone) {
    LibraryFolder library;
    library.Touch(KVT_FILE_TEMPLATE, "only.otm");
    KS_LibraryIterator iterator;
    EXPECT_TRUE(iterator.IsDone()) << "done until a search starts";
    // The answer is true because a matching file exists; the test after this one covers false.
    EXPECT_TRUE(iterator.SetFileType(KVT_FILE_TEMPLATE));
    EXPECT_TRUE(iterator.IsDone()) << "SetFileType leaves the walk to First";
    iterator.First();
    ASSERT_FALSE(iterator.IsDone());
    KS_FileInfo file;
    iterator.Get(&file);
    EXPECT_EQ(file.GetPath(), library.Base() + "/System Builder/only.otm");
    iterator.Next();
    EXPECT_TRUE(iterator.IsDone());

    // A done iterator leaves the container alone; so does Next.
    iterator.Get(&file);
    EXPECT_EQ(file.GetPath(), library.Base() + "/System Builder/only.otm");
    iterator.Next();
    EXPECT_TRUE(iterator.IsDone());

    // First starts again, and sees files added since.
    library.Touch(KVT_FILE_TEMPLATE, "second.otm");
    iterator.First();
    EXPECT_FALSE(iterator.IsDone());
    iterator.Next();
    EXPECT_FALSE(iterator.IsDone());
    iterator.Get(&file);
    EXPECT_EQ(file.GetPath(), library.Base() + "/System Builder/second.otm");
    iterator.Next();
    EXPECT_TRUE(iterator.IsDone());
}

TEST(KS_LibraryIterator, NothingMatchingIsDoneAtOnce) {
    LibraryFolder library;
    library.Touch(KVT_FILE_PROGRAM, "program.txt");
    KS_LibraryIterator iterator;
    // The folder exists and holds a file, but not one with a program's extension. First may still
    // be called after this answer.
    EXPECT_FALSE(iterator.SetFileType(KVT_FILE_PROGRAM));
    iterator.First();
    EXPECT_TRUE(iterator.IsDone());
    KS_FileInfo file;
    // A preset path makes it visible if Get writes to the container when there is no current file.
    file.SetFile("/unchanged.opr");
    iterator.Get(&file);
    EXPECT_EQ(file.GetPath(), "/unchanged.opr");
}

} // namespace
