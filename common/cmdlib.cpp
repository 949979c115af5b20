// Small text helpers for file names, numbers and script tokens, and the script tokenizer for
// text lumps and scripts.
#include "cmdlib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c_output.h"
#include "version.h"

// Path, number and word helpers that keep no state stand beside a script tokenizer whose result
// lives in two file-wide variables. A caller hands ParseToken a text position, reads the word
// through ParseTokenText and passes the returned position back in until nullptr comes. Every call
// overwrites the one token buffer, so a word needed later must be copied before the next call.
REGISTER_VERSION(cmdlib_cpp);

namespace
{
constexpr size_t TOKEN_BUFFER = 8192;

char Token[TOKEN_BUFFER];
bool AtEnd = false;

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSpace(char c)
{
    // Without the cast, bytes from 128 up would be negative where char is signed and count as
    // blanks. The terminator counts as a blank too, so skipping loops must test for it first.
    return static_cast<unsigned char>(c) <= ' ';
}

bool IsSingleCharToken(char c)
{
    // strchr also matches the terminator of its own list, hence the separate test for '\0'.
    return c != '\0' && strchr("{}()':=", c) != nullptr;
}

// Skips whitespace and "//" comments; the first byte of the next token, or the end.
const char* SkipToToken(const char* pos)
{
    for (;;)
    {
        while (*pos != '\0' && IsSpace(*pos))
            ++pos;
        if (pos[0] != '/' || pos[1] != '/') return pos;
        while (*pos != '\0' && *pos != '\n')
            ++pos;
    }
}

// Appends to the token buffer, dropping what does not fit.
class TokenWriter
{
public:
    TokenWriter() { Token[0] = '\0'; }
    void Add(char c)
    {
        // Keeps one byte for the terminator. The readers still advance over dropped characters, so
        // an overlong token is cut but not split.
        if (m_Length + 1 >= TOKEN_BUFFER) return;
        Token[m_Length++] = c;
        Token[m_Length] = '\0';
    }

private:
    size_t m_Length = 0;
};

const char* ReadQuotedToken(const char* pos, TokenWriter& token)
{
    // There are no escapes, and newlines stay in the token; without a closing quote it runs to the
    // end of the text.
    for (; *pos != '\0'; ++pos)
    {
        if (*pos == '"') return pos + 1;
        token.Add(*pos);
    }
    return pos;
}

const char* ReadPlainToken(const char* pos, TokenWriter& token)
{
    for (; *pos != '\0' && !IsSpace(*pos) && !IsSingleCharToken(*pos); ++pos)
        token.Add(*pos);
    return pos;
}
} // namespace

std::string CopyString(const char* text)
{
    return text != nullptr ? text : "";
}

std::string ToForwardSlashes(std::string path)
{
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string AddDefaultExtension(std::string path, const char* ext)
{
    // Looking only after the last slash keeps a dot in a directory name from counting: "a.b/c"
    // still gets the extension.
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', nameStart) == std::string::npos && ext != nullptr) path += ext;
    return path;
}

std::string FileBaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find('.', start);
    return path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

long ParseHexNumber(const char* text)
{
    if (text == nullptr) return 0;
    unsigned long number = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        const int digit = HexDigitValue(*c);
        if (digit < 0)
        {
            C_Print(PRINT_NORMAL, "Bad hex number: %s\n", text);
            return 0;
        }
        // "1F" gives 1, then 1 * 16 + 15 = 31. Unsigned arithmetic makes too many digits wrap
        // around.
        number = number * 16 + static_cast<unsigned long>(digit);
    }
    return static_cast<long>(number);
}

long ParseNumber(const char* text)
{
    if (text == nullptr) return 0;
    if (text[0] == '$') return ParseHexNumber(text + 1);
    // Only a lowercase x is matched; "0X1F" reaches strtol, which stops at the X and gives 0.
    if (text[0] == '0' && text[1] == 'x') return ParseHexNumber(text + 2);
    return strtol(text, nullptr, 10);
}

bool IsNumeric(const char* text)
{
    if (text == nullptr) return false;
    // An empty text passes, as does "-".
    for (const char* c = text; *c != '\0'; ++c)
        if ((*c < '0' || *c > '9') && *c != '-') return false;
    return true;
}

std::string JoinWords(int first, int argc, const char* const* argv)
{
    std::string text;
    for (int i = first; i < argc; ++i)
    {
        if (i > first) text += ' ';
        text += argv[i];
    }
    return text;
}

bool FileExists(const char* path)
{
    if (path == nullptr || path[0] == '\0') return false;
    FILE* file = fopen(path, "r");
    if (file == nullptr) return false;
    fclose(file);
    return true;
}

const char* ParseToken(const char* text)
{
    TokenWriter token;
    AtEnd = false;
    if (text != nullptr) text = SkipToToken(text);
    if (text == nullptr || *text == '\0')
    {
        AtEnd = true;
        return nullptr;
    }
    // An empty pair of quotes gives an empty token but a non-null position, so only nullptr or
    // ParseTokenAtEnd marks the end.
    if (*text == '"') return ReadQuotedToken(text + 1, token);
    if (IsSingleCharToken(*text))
    {
        token.Add(*text);
        return text + 1;
    }
    return ReadPlainToken(text, token);
}

const char* ParseTokenText()
{
    return Token;
}

bool ParseTokenAtEnd()
{
    return AtEnd;
}
