/*
 * Checks the reading of an XML update answer into two maps of version records, programs and
 * databases, and the comparison of such a map with the installed versions. Small builders assemble
 * the XML from fragments, and Read runs the reader once and gathers what it produced, so that a
 * test states only the fragment it is about. The comparison tests skip the XML and build both maps
 * directly. Their order matters in one respect: comparing takes matched entries out of the answer
 * map, so a map serves for one comparison.
 */
#include "update/UpdateAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An https URL with a host, so a record that uses it is not refused for its URL and a test can
// look at something else.
constexpr const char* kUrl = "https://files.example/orvane/";

// What one call of the reader gives back: "read" is its return value, the rest are its output
// arguments and the lines it logged.
struct Answer {
    bool read = false;
    VersionMap programs;
    VersionMap databases;
    std::string redirect;
    std::vector<std::string> log;
};

Answer Read(const std::string& body) {
    Answer answer;
    // The callback writes through a reference to the local answer, so it is good only while Read
    // is running.
    answer.read = ReadAnswerXml(body, answer.programs, answer.databases, answer.redirect,
                                [&answer](const std::string& line) { answer.log.push_back(line); });
    return answer;
}

// One file as a service lists it: the record, then its download URL and target sub-path as the
// record's next two siblings, in a wrapper of their own.
std::string File(const std::string& name, const std::string& numbers, const std::string& url,
                 const std::string& subPath = "MDB", const std::string& checks = "") {
    // The arguments go in unescaped, so a test can pass markup or an entity such as "&nbsp;" as it
    // stands. The checks follow the numbers inside "VersionInfo", which makes them later siblings
    // of the name.
    return "<File><VersionInfo><name>" + name + "</name>" + numbers + checks +
           "</VersionInfo><DownloadURL>" + url + "</DownloadURL><TargetPath>" + subPath +
           "</TargetPath></File>";
}

// Takes text instead of integers so that tests can pass values that are no clean numbers, such as
// "12abc" or nothing.
std::string Numbers(const std::string& major, const std::string& minor, const std::string& third) {
    return "<Major>" + major + "</Major><Minor>" + minor + "</Minor><Third>" + third + "</Third>";
}

std::string Service(const std::string& content) {
    // Supplies the single root element that XML demands, so several File() fragments can be joined
    // and still form one document.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VeskUpdates>\n" + content +
           "\n</VeskUpdates>\n";
}

// The one record of a map, for tests that read one.
const UpdateVersionRecord& Only(const VersionMap& map) {
    // EXPECT_EQ records a failure but does not return, so an empty map has to be handled below:
    // begin() must not be dereferenced there. The fallback is static because a reference to it
    // leaves the function. Otherwise the reference points into the map, which must outlive its
    // use.
    EXPECT_EQ(map.size(), 1u);
    static const UpdateVersionRecord none;
    return map.empty() ? none : map.begin()->second;
}

// The short element names a, b, c, u and p show that position decides what a value means, not the
// name of its element.
TEST(UpdateAnswer, ReadsARecordWithItsUrlAndSubPathFromTheNextSiblings) {
    const Answer answer = Read(
        Service("<File><VersionInfo><name>MDF0100.xmkv</name><a>2</a><b>5</b><c>0</c></VersionInfo>"
                "<u>https://files.example/MDF0100.xmkv</u><p/></File>"));
    ASSERT_TRUE(answer.read);
    EXPECT_TRUE(answer.programs.empty());
    // The key is lower-cased, while the record keeps the name as it was written. The count is
    // asserted first because at() throws when the key is missing.
    ASSERT_EQ(answer.databases.count("mdf0100.xmkv"), 1u);
    const UpdateVersionRecord& record = answer.databases.at("mdf0100.xmkv");
    EXPECT_EQ(record.name, "MDF0100.xmkv");
    EXPECT_EQ(record.version, (VersionNumbers{2, 5, 0}));
    EXPECT_EQ(record.downloadUrl, "https://files.example/MDF0100.xmkv");
    EXPECT_EQ(record.targetSubPath, "");
    EXPECT_EQ(record.size, std::nullopt);
    EXPECT_EQ(record.sha256, std::nullopt);
    EXPECT_EQ(answer.redirect, "");
    EXPECT_TRUE(answer.log.empty());
}

// Each number: blanks, an optional sign, digits up to the first other byte, the low 16 bits.
TEST(UpdateAnswer, VersionNumbersAreSixteenBitDecimalPrefixes) {
    // Worked values: 40000 - 65536 = -25536, and 65537 - 65536 = 1. The twenty nines are 10^20 -
    // 1; 10^20 is a multiple of 65536, so the low 16 bits are all ones, which is -1. Clamping to
    // the largest signed 64-bit value would end in the same bits, so this case does not tell the
    // two ways apart.
    const struct {
        const char* text;
        std::int16_t value;
    } cases[] = {{"7", 7},
                 {"+7", 7},
                 {"-3", -3},
                 {"12abc", 12},
                 {"abc", 0},
                 {"", 0},
                 {" 6", 6},
                 {"32767", 32767},
                 {"40000", -25536},
                 {"65536", 0},
                 {"65537", 1},
                 {"1.5", 1},
                 {"99999999999999999999", -1}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        // Just the first number varies. The fixed 1 and 2 show that an odd or empty first number
        // does not shift the ones after it.
        const Answer answer = Read(Service(File("a.xmkv", Numbers(test.text, "1", "2"), kUrl)));
        EXPECT_EQ(Only(answer.databases).version, (VersionNumbers{test.value, 1, 2}));
    }
}

// The three siblings after "name" count whatever their names; a missing one or one without
// text gives 0, and a "VersionInfo" whose first child is not "name" is no record.
TEST(UpdateAnswer, RecordShapesThatReadAsZeroOrNotAtAll) {
    // No version means that no record is expected. In "number with a child first" the 5 sits one
    // level deeper and is not picked up, so the number is 0. In "text first" the loose text is
    // itself the first child, which keeps "name" from being first.
    const struct {
        const char* what;
        std::string versionInfo;
        std::optional<VersionNumbers> version;
    } cases[] = {
        {"other names", "<name>f.xmkv</name><x>1</x><y>2</y><z>3</z>", VersionNumbers{1, 2, 3}},
        {"two numbers", "<name>f.xmkv</name><x>1</x><y>2</y>", VersionNumbers{1, 2, 0}},
        {"no numbers", "<name>f.xmkv</name>", VersionNumbers{0, 0, 0}},
        {"empty number", "<name>f.xmkv</name><x/><y>2</y><z>3</z>", VersionNumbers{0, 2, 3}},
        {"number with a child first", "<name>f.xmkv</name><x><i>5</i></x><y>2</y><z>3</z>",
         VersionNumbers{0, 2, 3}},
        {"name second", "<x>1</x><name>f.xmkv</name><y>2</y><z>3</z>", std::nullopt},
        {"name in another case", "<Name>f.xmkv</Name><x>1</x><y>2</y><z>3</z>", std::nullopt},
        {"text first", "text<name>f.xmkv</name><x>1</x><y>2</y><z>3</z>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const Answer answer = Read(Service("<File><VersionInfo>" + test.versionInfo +
                                           "</VersionInfo><u>" + kUrl + "</u><p>MDB</p></File>"));
        // Holds for the shapes without a record too: an unusable "VersionInfo" is passed over and
        // does not fail the whole answer.
        ASSERT_TRUE(answer.read);
        if (test.version) {
            EXPECT_EQ(Only(answer.databases).version, *test.version);
        } else {
            EXPECT_TRUE(answer.databases.empty());
        }
    }
}

TEST(UpdateAnswer, NbspBecomesABlankInNameAndUrlButNotInTheSubPath) {
    // XML predefines only five entities and "nbsp" is not among them, so an answer like this,
    // which declares none, reads successfully only if the reader makes allowance for it.
    const Answer answer =
        Read(Service(File("System&nbsp;Builder&nbsp;1.otm", Numbers("1", "0", "0"),
                          "https://files.example/a&nbsp;b/c.otm", "System&nbsp;Builder")));
    const UpdateVersionRecord& record = Only(answer.databases);
    EXPECT_EQ(record.name, "System Builder 1.otm");
    // The key is built after the replacement, so it holds blanks as well and can match the name of
    // an installed file.
    EXPECT_EQ(answer.databases.count("system builder 1.otm"), 1u);
    EXPECT_EQ(record.downloadUrl, "https://files.example/a b/c.otm");
    EXPECT_EQ(record.targetSubPath, "System&nbsp;Builder");
}

// Names hold "exe" or "dll" anywhere, or are Linux program and library names: programs. The key
// is lower-cased and the first record of a key wins.
TEST(UpdateAnswer, RecordsGoToTheirMapUnderTheLowerCasedKeyFirstWins) {
    // "ORVANE6" and "Orvane6" share the key "orvane6". The second is dropped although its 9.9.9 is
    // higher, because document order decides and not the version.
    const Answer answer = Read(Service(File("ORVANE6", Numbers("6", "1", "0"), kUrl) +
                                       File("Orvane6", Numbers("9", "9", "9"), kUrl) +
                                       File("Executive.orkv", Numbers("1", "0", "0"), kUrl) +
                                       File("Setup.EXE", Numbers("1", "0", "0"), kUrl) +
                                       File("libKVT_Core.so.6.0.0", Numbers("6", "0", "1"), kUrl) +
                                       File("Core_EN.orkv", Numbers("1", "1", "0"), kUrl) +
                                       File("TPN.o6p", Numbers("2", "0", "0"), kUrl)));
    // Keys are collected in the map's own order, so the expected lists are alphabetical and do not
    // follow the document: "core_en.orkv" stands before "tpn.o6p".
    std::vector<std::string> programs;
    for (const auto& [key, record] : answer.programs) {
        programs.push_back(key);
    }
    EXPECT_EQ(programs, (std::vector<std::string>{"executive.orkv", "libkvt_core.so.6.0.0",
                                                  "orvane6", "setup.exe"}));
    EXPECT_EQ(answer.programs.at("orvane6").name, "ORVANE6");
    EXPECT_EQ(answer.programs.at("orvane6").version, (VersionNumbers{6, 1, 0}));
    std::vector<std::string> databases;
    for (const auto& [key, record] : answer.databases) {
        databases.push_back(key);
    }
    EXPECT_EQ(databases, (std::vector<std::string>{"core_en.orkv", "tpn.o6p"}));
}

TEST(UpdateAnswer, ProgramKeys) {
    // The keys are already lower-cased, as they are in the maps. After ".so" a name may end or go
    // on with dotted numbers: "libkvt_core.so.6.0.0" passes, while "libx.so.beta", "libx.so." and
    // "notes.sox" do not. "executive.orkv" counts as a program merely because it contains "exe".
    const struct {
        const char* key;
        bool program;
    } cases[] = {{"orvane6", true},
                 {"renewer", true},
                 {"libkvt_core.so", true},
                 {"libkvt_core.so.6", true},
                 {"libkvt_core.so.6.0.0", true},
                 {"setup.exe", true},
                 {"resource.dll", true},
                 {"executive.orkv", true},
                 {"mdf0100.xmkv", false},
                 {"tpn.o6p", false},
                 {"core_en.orkv", false},
                 {"chair.otm", false},
                 {"libx.so.beta", false},
                 {"libx.so.", false},
                 {"notes.sox", false}};
    for (const auto& test : cases) {
        EXPECT_EQ(IsProgramKey(test.key), test.program) << test.key;
    }
}

// Nothing is offered that could not be fetched safely or checked as the service says.
TEST(UpdateAnswer, RecordsOfferedOnlyWithAnHttpsUrlAndWellFormedChecks) {
    const std::string digest(64, 'a');
    // 16 + 48 characters make the 64 that a digest needs. Capitals are accepted, but the record
    // holds the digest in lower case.
    const std::string upperDigest = "ABCDEF0123456789" + std::string(48, 'F');
    // Size 0 is a valid size and differs from no size. Twenty nines exceed the largest 64-bit
    // value, 18446744073709551615, and are refused instead of wrapped. The last two cases mark how
    // far checks are looked for: a size is found as the second element after the numbers, but as
    // the third it is ignored, so even "bad" there does not stop the offer.
    const struct {
        const char* what;
        std::string url;
        std::string checks;
        bool offered;
        std::optional<std::uint64_t> size;
        std::optional<std::string> sha256;
    } cases[] = {
        {"https, no checks", "https://files.example/a.xmkv", "", true, std::nullopt, std::nullopt},
        {"https in capitals", "HTTPS://files.example/a.xmkv", "", true, std::nullopt, std::nullopt},
        {"http", "http://files.example/a.xmkv", "", false, {}, {}},
        {"no scheme", "files.example/a.xmkv", "", false, {}, {}},
        {"ftp", "ftp://files.example/a.xmkv", "", false, {}, {}},
        {"empty", "", "", false, {}, {}},
        {"no host", "https:///a.xmkv", "", false, {}, {}},
        {"both", kUrl, "<size>1234</size><sha256>" + digest + "</sha256>", true, 1234, digest},
        {"both, other order", kUrl, "<sha256>" + upperDigest + "</sha256><size>0</size>", true, 0,
         "abcdef0123456789" + std::string(48, 'f')},
        {"size alone", kUrl, "<size>18446744073709551</size>", true, 18446744073709551ULL,
         std::nullopt},
        {"size with a sign", kUrl, "<size>+12</size>", false, {}, {}},
        {"size with a blank", kUrl, "<size>12 </size>", false, {}, {}},
        {"size empty", kUrl, "<size/>", false, {}, {}},
        {"size negative", kUrl, "<size>-1</size>", false, {}, {}},
        {"size too large", kUrl, "<size>99999999999999999999</size>", false, {}, {}},
        {"size twice", kUrl, "<size>1</size><size>1</size>", false, {}, {}},
        {"sha256 short", kUrl, "<sha256>" + digest.substr(1) + "</sha256>", false, {}, {}},
        {"sha256 long", kUrl, "<sha256>" + digest + "a</sha256>", false, {}, {}},
        {"sha256 not hex", kUrl, "<sha256>" + digest.substr(1) + "g</sha256>", false, {}, {}},
        {"sha256 empty", kUrl, "<sha256></sha256>", false, {}, {}},
        {"further child", kUrl, "<note>x</note>", true, std::nullopt, std::nullopt},
        {"size after a further child", kUrl, "<note>x</note><size>12</size>", true, 12,
         std::nullopt},
        {"size third after the numbers", kUrl, "<a/><b/><size>bad</size>", true, std::nullopt,
         std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const Answer answer =
            Read(Service(File("a.xmkv", Numbers("1", "0", "0"), test.url, "MDB", test.checks)));
        ASSERT_TRUE(answer.read);
        // The size and digest of a refused case are placeholders that are not compared.
        if (!test.offered) {
            EXPECT_TRUE(answer.databases.empty());
            ASSERT_EQ(answer.log.size(), 1u);
            // rfind with position 0 tests for a prefix, so the wording of the reason after it
            // stays free.
            EXPECT_EQ(answer.log[0].rfind("update answer: a.xmkv is not offered: ", 0), 0u)
                << answer.log[0];
            continue;
        }
        const UpdateVersionRecord& record = Only(answer.databases);
        EXPECT_EQ(record.size, test.size);
        EXPECT_EQ(record.sha256, test.sha256);
        EXPECT_TRUE(answer.log.empty());
    }
}

// A record as the last element of its parent has no URL, so it cannot be offered; reading goes
// on with the next.
TEST(UpdateAnswer, RecordLastInItsParentIsNotOffered) {
    // "VersionInfo" has no sibling here, and the reader must not go on into the next "File" to
    // find a URL for it.
    const Answer answer = Read(Service(
        "<File><VersionInfo><name>a.xmkv</name><a>1</a><b>0</b><c>0</c></VersionInfo></File>" +
        File("b.xmkv", Numbers("1", "0", "0"), kUrl)));
    ASSERT_TRUE(answer.read);
    EXPECT_EQ(answer.databases.count("a.xmkv"), 0u);
    EXPECT_EQ(answer.databases.count("b.xmkv"), 1u);
    // The one line belongs to a.xmkv; the record that is offered logs nothing.
    EXPECT_EQ(answer.log.size(), 1u);
}

TEST(UpdateAnswer, TheLastNewUrlWinsWhereverItStands) {
    // Last means last in document order, whatever the depth: the nested element comes later and
    // replaces the outer one.
    EXPECT_EQ(Read(Service("<NewURL>https://a.example/x</NewURL><deep><NewURL>"
                           "https://b.example/y</NewURL></deep>"))
                  .redirect,
              "https://b.example/y");
    // An empty element counts as the last one too, so it clears the URL found before it.
    EXPECT_EQ(Read(Service("<NewURL>https://a.example/x</NewURL><NewURL/>")).redirect, "");
    EXPECT_EQ(Read(Service("<newurl>https://a.example/x</newurl>")).redirect, "");
    // A root without records is a successful answer with nothing in it, unlike the malformed
    // bodies in the next test.
    const Answer none = Read(Service(""));
    EXPECT_TRUE(none.read);
    EXPECT_TRUE(none.programs.empty());
    EXPECT_TRUE(none.databases.empty());
    EXPECT_EQ(none.redirect, "");
}

TEST(UpdateAnswer, BodiesThatAreNoWellFormedXmlFail) {
    // Besides empty and blank bodies these cover wrongly nested tags, text after the root element
    // and a second element that is cut off.
    for (const std::string& body :
         {std::string(""), std::string(" \n "), std::string("not xml"), std::string("<a><b></a>"),
          std::string("<a/>trailing"), std::string("<a></a><")}) {
        SCOPED_TRACE(body);
        VersionMap programs;
        VersionMap databases;
        std::string redirect = "kept";
        // Called without a log callback, which is optional.
        EXPECT_FALSE(ReadAnswerXml(body, programs, databases, redirect));
    }
}

// Builds a version map without XML. InsertVersion works out the key from the record's name. The
// URL repeats the name in the spelling given here, so a result shows which of the two maps its URL
// came from.
VersionMap Map(std::initializer_list<std::pair<std::string, VersionNumbers>> records) {
    VersionMap map;
    for (const auto& [name, version] : records) {
        UpdateVersionRecord record;
        record.name = name;
        record.version = version;
        record.downloadUrl = "https://files.example/" + name;
        record.targetSubPath = "sub";
        InsertVersion(map, record);
    }
    return map;
}

// Turns each update into one line, so that a whole result can be compared at once and a mismatch
// prints readably. The old version is shown only for an installed file; otherwise the line says
// "none".
std::vector<std::string> Describe(const std::vector<UpdateResult>& updates) {
    std::vector<std::string> lines;
    for (const UpdateResult& update : updates) {
        auto text = [](const VersionNumbers& v) {
            return std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                   std::to_string(v.third);
        };
        lines.push_back(update.name + " " + text(update.newVersion) + " over " +
                        (update.IsInstalled() ? text(update.oldVersion) : "none") + " " +
                        update.downloadUrl + " " + update.targetSubPath);
    }
    return lines;
}

TEST(UpdateAnswer, NewerVersionsAndFilesNotInstalledAreListed) {
    // Numbers are compared from the major one down: 5.9.99 is older than 6.0.0 despite its larger
    // minor and third numbers.
    VersionMap answer = Map({{"ORVANE6", {6, 1, 0}},      // newer major.minor
                             {"libA.so", {6, 0, 13}},     // newer third
                             {"libB.so", {6, 0, 12}},     // equal
                             {"libC.so", {5, 9, 99}},     // older
                             {"libD.so", {-25536, 0, 0}}, // 40000: older than anything positive
                             {"libE.so", {1, 0, 0}},      // not installed
                             {"Executive.orkv", {1, 0, 0}}});
    // The spellings differ from the answer's in places, so entries can match only through their
    // lower-cased keys. "libZ.so" is installed but not in the answer, and yields no result.
    const VersionMap local = Map({{"Orvane6", {6, 0, 12}},
                                  {"liba.so", {6, 0, 12}},
                                  {"libB.so", {6, 0, 12}},
                                  {"libC.so", {6, 0, 0}},
                                  {"libD.so", {6, 0, 0}},
                                  {"libZ.so", {1, 0, 0}}});
    // Updates of installed files come first, then files not installed, each group in key order. An
    // installed file keeps its local spelling, "liba.so", while the URL comes from the answer,
    // "libA.so".
    EXPECT_EQ(Describe(CompareVersions(answer, local)),
              (std::vector<std::string>{
                  "liba.so 6.0.13 over 6.0.12 https://files.example/libA.so sub",
                  "Orvane6 6.1.0 over 6.0.12 https://files.example/ORVANE6 sub",
                  "Executive.orkv 1.0.0 over none https://files.example/Executive.orkv sub",
                  "libE.so 1.0.0 over none https://files.example/libE.so sub"}));
    // Five of the seven entries match an installed file and are removed, including the equal
    // "libB.so" and the older "libC.so". The two left are those reported as not installed. A
    // second comparison with this map would no longer see the five.
    EXPECT_EQ(answer.size(), 2u) << "every matched entry leaves the answer map";
}

TEST(UpdateAnswer, ChecksTravelWithTheUpdate) {
    VersionMap answer = Map({{"a.xmkv", {2, 0, 0}}, {"b.xmkv", {1, 0, 0}}});
    answer.at("a.xmkv").size = 10;
    answer.at("a.xmkv").sha256 = std::string(64, '0');
    answer.at("b.xmkv").size = 20;
    // The installed versions are a temporary that is gone after this statement, so the results
    // must not refer to it.
    const std::vector<UpdateResult> updates = CompareVersions(answer, Map({{"A.XMKV", {1, 0, 0}}}));
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].name, "A.XMKV");
    // Size and digest are carried over both for an update of an installed file and for a new file,
    // and a check that the answer did not give stays absent.
    EXPECT_EQ(updates[0].size, 10u);
    EXPECT_EQ(updates[0].sha256, std::string(64, '0'));
    EXPECT_EQ(updates[1].size, 20u);
    EXPECT_EQ(updates[1].sha256, std::nullopt);
    EXPECT_FALSE(updates[1].IsInstalled());
}

} // namespace
