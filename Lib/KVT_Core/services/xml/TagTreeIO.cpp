#include "services/xml/TagTreeIO.h"

#include "services/xml/Latin1Text.h"
#include "services/xml/TagTreePrivate.h"
#include "services/xml/TagTreeValue.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <istream>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kMallocErrorText = "TagTree: malloc error";
constexpr const char* kAttribErrorText = "TagTree: attrib conversion error";
constexpr const char* kUnknownTagErrorText = "TagTree: unknown tag error";
constexpr const char* kIdTableErrorText = "TagTree: id table error";
constexpr const char* kCharConversionErrorText = "TagTree: char conversion error";
constexpr const char* kFileHandleErrorText = "TagTree: file handle error";

// A chunk must be at least one byte for the loop to end, and within what one parse call takes.
constexpr uint32_t kReadChunkMax = 1u << 30;

const char* ErrorTextOf(uint32_t code) {
    switch (code) {
    case TAGTREE_ERR_MEMORY:
        return kMallocErrorText;
    case TAGTREE_ERR_ATTRIB:
        return kAttribErrorText;
    case TAGTREE_ERR_UNKNOWN_TAG:
        return kUnknownTagErrorText;
    case TAGTREE_ERR_ID_TABLE:
        return kIdTableErrorText;
    case TAGTREE_ERR_CHAR_CONV:
        return kCharConversionErrorText;
    case TAGTREE_ERR_FILE:
        return kFileHandleErrorText;
    default:
        return nullptr;
    }
}

// An element's name or an attribute's value in ISO-8859-1. A text of plain ASCII (every name of
// a schema, most values) is the same in both and is used where it stands, measured in the one
// walk that checks it; only another text is converted, into `storage`. False when it does not
// convert.
bool AsLatin1(const XML_Char* utf8, std::string* storage, std::string_view* latin1) {
    std::size_t length = 0;
    for (; utf8[length] != '\0'; ++length) {
        if (static_cast<unsigned char>(utf8[length]) >= 0x80) {
            if (!Utf8ToLatin1(utf8, storage)) {
                return false;
            }
            *latin1 = *storage;
            return true;
        }
    }
    *latin1 = std::string_view(utf8, length);
    return true;
}

bool IsAscii(const char* text) {
    for (; *text != '\0'; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80) {
            return false;
        }
    }
    return true;
}

// An element being read, with the character data collected for it so far.
struct OpenElement {
    TAG_NODE_T* node;      // none for an element ignored after a failure
    TAG_NODE_T* lastChild; // children are appended in constant time
    std::string text;
    bool textFailed = false; // an error was recorded for its text; it is not converted
};

// A tag's data block with every attribute's default converted, made at the tag's first element
// of a read: an element then converts only the attributes it gives. Unusable for a tag whose
// attributes share bytes or whose defaults do not convert; its elements convert row by row.
// Also what matching an element's attributes needs to know of the tag's rows.
struct DefaultBlock {
    enum class State : uint8_t { Unmade, Usable, Unusable };
    State state = State::Unmade;
    std::vector<uint8_t> bytes;
    std::size_t rows = 0;       // attribute rows of the tag
    bool namesDistinct = false; // no two rows share a name: a match ends an attribute's search
};

// The values of one read converted so far, by value type and text. A definition gives the same
// few values again and again (versions, types, access letters, sizes, flags), and converting a
// number, a range list or a set of flag names costs far more than finding it here. Converting is
// a function of the type and the text alone, so a value found here is the bytes the conversion
// would write into zeroed storage; only values that converted are kept.
class ConvertedValues {
public:
    // Converts the text into the zeroed storage of its type as TagValue_ConvertAttributeText
    // does, taking the bytes of an earlier conversion of the same type and text.
    bool Convert(const TAG_VALTYPE_T& type, std::string_view text, uint8_t* storage,
                 std::size_t size, std::size_t available) {
        if (!Keeps(type, text, size, available)) {
            return TagValue_ConvertAttributeText(type, text, storage, available);
        }
        Entry& entry = m_entries[SlotOf(type, text)];
        if (entry.type == &type && entry.length == text.size() &&
            std::memcmp(entry.text, text.data(), text.size()) == 0) {
            std::memcpy(storage, entry.bytes, size);
            return true;
        }
        if (!TagValue_ConvertAttributeText(type, text, storage, available)) {
            return false;
        }
        entry.type = &type;
        entry.length = static_cast<uint8_t>(text.size());
        std::memcpy(entry.text, text.data(), text.size());
        std::memcpy(entry.bytes, storage, size);
        return true;
    }

private:
    static constexpr std::size_t kTextMax = 24;
    static constexpr std::size_t kBytesMax = 40; // a range list of eight pairs and its counts
    static constexpr std::size_t kSlots = 256;
    struct Entry {
        const TAG_VALTYPE_T* type = nullptr; // none: the slot is free
        uint8_t length = 0;
        char text[kTextMax];
        uint8_t bytes[kBytesMax];
    };

    // Converting a text is copying it, so only numbers, names and ranges are worth keeping.
    static bool Keeps(const TAG_VALTYPE_T& type, std::string_view text, std::size_t size,
                      std::size_t available) {
        return type.kind != TAG_KIND_ID && type.kind != TAG_KIND_TEXT64 &&
               type.kind != TAG_KIND_TEXT128 && text.size() <= kTextMax && size != 0 &&
               size <= kBytesMax && size <= available;
    }

    static std::size_t SlotOf(const TAG_VALTYPE_T& type, std::string_view text) {
        uint32_t hash = 2166136261u ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&type));
        for (const char c : text) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
        return (hash ^ (hash >> 16)) & (kSlots - 1);
    }

    std::vector<Entry> m_entries = std::vector<Entry>(kSlots);
};

struct ReadContext {
    TAG_TREE* tree = nullptr;
    XML_Parser parser = nullptr;
    TAG_NODE_T placeholder{}; // its first child becomes the root
    std::vector<OpenElement> open;
    bool memoryFailed = false;
    bool stoppedForMemory = false; // the parser was stopped, but the error is TAGTREE_ERR_MEMORY
    bool textHandled = false;      // the character data handler is set
    std::string
        name; // a name that is not plain ASCII, converted; its storage kept between elements
    std::vector<DefaultBlock> defaults; // by dictionary row
    ConvertedValues converted;
};

bool LimitReached(const TAG_TREE* tree) {
    return tree->nodeLimit != 0 && tree->nodesRead >= tree->nodeLimit;
}

void RecordOffendingName(TAG_TREE* tree, std::string_view name) {
    const std::size_t length = std::min(name.size(), kTagLineSize - 1);
    std::memcpy(tree->offendingName, name.data(), length);
    tree->offendingName[length] = '\0';
}

void RecordMemoryError(ReadContext* context) {
    TagTree_RecordError(context->tree, TAGTREE_ERR_MEMORY);
    context->memoryFailed = true;
}

// The element stack no longer matches the document, so parsing cannot go on.
void StopForMemory(ReadContext* context) {
    RecordMemoryError(context);
    context->stoppedForMemory = true;
    XML_StopParser(context->parser, XML_FALSE);
}

// Whether the element's attribute name (UTF-8) is the schema's name (ISO-8859-1). Plain ASCII
// is the same in both, so names are compared as they stand up to the first other character;
// a name with one is converted first. The schema's name is walked once, its end found on the way.
bool SameName(const XML_Char* utf8, const char (&name)[kTagNameSize], std::string* scratch) {
    std::size_t index = 0;
    for (; index < kTagNameSize && name[index] != '\0'; ++index) {
        if (static_cast<unsigned char>(name[index]) >= 0x80) {
            return Utf8ToLatin1(utf8, scratch) && *scratch == TagTree_NameOf(name);
        }
        if (utf8[index] != name[index]) {
            return false;
        }
    }
    return utf8[index] == '\0';
}

// The value of the XML attribute of that name, or none.
const char* FindXmlAttribute(const XML_Char** attributes, const char (&name)[kTagNameSize],
                             std::string* scratch) {
    for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2) {
        if (SameName(pair[0], name, scratch)) {
            return pair[1];
        }
    }
    return nullptr;
}

// Schema rows that one element's attributes are matched against at once; a tag with more
// rows has its attributes looked up row by row.
constexpr std::size_t kMatchedRowsMax = 64;

std::size_t CountRows(const TAG_ATTRIB_T* attribs) {
    std::size_t rows = 0;
    while (attribs[rows].valType != nullptr) {
        ++rows;
    }
    return rows;
}

bool NamesDistinct(const TAG_ATTRIB_T* attribs, std::size_t rows) {
    for (std::size_t one = 0; one < rows; ++one) {
        for (std::size_t other = one + 1; other < rows; ++other) {
            if (TagTree_NameOf(attribs[one].name) == TagTree_NameOf(attribs[other].name)) {
                return false;
            }
        }
    }
    return true;
}

// Finds the value of every schema row among the element's attributes, a first character that
// differs ruling a row out at once. Elements mostly give their attributes in schema order, so
// each search starts after the row the last one matched and, when no two rows share a name,
// ends at its match; rows that share a name share the value. False when the tag has too many
// rows for the table.
bool MatchAttributes(const TAG_ATTRIB_T* attribs, std::size_t rows, bool namesDistinct,
                     const XML_Char** attributes, const char* (&values)[kMatchedRowsMax],
                     std::string* scratch) {
    if (rows > kMatchedRowsMax) {
        return false;
    }
    std::fill(values, values + rows, nullptr);
    std::size_t start = 0;
    for (const XML_Char** pair = attributes; pair[0] != nullptr; pair += 2) {
        const char first = pair[0][0];
        for (std::size_t step = 0; step < rows; ++step) {
            const std::size_t row = start + step < rows ? start + step : start + step - rows;
            const char(&name)[kTagNameSize] = attribs[row].name;
            const bool mayMatch = name[0] == first || static_cast<unsigned char>(name[0]) >= 0x80;
            if (mayMatch && values[row] == nullptr && SameName(pair[0], name, scratch)) {
                values[row] = pair[1];
                if (namesDistinct) {
                    start = row + 1 < rows ? row + 1 : 0;
                    break;
                }
            }
        }
    }
    return true;
}

// Whether each attribute's storage lies within the block and apart from every other's, so that
// the order in which they are converted does not matter.
bool AttributesApart(const TAG_TYPE_T* row) {
    std::size_t count = 0;
    for (; row->attribs[count].valType != nullptr; ++count) {
        if (count == kMatchedRowsMax) {
            return false;
        }
    }
    for (std::size_t one = 0; one < count; ++one) {
        const TAG_ATTRIB_T& a = row->attribs[one];
        const std::size_t aSize = TagValue_StorageSize(*a.valType);
        if (aSize == 0 || a.offset + aSize > row->dataSize) {
            return false;
        }
        for (std::size_t other = one + 1; other < count; ++other) {
            const TAG_ATTRIB_T& b = row->attribs[other];
            const std::size_t bSize = TagValue_StorageSize(*b.valType);
            if (a.offset < b.offset + bSize && b.offset < a.offset + aSize) {
                return false;
            }
        }
    }
    return true;
}

void MakeDefaultBlock(const TAG_TYPE_T* row, DefaultBlock* block) {
    block->state = DefaultBlock::State::Unusable;
    block->rows = CountRows(row->attribs);
    block->namesDistinct =
        block->rows <= kMatchedRowsMax && NamesDistinct(row->attribs, block->rows);
    if (!AttributesApart(row)) {
        return;
    }
    block->bytes.assign(row->dataSize, 0);
    for (const TAG_ATTRIB_T* attrib = row->attribs; attrib->valType != nullptr; ++attrib) {
        if (attrib->defaultText != nullptr &&
            !TagValue_ConvertAttribute(*attrib->valType, attrib->defaultText,
                                       block->bytes.data() + attrib->offset,
                                       row->dataSize - attrib->offset)) {
            return;
        }
    }
    block->state = DefaultBlock::State::Usable;
}

// Starts from the tag's converted defaults and converts only what the element gives.
bool ConvertGivenAttributes(const TAG_TYPE_T* row, const DefaultBlock& block,
                            const char* const* matched, uint8_t* data, ConvertedValues* converted) {
    std::memcpy(data, block.bytes.data(), row->dataSize);
    std::string value;
    for (const TAG_ATTRIB_T* attrib = row->attribs; attrib->valType != nullptr; ++attrib) {
        const char* given = matched[attrib - row->attribs];
        if (given == nullptr) {
            if (attrib->defaultText == nullptr) {
                return false;
            }
            continue;
        }
        std::string_view text;
        const std::size_t size = TagValue_StorageSize(*attrib->valType);
        // An empty value leaves its storage as zeroes, not as the default.
        std::memset(data + attrib->offset, 0, size);
        if (!AsLatin1(given, &value, &text) ||
            !converted->Convert(*attrib->valType, text, data + attrib->offset, size,
                                row->dataSize - attrib->offset)) {
            return false;
        }
    }
    return true;
}

// Fills a zeroed data block row by row from the element's attributes or their defaults.
bool ConvertAttributes(const TAG_TYPE_T* row, const XML_Char** attributes, uint8_t* data,
                       DefaultBlock* block, ConvertedValues* converted) {
    if (row->attribs == nullptr) {
        return true;
    }
    std::string scratch;
    std::string value;
    if (block != nullptr && block->state == DefaultBlock::State::Unmade) {
        MakeDefaultBlock(row, block);
    }
    const char* matched[kMatchedRowsMax];
    const bool allMatched = block != nullptr
                                ? MatchAttributes(row->attribs, block->rows, block->namesDistinct,
                                                  attributes, matched, &scratch)
                                : MatchAttributes(row->attribs, CountRows(row->attribs), false,
                                                  attributes, matched, &scratch);
    if (allMatched && block != nullptr && block->state == DefaultBlock::State::Usable) {
        return ConvertGivenAttributes(row, *block, matched, data, converted);
    }
    for (const TAG_ATTRIB_T* attrib = row->attribs; attrib->valType != nullptr; ++attrib) {
        const auto position = static_cast<std::size_t>(attrib - row->attribs);
        const char* text =
            allMatched ? matched[position] : FindXmlAttribute(attributes, attrib->name, &scratch);
        if (text != nullptr) {
            // A value of plain ASCII is ISO-8859-1 already.
            if (!IsAscii(text)) {
                if (!Utf8ToLatin1(text, &value)) {
                    return false;
                }
                text = value.c_str();
            }
        } else {
            text = attrib->defaultText;
        }
        if (attrib->offset > row->dataSize ||
            !TagValue_ConvertAttribute(*attrib->valType, text, data + attrib->offset,
                                       row->dataSize - attrib->offset)) {
            return false;
        }
    }
    return true;
}

void AppendToOpenElement(ReadContext* context, TAG_NODE_T* node) {
    OpenElement& parent = context->open.back();
    node->parent = parent.node;
    if (parent.lastChild == nullptr) {
        parent.node->firstChild = node;
    } else {
        parent.lastChild->nextSibling = node;
    }
    parent.lastChild = node;
}

void FillNodeData(ReadContext* context, TAG_NODE_T* node, std::string_view name,
                  const XML_Char** attributes) {
    TAG_TREE* tree = context->tree;
    const TAG_TYPE_T* row = TagTree_RowOf(tree, node);
    if (row->dataSize == 0) {
        return;
    }
    DefaultBlock* block =
        node->tag < context->defaults.size() ? &context->defaults[node->tag] : nullptr;
    if (!ConvertAttributes(row, attributes, node->data, block, &context->converted)) {
        // The block belongs to the node's own allocation; the node just no longer shows it.
        node->data = nullptr;
        RecordOffendingName(tree, name);
        TagTree_RecordError(tree, TAGTREE_ERR_ATTRIB);
    }
}

// Past the node limit every handler ignores what it is given, and the rest of the document is
// only checked by the parser; without handlers it need not hand anything over.
void StopHandlers(ReadContext* context) {
    XML_SetElementHandler(context->parser, nullptr, nullptr);
    XML_SetCharacterDataHandler(context->parser, nullptr);
    context->textHandled = false;
}

void XMLCALL OnCharacterData(void* userData, const XML_Char* text, int length);

// Whether the character data of the innermost open element is collected at all: an element
// ignored after a failure, one whose text already failed and one of a tag without content drop
// theirs.
bool TakesText(const ReadContext* context) {
    const OpenElement& element = context->open.back();
    return element.node != nullptr && !element.textFailed &&
           TagTree_RowOf(context->tree, element.node)->contentType != TAG_CONTENT_NONE;
}

// Most elements of a definition take no text, yet every line break and indentation between
// them is character data: the parser converts it and calls the handler, run by run, for
// nothing. The handler is set only while the innermost open element takes text.
void HandleTextOfInnermost(ReadContext* context) {
    const bool wanted = TakesText(context);
    if (wanted != context->textHandled) {
        XML_SetCharacterDataHandler(context->parser, wanted ? OnCharacterData : nullptr);
        context->textHandled = wanted;
    }
}

void StartElement(ReadContext* context, const XML_Char* utf8Name, const XML_Char** attributes) {
    TAG_TREE* tree = context->tree;
    if (LimitReached(tree)) {
        return;
    }
    if (context->open.size() > kTagReadMaxDepth) {
        XML_StopParser(context->parser, XML_FALSE);
        return;
    }
    if (context->open.back().node == nullptr) {
        context->open.push_back(OpenElement{nullptr, nullptr, {}});
        HandleTextOfInnermost(context);
        return;
    }
    std::string_view name;
    uint32_t tag = 0;
    if (AsLatin1(utf8Name, &context->name, &name)) {
        tag = TagTree_FindTagNamed(tree, name);
    } else {
        context->name = Utf8ToLatin1Lossy(utf8Name);
        name = context->name;
    }
    TAG_NODE_T* node = TagTree_AllocPooledNode(tree, tag != 0 ? tree->dictionary[tag].dataSize : 0);
    if (node == nullptr) {
        RecordMemoryError(context);
        context->open.push_back(OpenElement{nullptr, nullptr, {}});
        HandleTextOfInnermost(context);
        return;
    }
    node->tag = tag;
    AppendToOpenElement(context, node);
    if (node->tag == 0) {
        RecordOffendingName(tree, name);
        ++tree->unknownTags;
        TagTree_RecordError(tree, TAGTREE_ERR_UNKNOWN_TAG);
    } else {
        FillNodeData(context, node, name, attributes);
    }
    if (!TagTree_AppendId(tree, node)) {
        RecordOffendingName(tree, name);
        TagTree_RecordError(tree, TAGTREE_ERR_ID_TABLE);
    }
    TagTree_CountUp(&tree->nodesRead);
    context->open.push_back(OpenElement{node, nullptr, {}});
    tree->currentNode = node;
    if (LimitReached(tree)) {
        StopHandlers(context);
    } else {
        HandleTextOfInnermost(context);
    }
}

void CharacterData(ReadContext* context, const XML_Char* utf8, int length) {
    TAG_TREE* tree = context->tree;
    OpenElement& element = context->open.back();
    if (LimitReached(tree) || element.node == nullptr || element.textFailed) {
        return;
    }
    const uint32_t contentType = TagTree_RowOf(tree, element.node)->contentType;
    if (contentType == TAG_CONTENT_NONE) {
        return;
    }
    // Converted straight onto the collected text; a run that fails is taken off again.
    const std::size_t before = element.text.size();
    const bool converted =
        AppendUtf8AsLatin1(std::string_view(utf8, static_cast<std::size_t>(length)), &element.text);
    // Numeric content is converted to at most kTagTextMax bytes when the element ends; kept
    // text must fit the node as it stands.
    const std::size_t limit = contentType == TAG_CONTENT_TEXT ? kTagTextMax : UINT32_MAX;
    if (!converted || element.text.size() > limit) {
        element.text.resize(before);
        element.textFailed = true;
        TagTree_RecordError(tree, TAGTREE_ERR_CHAR_CONV);
    }
}

bool KeepBytes(TAG_NODE_T* node, const void* bytes, std::size_t length) {
    if (length == 0) {
        return true;
    }
    node->text = TagTree_CopyBytes(bytes, length);
    if (node->text == nullptr) {
        return false;
    }
    node->textLength = static_cast<uint32_t>(length);
    return true;
}

// Hands the collected text to the node as it stands; text that cannot be held is dropped.
bool KeepText(TAG_NODE_T* node, const std::string& text) {
    return text.size() > kTagTextMax || KeepBytes(node, text.data(), text.size());
}

void FinishText(ReadContext* context, const OpenElement& element) {
    TAG_TREE* tree = context->tree;
    const uint32_t contentType = TagTree_RowOf(tree, element.node)->contentType;
    bool kept = true;
    if (contentType == TAG_CONTENT_NONE) {
        return;
    }
    if (contentType == TAG_CONTENT_TEXT || element.textFailed) {
        kept = KeepText(element.node, element.text);
    } else {
        std::vector<uint8_t> bytes;
        if (TagValue_ConvertContent(contentType, element.text, &bytes) &&
            bytes.size() <= kTagTextMax) {
            kept = KeepBytes(element.node, bytes.data(), bytes.size());
        } else {
            TagTree_RecordError(tree, TAGTREE_ERR_CHAR_CONV);
            kept = KeepText(element.node, element.text);
        }
    }
    if (!kept) {
        RecordMemoryError(context);
    }
}

void EndElement(ReadContext* context) {
    TAG_TREE* tree = context->tree;
    if (LimitReached(tree) || context->open.size() <= 1) {
        return;
    }
    const OpenElement& element = context->open.back();
    if (element.node != nullptr) {
        FinishText(context, element);
    }
    context->open.pop_back();
    tree->currentNode = context->open.back().node;
    HandleTextOfInnermost(context);
}

// Elements still open when the read ends keep what they collected, unconverted.
void KeepOpenTexts(ReadContext* context) {
    for (std::size_t index = 1; index < context->open.size(); ++index) {
        const OpenElement& element = context->open[index];
        if (element.node != nullptr &&
            TagTree_RowOf(context->tree, element.node)->contentType != TAG_CONTENT_NONE &&
            !KeepText(element.node, element.text)) {
            RecordMemoryError(context);
        }
    }
}

// Expat is C: no exception may leave a handler.
void XMLCALL OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto* context = static_cast<ReadContext*>(userData);
    try {
        StartElement(context, name, attributes);
    } catch (const std::bad_alloc&) {
        StopForMemory(context);
    }
}

void XMLCALL OnEndElement(void* userData, const XML_Char*) {
    auto* context = static_cast<ReadContext*>(userData);
    try {
        EndElement(context);
    } catch (const std::bad_alloc&) {
        StopForMemory(context);
    }
}

void XMLCALL OnCharacterData(void* userData, const XML_Char* text, int length) {
    auto* context = static_cast<ReadContext*>(userData);
    try {
        CharacterData(context, text, length);
    } catch (const std::bad_alloc&) {
        context->open.back().text.clear();
        context->open.back().textFailed = true;
        RecordMemoryError(context);
    }
}

void ResetForRead(TAG_TREE* tree, bool stopAtFirstError) {
    // Nodes left from an earlier read would keep their identifiers in the index and make every
    // identifier of this read a duplicate.
    TagTree_FreeNodes(tree);
    tree->nodesRead = 0;
    tree->errorCount = 0;
    tree->errorCode = TAGTREE_OK;
    tree->errorText = nullptr;
    tree->parserErrorCode = 0;
    tree->parserErrorLine = 0;
    tree->offendingName[0] = '\0';
    tree->stopAtFirstError = stopAtFirstError;
}

using ChunkSource = std::function<std::size_t(char* buffer, std::size_t size)>;

void ParseChunks(ReadContext* context, const ChunkSource& source, char* buffer, uint32_t chunk) {
    TAG_TREE* tree = context->tree;
    for (;;) {
        const std::size_t got = source(buffer, chunk);
        const bool final = got < chunk;
        if (XML_Parse(context->parser, buffer, static_cast<int>(got), final) == XML_STATUS_ERROR) {
            if (!context->stoppedForMemory) {
                TagTree_RecordError(tree, TAGTREE_ERR_PARSER);
            }
            return;
        }
        if (final) {
            return;
        }
        if (tree->stopAtFirstError ? tree->errorCode != TAGTREE_OK : context->memoryFailed) {
            return;
        }
    }
}

void RecordErrorDetails(ReadContext* context) {
    TAG_TREE* tree = context->tree;
    if (tree->errorCode == TAGTREE_OK) {
        return;
    }
    const XML_Size line = XML_GetCurrentLineNumber(context->parser);
    tree->parserErrorLine = static_cast<uint16_t>(std::min<XML_Size>(line, UINT16_MAX));
    if (tree->errorCode == TAGTREE_ERR_PARSER) {
        const XML_Error code = XML_GetErrorCode(context->parser);
        tree->parserErrorCode = static_cast<uint32_t>(code);
        tree->errorText = XML_ErrorString(code);
    } else {
        tree->errorText = ErrorTextOf(tree->errorCode);
    }
}

bool ReadFrom(TAG_TREE* tree, bool haveSource, const ChunkSource& source, bool stopAtFirstError) {
    if (tree == nullptr) {
        return false;
    }
    const uint32_t chunk =
        tree->readChunk == 0 ? kTagDefaultReadChunk : std::min(tree->readChunk, kReadChunkMax);
    char* buffer = new (std::nothrow) char[chunk];
    if (buffer == nullptr) {
        return false;
    }
    ResetForRead(tree, stopAtFirstError);
    TagTree_BeginIdAppends(tree);
    ReadContext context;
    context.tree = tree;
    tree->currentNode = &context.placeholder;
    bool built = false;
    if (!haveSource) {
        TagTree_RecordError(tree, TAGTREE_ERR_FILE);
        tree->errorText = kFileHandleErrorText;
    } else if ((context.parser = XML_ParserCreate(nullptr)) == nullptr) {
        TagTree_RecordError(tree, TAGTREE_ERR_MEMORY);
        tree->errorText = kMallocErrorText;
    } else {
        try {
            context.defaults.resize(tree->dictionaryCount);
            context.open.push_back(OpenElement{&context.placeholder, nullptr, {}});
            XML_SetUserData(context.parser, &context);
            XML_SetElementHandler(context.parser, OnStartElement, OnEndElement);
            HandleTextOfInnermost(&context);
            ParseChunks(&context, source, buffer, chunk);
            KeepOpenTexts(&context);
        } catch (const std::bad_alloc&) {
            RecordMemoryError(&context);
        }
        RecordErrorDetails(&context);
        XML_ParserFree(context.parser);
        built = true;
    }
    if (built) {
        tree->totalNodesRead = static_cast<uint16_t>(
            std::min<uint32_t>(uint32_t{tree->totalNodesRead} + tree->nodesRead, UINT16_MAX));
        tree->root = context.placeholder.firstChild;
        if (tree->root != nullptr) {
            tree->root->parent = nullptr;
        }
    }
    TagTree_EndIdAppends(tree);
    tree->currentNode = nullptr;
    delete[] buffer;
    return tree->errorCount == 0;
}

// Collects what one write prints; false once any print fails.
class Printer {
public:
    explicit Printer(std::function<bool(std::string_view)> put) : m_put(std::move(put)) {}
    void Print(std::string_view text) {
        if (!text.empty() && !m_put(text)) {
            m_ok = false;
        }
    }
    void Fail() { m_ok = false; }
    bool Ok() const { return m_ok; }

private:
    std::function<bool(std::string_view)> m_put;
    bool m_ok = true;
};

void AppendTabs(std::string* line, uint16_t depth) {
    line->append(depth, '\t');
}

std::string_view TagNameOf(const TAG_TREE* tree, const TAG_NODE_T* node) {
    return TagTree_NameOf(TagTree_RowOf(tree, node)->name);
}

// Appends the attributes that differ from their defaults; false when a value cannot be
// formatted, which stops the element's attributes.
bool AppendAttributes(const TAG_TYPE_T* row, const uint8_t* data, std::string* line) {
    std::string value;
    std::string escaped;
    for (const TAG_ATTRIB_T* attrib = row->attribs; attrib->valType != nullptr; ++attrib) {
        if (attrib->offset > row->dataSize ||
            !TagValue_FormatAttribute(*attrib->valType, data + attrib->offset,
                                      row->dataSize - attrib->offset, &value)) {
            return false;
        }
        if (attrib->defaultText != nullptr && value == attrib->defaultText) {
            continue;
        }
        if (!TagValue_Escape(value, &escaped, TagEscapeContext::Attribute)) {
            return false;
        }
        line->push_back(' ');
        line->append(TagTree_NameOf(attrib->name));
        line->append("=\"");
        line->append(escaped);
        line->push_back('"');
    }
    return true;
}

bool AppendContent(const TAG_TYPE_T* row, const TAG_NODE_T* node, uint16_t contentDepth,
                   std::string* line) {
    const std::string_view text(reinterpret_cast<const char*>(node->text), node->textLength);
    std::string formatted;
    switch (row->contentType) {
    case TAG_CONTENT_NONE:
        return true;
    case TAG_CONTENT_TEXT:
        if (!TagValue_Escape(text, &formatted, TagEscapeContext::ElementText)) {
            return false;
        }
        break;
    default:
        if (!TagValue_FormatContent(row->contentType, node->text, node->textLength, contentDepth,
                                    &formatted)) {
            return false;
        }
        break;
    }
    line->append(formatted);
    return true;
}

// Prints the element's start: the line feed and tabs, its name, attributes and, when it has
// any, its content. Returns whether the element stays open for children or its end tag.
bool PrintStart(TAG_TREE* tree, const TAG_NODE_T* node, uint16_t depth, Printer* printer) {
    const TAG_TYPE_T* row = TagTree_RowOf(tree, node);
    std::string line = "\n";
    AppendTabs(&line, depth);
    line.push_back('<');
    line.append(TagNameOf(tree, node));
    if (node->data != nullptr && row->attribs != nullptr &&
        !AppendAttributes(row, node->data, &line)) {
        printer->Fail();
    }
    if (node->text == nullptr && node->firstChild == nullptr) {
        line.append("/>");
        printer->Print(line);
        return false;
    }
    line.push_back('>');
    if (node->text != nullptr && !AppendContent(row, node, depth + 1, &line)) {
        printer->Fail();
    }
    printer->Print(line);
    return true;
}

void PrintEnd(TAG_TREE* tree, const TAG_NODE_T* node, uint16_t depth, Printer* printer) {
    std::string line;
    if (node->text == nullptr) {
        line.push_back('\n');
        AppendTabs(&line, depth);
    }
    line.append("</");
    line.append(TagNameOf(tree, node));
    line.push_back('>');
    printer->Print(line);
}

// Writes the root and its following siblings, walking down and back up the parent links so
// that no depth of document can exhaust the stack.
void PrintElements(TAG_TREE* tree, Printer* printer) {
    TAG_NODE_T* node = tree->root;
    uint16_t depth = 0;
    while (node != nullptr) {
        tree->depth = depth;
        TagTree_CountUp(&tree->nodesWritten);
        const bool open = PrintStart(tree, node, depth, printer);
        if (open && node->firstChild != nullptr) {
            node = node->firstChild;
            ++depth;
            continue;
        }
        if (open) {
            PrintEnd(tree, node, depth, printer);
        }
        while (node != nullptr && node->nextSibling == nullptr) {
            if (depth == 0 || node->parent == nullptr) {
                node = nullptr;
                break;
            }
            node = node->parent;
            --depth;
            PrintEnd(tree, node, depth, printer);
        }
        if (node != nullptr) {
            node = node->nextSibling;
        }
    }
    tree->depth = 0;
}

bool WriteTo(TAG_TREE* tree, const char* secondLine,
             const std::function<bool(std::string_view)>& put) {
    if (tree == nullptr) {
        return false;
    }
    tree->depth = 0;
    tree->nodesWritten = 0;
    tree->errorCount = 0;
    tree->errorCode = TAGTREE_OK;
    // A document without a root element could not be read back, so nothing is written.
    if (tree->root == nullptr) {
        return false;
    }
    try {
        Printer printer(put);
        const std::string firstLine =
            std::string(tree->firstOutputLine, strnlen(tree->firstOutputLine, kTagLineSize)) + "\n";
        printer.Print(firstLine);
        printer.Print(std::string(secondLine != nullptr ? secondLine : "") + "\n");
        if (!printer.Ok()) {
            return false;
        }
        PrintElements(tree, &printer);
        return printer.Ok();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool TagTree_Read(TAG_TREE* tree, std::FILE* file, bool stopAtFirstError) {
    return ReadFrom(
        tree, file != nullptr,
        [file](char* buffer, std::size_t size) { return std::fread(buffer, 1, size, file); },
        stopAtFirstError);
}

bool TagTree_Read(TAG_TREE* tree, std::istream* stream, bool stopAtFirstError) {
    return ReadFrom(
        tree, stream != nullptr,
        [stream](char* buffer, std::size_t size) {
            stream->read(buffer, static_cast<std::streamsize>(size));
            return static_cast<std::size_t>(stream->gcount());
        },
        stopAtFirstError);
}

bool TagTree_Write(TAG_TREE* tree, const char* secondLine, std::FILE* file) {
    if (file == nullptr) {
        return false;
    }
    return WriteTo(tree, secondLine, [file](std::string_view text) {
        return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    });
}

bool TagTree_Write(TAG_TREE* tree, const char* secondLine, std::ostream* stream) {
    if (stream == nullptr) {
        return false;
    }
    return WriteTo(tree, secondLine, [stream](std::string_view text) {
        stream->write(text.data(), static_cast<std::streamsize>(text.size()));
        return stream->good();
    });
}
