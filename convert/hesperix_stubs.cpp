/*
 * Implements the twelve functions over C library functions that are bound by name, and adds string
 * formatting of its own. BindHesperix first binds every C function, then points the twelve
 * variables at the wrappers, which call through the bound pointers; UnbindHesperix clears both
 * sets. Number formatting and parsing share one C locale object, either passed straight to the
 * call or switched in for the calling thread. FormatCV and FormatC call the C library directly and
 * work without binding.
 */
#include "convert/hesperix_stubs.h"

#include "convert/hesperix_utils.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace convert {

namespace ff {
FILE* (*my_fopen)(const char*, const char*) = nullptr;
int (*my_fclose)(FILE*) = nullptr;
int (*my_fprintf)(FILE*, const char*, ...) = nullptr;
size_t (*my_fread)(void*, size_t, size_t, FILE*) = nullptr;
int (*my_fseek)(FILE*, int64_t, int) = nullptr;
int64_t (*my_ftell)(FILE*) = nullptr;
size_t (*my_fwrite)(const void*, size_t, size_t, FILE*) = nullptr;
int (*my_snprintf)(char*, size_t, const char*, ...) = nullptr;
double (*my_strtod)(const char*, char**) = nullptr;
char* (*my_strtok)(char*, const char*, char**) = nullptr;
long (*my_strtol)(const char*, char**, int) = nullptr;
int (*my_vsprintf)(char*, size_t, const char*, va_list) = nullptr;
} // namespace ff

namespace {

// The C library functions the twelve forward to, bound by name from the module the loader gave.
#define TW_LIBC_FUNCTIONS(X)                                                                       \
    X(fopen)                                                                                       \
    X(fclose)                                                                                      \
    X(fread)                                                                                       \
    X(fwrite)                                                                                      \
    X(fseeko)                                                                                      \
    X(ftello)                                                                                      \
    X(vfprintf)                                                                                    \
    X(vsnprintf)                                                                                   \
    X(strtod_l)                                                                                    \
    X(strtol_l)                                                                                    \
    X(strtok_r)                                                                                    \
    X(uselocale)

namespace libc {
TW_LIBC_FUNCTIONS(TW_DEFINE_STUB)
}

locale_t CLocale() {
    // Created on first use and kept for the life of the process, so each caller shares the same
    // object.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Switches the calling thread to the C locale for the lifetime of the object.
class CLocaleScope {
public:
    // uselocale returns the thread's previous locale, which the destructor puts back; other
    // threads aren't affected.
    explicit CLocaleScope(decltype(&::uselocale) AUse) : use_(AUse), old_(AUse(CLocale())) {}
    ~CLocaleScope() { use_(old_); }

private:
    decltype(&::uselocale) use_;
    locale_t old_;
};

FILE* HxFOpen(const char* AFileName, const char* AMode) {
    return libc::fopen(AFileName, AMode);
}

int HxFClose(FILE* AStream) {
    return libc::fclose(AStream);
}

int HxFPrintf(FILE* AStream, const char* AFormat, ...) {
    // vfprintf takes no locale argument, so the thread is switched for the length of the call;
    // otherwise a locale with a decimal comma would write 1.5 as 1,5.
    CLocaleScope c(libc::uselocale);
    va_list args;
    va_start(args, AFormat);
    const int n = libc::vfprintf(AStream, AFormat, args);
    va_end(args);
    return n;
}

size_t HxFRead(void* ABuffer, size_t ASize, size_t ACount, FILE* AStream) {
    return libc::fread(ABuffer, ASize, ACount, AStream);
}

int HxFSeek(FILE* AStream, int64_t AOffset, int AOrigin) {
    return libc::fseeko(AStream, off_t(AOffset), AOrigin);
}

int64_t HxFTell(FILE* AStream) {
    // A failure comes through as -1.
    return int64_t(libc::ftello(AStream));
}

size_t HxFWrite(const void* ABuffer, size_t ASize, size_t ACount, FILE* AStream) {
    return libc::fwrite(ABuffer, ASize, ACount, AStream);
}

int HxVSPrintf(char* ABuffer, size_t ASize, const char* AFormat, va_list AArgs) {
    CLocaleScope c(libc::uselocale);
    // Returns the length the whole text needs, not what was stored: 12345 into 4 bytes stores
    // "123" and returns 5.
    return libc::vsnprintf(ABuffer, ASize, AFormat, AArgs);
}

int HxSNPrintf(char* ABuffer, size_t ASize, const char* AFormat, ...) {
    va_list args;
    va_start(args, AFormat);
    // HxVSPrintf switches the locale, so it isn't done here.
    const int n = HxVSPrintf(ABuffer, ASize, AFormat, args);
    va_end(args);
    return n;
}

double HxStrToD(const char* AText, char** AEnd) {
    // The locale is an argument here, so the thread's own is left alone.
    return libc::strtod_l(AText, AEnd, CLocale());
}

char* HxStrTok(char* AText, const char* ADelimiters, char** ASave) {
    return libc::strtok_r(AText, ADelimiters, ASave);
}

long HxStrToL(const char* AText, char** AEnd, int ABase) {
    return libc::strtol_l(AText, AEnd, ABase, CLocale());
}

} // namespace

void BindHesperix(const std::string& ALibName, sys::LibHandle AHandle) {
    using namespace libc;
    try {
        TW_LIBC_FUNCTIONS(TW_BIND_STUB)
    } catch (...) {
        // A missing function stops the binding part way; clearing everything leaves no half-bound
        // set before the error goes on to the caller.
        UnbindHesperix();
        throw;
    }
    // Reached only once all the C functions are bound, so no wrapper is published before the
    // function behind it is there.
    ff::my_fclose = HxFClose;
    ff::my_fopen = HxFOpen;
    ff::my_fprintf = HxFPrintf;
    ff::my_fread = HxFRead;
    ff::my_fseek = HxFSeek;
    ff::my_ftell = HxFTell;
    ff::my_fwrite = HxFWrite;
    ff::my_snprintf = HxSNPrintf;
    ff::my_strtod = HxStrToD;
    ff::my_strtok = HxStrTok;
    ff::my_strtol = HxStrToL;
    ff::my_vsprintf = HxVSPrintf;
}

void UnbindHesperix() {
    ff::my_fclose = nullptr;
    ff::my_fopen = nullptr;
    ff::my_fprintf = nullptr;
    ff::my_fread = nullptr;
    ff::my_fseek = nullptr;
    ff::my_ftell = nullptr;
    ff::my_fwrite = nullptr;
    ff::my_snprintf = nullptr;
    ff::my_strtod = nullptr;
    ff::my_strtok = nullptr;
    ff::my_strtol = nullptr;
    ff::my_vsprintf = nullptr;
    using namespace libc;
    TW_LIBC_FUNCTIONS(TW_CLEAR_STUB)
}

std::string FormatCV(const char* AFormat, va_list AArgs) {
    locale_t old = uselocale(CLocale());
    char small[512];
    va_list again;
    // The first vsnprintf uses up AArgs, so a second pass needs its own copy.
    va_copy(again, AArgs);
    const int n = vsnprintf(small, sizeof small, AFormat, AArgs);
    std::string out;
    // Up to 511 characters fit beside the terminator. A result of 600 is formatted again into a
    // string of that length; the size of 601 covers the terminator, which lands on the string's
    // own. A negative result leaves the string empty.
    if (n >= 0 && size_t(n) < sizeof small) {
        out.assign(small, size_t(n));
    } else if (n >= 0) {
        out.resize(size_t(n));
        vsnprintf(out.data(), size_t(n) + 1, AFormat, again);
    }
    va_end(again);
    uselocale(old);
    return out;
}

std::string FormatC(const char* AFormat, ...) {
    va_list args;
    va_start(args, AFormat);
    std::string out = FormatCV(AFormat, args);
    va_end(args);
    return out;
}

} // namespace convert
