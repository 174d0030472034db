#pragma once
// File-name templates (the "customize string"): a list of items joined by
// "+", each a quoted literal or a placeholder such as PNAME, FNAME(0,8),
// U_TNAME- or DIGIT(0001). Parse() checks a template and keeps its items;
// Format() expands it for one picture.
//
// A template may hold one sequence number, DIGIT(n): each expansion gives out
// n and writes n+1 back into the template text, zero-padded to the width the
// number was written with. The project copies the advanced text into its
// header, so the next number survives a save and a reopen.
//
// The expansion is a path below the picture folder: values that keep "/" or
// "\" (PATH, RPATH, literals) make subfolders, but it never climbs out of the
// folder and never holds a control character (see SafeRelativePath.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/FileNameToken.h"
#include "core/FileNameUrl.h"

class CImageInfo;

// The placeholders, in index order: 0-13 texts, 14 the sequence number,
// 15-20 numbers of the picture.
enum FileNameKeyword : int {
    FNK_PNAME = 0,
    FNK_TNAME,
    FNK_SITE,
    FNK_PATH,
    FNK_FNAME,
    FNK_EXT,
    FNK_RSITE,
    FNK_RPATH,
    FNK_RFNAME,
    FNK_REXT,
    FNK_NOTE,
    FNK_UID,
    FNK_FDATE,
    FNK_DDATE,
    FNK_DIGIT,
    FNK_WIDTH,
    FNK_HEIGHT,
    FNK_COLOR,
    FNK_DPI,
    FNK_TYPE,
    FNK_SIZE,
    FNK_COUNT
};

extern const char* const FileNameKeywords[FNK_COUNT];

class CFNameCustomize {
public:
    CFNameCustomize() = default;
    explicit CFNameCustomize(std::string_view templateText) : m_strTemplate(templateText) {}
    virtual ~CFNameCustomize() = default;

    void SetTemplate(std::string_view templateText) { m_strTemplate.assign(templateText); }
    // The template text; after an expansion it shows the next sequence number.
    const std::string& GetTemplate() const { return m_strTemplate; }
    // The message of the last failed parse; empty after a successful one.
    const std::string& GetErrorText() const { return m_strError; }

    // 1 when the whole template is valid (the items are then kept), else 0
    // with the message in the error text.
    int Parse();

    // Expands the parsed template for one picture. `picture` holds the parts of
    // the picture's URL; `referrer` is a URL text, split here. `fileDate` is
    // the picture's file date as "yyyy-mm-dd". A template with a sequence
    // number gives out the next number and advances the template text.
    std::string Format(const FileNameUrl& picture, std::string_view referrer, const CImageInfo& info,
                       std::string_view note, std::string_view taskName, std::string_view projectName,
                       std::string_view fileDate);

    // Gives back the last sequence number given out (for a picture that was
    // not kept); 1 when the template has a sequence number.
    int UndoSequence();

    // True when the parsed template holds a sequence number.
    bool HasSequence() const;
    const std::vector<FileNameToken>& Tokens() const { return m_tokens; }

    // Parse steps, public for the template dialog's checks: restart at the
    // template's start and read the first item; read the next item (empty
    // when none is left; a tokenizer message beginning "Error" sets
    // *failed); turn an item's text into a token.
    std::string NextToken(bool* failed);
    std::string Tokenize(bool* failed);
    FileNameToken ParseToken(std::string_view item, size_t itemOffset = 0) const;

private:
    // Writes `value` as the DIGIT item's parameter into the template text.
    void WriteSequence(FileNameToken& digit, int64_t value);
    std::string Value(const FileNameToken& token, const FileNameUrl& picture, const FileNameUrl& referrer,
                      const CImageInfo& info, std::string_view note, std::string_view taskName,
                      std::string_view projectName, std::string_view fileDate);

    std::string m_strError;
    int m_nSequenceSeen = 0;
    std::string m_strTemplate;
    size_t m_nPos = 0;
    size_t m_nItemBegin = 0;  // where the item that Tokenize returned began
    std::vector<FileNameToken> m_tokens;
};
