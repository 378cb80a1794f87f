/*
 * Finds the version record in an ELF file through a callback that reads byte ranges, so the whole
 * file is never held in memory. Find checks the identification bytes and picks byte order and
 * field layout; ElfFile then reads the section table, looks for the section by name, and passes
 * the text after the magic to ParseLines. The section table must be read first, since the other
 * steps use its offset, entry size and count. A failed read or a value out of bounds ends the
 * search with no record.
 */
#include "version/VersionRecord.h"

#include <array>
#include <vector>

namespace version_record {

namespace {

constexpr std::uint32_t kNoBitsSection = 8;      // SHT_NOBITS: a section with no bytes in the file
constexpr std::uint16_t kExtendedIndex = 0xFFFF; // SHN_XINDEX
// Extended numbering allows many sections; none of ours comes near this.
constexpr std::uint64_t kMaxSections = 1u << 20;

// Reads the fixed-width fields of one ELF file in its byte order.
class ElfReader {
public:
    ElfReader(const ReadAt& read, bool bigEndian) : m_read(read), m_bigEndian(bigEndian) {}

    // The width may be at most 8, the size of the buffer. Bytes are taken from the most
    // significant down: the little-endian pair 34 12 is read at index 1, then 0, and gives 0x1234.
    bool Unsigned(std::uint64_t offset, std::size_t width, std::uint64_t& value) const {
        std::array<unsigned char, 8> bytes{};
        if (!m_read(offset, width, bytes.data())) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t index = m_bigEndian ? i : width - 1 - i;
            value = (value << 8) | bytes[index];
        }
        return true;
    }

    bool Bytes(std::uint64_t offset, std::size_t size, void* out) const {
        return m_read(offset, size, out);
    }

private:
    // Held by reference, so the callback must outlive the reader; Find's own parameter does.
    const ReadAt& m_read;
    bool m_bigEndian;
};

// Where the fields of the file header and of a section header lie, by the file's class.
struct Layout {
    std::size_t word;          // width of addresses and offsets
    std::uint64_t shoff;       // e_shoff
    std::uint64_t shentsize;   // e_shentsize
    std::uint64_t shnum;       // e_shnum
    std::uint64_t shstrndx;    // e_shstrndx
    std::uint64_t sectionType; // sh_type within a section header
    std::uint64_t sectionOffset;
    std::uint64_t sectionSize;
    std::uint64_t sectionLink;
    std::uint64_t minimumHeader; // the smallest section header
};

// The values go by position, in the order of Layout's members, so a member added or moved there
// must be moved in both rows. The last one is the header size: 0x28 is 40 bytes for 32-bit files,
// 0x40 is 64 for 64-bit ones.
constexpr Layout kElf32{4, 0x20, 0x2E, 0x30, 0x32, 0x04, 0x10, 0x14, 0x18, 0x28};
constexpr Layout kElf64{8, 0x28, 0x3A, 0x3C, 0x3E, 0x04, 0x18, 0x20, 0x28, 0x40};

struct Section {
    // An offset into the names section, not the name itself.
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

class ElfFile {
public:
    ElfFile(const ReadAt& read, bool bigEndian, const Layout& layout)
        : m_reader(read, bigEndian), m_layout(layout) {}

    std::optional<std::map<std::string, std::string>> FindRecord() {
        if (!ReadSectionTable()) {
            return std::nullopt;
        }
        Section names;
        if (!ReadSection(m_namesIndex, names) || names.type == kNoBitsSection) {
            return std::nullopt;
        }
        // Section 0 is reserved in ELF and never holds content, so the search starts at 1. The
        // first section with the right name decides: if its content is no record, later ones are
        // not tried.
        for (std::uint64_t index = 1; index < m_count; ++index) {
            Section section;
            if (!ReadSection(index, section)) {
                return std::nullopt;
            }
            if (section.type != kNoBitsSection && HasRecordName(names, section)) {
                return ReadRecord(section);
            }
        }
        return std::nullopt;
    }

private:
    bool ReadSectionTable() {
        std::uint64_t count = 0;
        std::uint64_t namesIndex = 0;
        if (!m_reader.Unsigned(m_layout.shoff, m_layout.word, m_tableOffset) ||
            !m_reader.Unsigned(m_layout.shentsize, 2, m_entrySize) ||
            !m_reader.Unsigned(m_layout.shnum, 2, count) ||
            !m_reader.Unsigned(m_layout.shstrndx, 2, namesIndex)) {
            return false;
        }
        // An offset of 0 means the file has no section table. Entries smaller than the layout's
        // header would make the fields of one run into the next.
        if (m_tableOffset == 0 || m_entrySize < m_layout.minimumHeader) {
            return false;
        }
        // With many sections the real count and names index sit in section 0.
        m_count = count;
        m_namesIndex = namesIndex;
        // A count of 0 or a names index of 0xFFFF says that the 16-bit header field could not hold
        // the value; section 0 then carries the count in its size and the index in its link.
        if (count == 0 || namesIndex == kExtendedIndex) {
            Section first;
            if (!ReadSection(0, first)) {
                return false;
            }
            if (count == 0) {
                m_count = first.size;
            }
            if (namesIndex == kExtendedIndex) {
                m_namesIndex = first.link;
            }
        }
        // The limit bounds the search loop whatever the file claims. The second test also refuses
        // a table whose count is still 0.
        return m_count <= kMaxSections && m_namesIndex < m_count;
    }

    bool ReadSection(std::uint64_t index, Section& section) const {
        // With the table at 0x1000 and 64-byte entries, section 3 lies at 0x1000 + 192 = 0x10C0.
        // The product stays small, as the index is below 2^20 and the entry size has 16 bits, but
        // the sum can wrap for a huge table offset; the comparison below catches that.
        const std::uint64_t at = m_tableOffset + index * m_entrySize;
        std::uint64_t name = 0;
        std::uint64_t type = 0;
        std::uint64_t link = 0;
        if (at < m_tableOffset || !m_reader.Unsigned(at, 4, name) ||
            !m_reader.Unsigned(at + m_layout.sectionType, 4, type) ||
            !m_reader.Unsigned(at + m_layout.sectionOffset, m_layout.word, section.offset) ||
            !m_reader.Unsigned(at + m_layout.sectionSize, m_layout.word, section.size) ||
            !m_reader.Unsigned(at + m_layout.sectionLink, 4, link)) {
            return false;
        }
        section.name = static_cast<std::uint32_t>(name);
        section.type = static_cast<std::uint32_t>(type);
        section.link = static_cast<std::uint32_t>(link);
        return true;
    }

    bool HasRecordName(const Section& names, const Section& section) const {
        // The name and its terminating zero must lie inside the names section.
        const std::uint64_t length = kSectionName.size() + 1;
        // Subtracting after the first test cannot wrap, where adding the length to the offset
        // could. The name has 12 characters, so 13 bytes are needed: in a names section of 100
        // bytes an offset of 87 passes and 88 fails.
        if (section.name >= names.size || names.size - section.name < length) {
            return false;
        }
        std::array<char, kSectionName.size() + 1> name{};
        if (!m_reader.Bytes(names.offset + section.name, name.size(), name.data())) {
            return false;
        }
        // The final zero keeps out longer names that merely begin with this one.
        return std::string_view(name.data(), kSectionName.size()) == kSectionName &&
               name.back() == '\0';
    }

    std::optional<std::map<std::string, std::string>> ReadRecord(const Section& section) const {
        // Checked before the buffer is made, because the size is whatever the file says.
        if (section.size > kMaxSectionSize) {
            return std::nullopt;
        }
        std::vector<char> bytes(static_cast<std::size_t>(section.size));
        if (!m_reader.Bytes(section.offset, bytes.size(), bytes.data())) {
            return std::nullopt;
        }
        const std::string_view content(bytes.data(), bytes.size());
        // The magic may stand anywhere in the section; bytes before it are skipped.
        const std::size_t magic = content.find(kMagic);
        if (magic == std::string_view::npos) {
            return std::nullopt;
        }
        // ParseLines copies keys and values into strings, so the map stays valid when the buffer
        // goes.
        return ParseLines(content.substr(magic + kMagic.size()));
    }

    ElfReader m_reader;
    const Layout& m_layout;
    std::uint64_t m_tableOffset = 0;
    std::uint64_t m_entrySize = 0;
    std::uint64_t m_count = 0;
    std::uint64_t m_namesIndex = 0;
};

} // namespace

std::optional<std::map<std::string, std::string>> Find(const ReadAt& read) {
    std::array<unsigned char, 16> ident{};
    if (!read(0, ident.size(), ident.data())) {
        return std::nullopt;
    }
    if (ident[0] != 0x7F || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F') {
        return std::nullopt;
    }
    const unsigned char fileClass = ident[4];
    const unsigned char byteOrder = ident[5];
    // In the ELF identification, class 1 is 32-bit and 2 is 64-bit; order 1 is little-endian and 2
    // is big-endian.
    if ((fileClass != 1 && fileClass != 2) || (byteOrder != 1 && byteOrder != 2)) {
        return std::nullopt;
    }
    ElfFile file(read, byteOrder == 2, fileClass == 2 ? kElf64 : kElf32);
    return file.FindRecord();
}

std::map<std::string, std::string> ParseLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::map<std::string, std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // Only the first equals sign splits, so "Comments=a=b" gives the value "a=b". A line
        // without one is skipped.
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            // emplace does not replace an existing key, which is what keeps the first of two equal
            // keys.
            lines.emplace(std::string(line.substr(0, equals)),
                          std::string(line.substr(equals + 1)));
        }
        // The last line may lack its line end; "A=1\nB=2" still yields both.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace version_record
