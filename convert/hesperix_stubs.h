#pragma once
// The helper library's twelve C-runtime functions, as a built-in row bound to the C library.
// They keep the C runtime's meaning in bounded, locale-independent forms: numbers are written and
// read in the C locale whatever locale the program runs in, formatting into a buffer always takes
// the buffer's size, tokenising keeps its position with the caller, and file offsets are 64-bit.
#include "platform/core/dynlib.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#define TW_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

namespace convert {

namespace ff {
extern FILE* (*my_fopen)(const char* AFileName, const char* AMode);
extern int (*my_fclose)(FILE* AStream);
extern int (*my_fprintf)(FILE* AStream, const char* AFormat, ...) TW_PRINTF_FORMAT(2, 3);
extern size_t (*my_fread)(void* ABuffer, size_t ASize, size_t ACount, FILE* AStream);
// AOrigin: SEEK_SET, SEEK_CUR or SEEK_END. 0 on success.
extern int (*my_fseek)(FILE* AStream, int64_t AOffset, int AOrigin);
extern int64_t (*my_ftell)(FILE* AStream);
extern size_t (*my_fwrite)(const void* ABuffer, size_t ASize, size_t ACount, FILE* AStream);
extern int (*my_snprintf)(char* ABuffer, size_t ASize, const char* AFormat, ...)
    TW_PRINTF_FORMAT(3, 4);
extern double (*my_strtod)(const char* AText, char** AEnd);
// strtok with the position kept in *ASave: pass the text first, then null with the same ASave.
extern char* (*my_strtok)(char* AText, const char* ADelimiters, char** ASave);
extern long (*my_strtol)(const char* AText, char** AEnd, int ABase);
extern int (*my_vsprintf)(char* ABuffer, size_t ASize, const char* AFormat, va_list AArgs);
} // namespace ff

// Binds the C library functions behind the twelve names; raises at the first one missing.
void BindHesperix(const std::string& ALibName, sys::LibHandle AHandle);
void UnbindHesperix();

// printf-style formatting in the C locale into a string of whatever length the result needs.
std::string FormatCV(const char* AFormat, va_list AArgs);
std::string FormatC(const char* AFormat, ...) TW_PRINTF_FORMAT(1, 2);

} // namespace convert
