// Small text helpers for file names, numbers and script tokens, shared by every module.
#pragma once

#include <string>

std::string CopyString(const char* text);
std::string ToForwardSlashes(std::string path);
// Appends ext unless the part after the last '/' already holds a '.'.
std::string AddDefaultExtension(std::string path, const char* ext);
// The text between the last '/' and the first '.' after it.
std::string FileBaseName(const std::string& path);
// Hexadecimal digits in either case; anything else prints "Bad hex number: %s" and gives 0.
long ParseHexNumber(const char* text);
// A leading '$' or "0x" means hexadecimal, else decimal.
long ParseNumber(const char* text);
// Only digits and '-'.
bool IsNumeric(const char* text);
bool FileExists(const char* path);
// The words from first on, joined by blanks.
std::string JoinWords(int first, int argc, const char* const* argv);

// The script tokenizer for text lumps and scripts. Returns the position after the token, or
// nullptr at the end of the text (then ParseTokenAtEnd() is true).
const char* ParseToken(const char* text);
// The last token read (at most 8191 characters).
const char* ParseTokenText();
bool ParseTokenAtEnd();
