// The program's identifier and its description comments, one per view level (1 Engineering,
// 2 Advanced, 3 Standard, 4 Lite), as the description dialog shows and edits them: which levels
// a GUI mode may read, the texts as last read or written, and writing them back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class KI_OrvProg;

class ProgramDescription {
public:
    static constexpr int kEngineering = 1;
    static constexpr int kAdvanced = 2;
    static constexpr int kStandard = 3;
    static constexpr int kLite = 4;

    // The levels the mode may read, the most privileged first.
    static std::vector<int> LevelsOfMode(int mode);
    // The interface text naming the level in the level list.
    static std::uint32_t LevelText(int level);

    // Reads what the mode may see; without a facade there is nothing to read or write.
    ProgramDescription(KI_OrvProg* facade, int mode);

    // The levels the program has a description of, in list order.
    const std::vector<int>& Levels() const { return m_levels; }
    // Empty when the level has none.
    const std::string& Text(int level) const;
    // Writes the text through the level's setter and keeps it as the level's text.
    void Write(int level, const std::string& text);

    const std::optional<std::string>& ProgramId() const { return m_programId; }
    // Whether the mode may change the identifier (Engineering and Advanced, with an Advanced
    // description present).
    bool ProgramIdWritable() const { return m_idWritable; }
    void WriteProgramId(const std::string& text);

private:
    // Any level outside 1 to 3 is the Lite one.
    static int Normalised(int level);

    KI_OrvProg* m_facade;
    std::vector<int> m_levels;
    std::map<int, std::string> m_texts;
    std::optional<std::string> m_programId;
    bool m_idWritable = false;
};
