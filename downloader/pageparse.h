#pragma once
// Reading a watch page as plain 8-bit text: its title, the sign-in page, the stream map and the
// entry of the wanted stream. Nothing here parses HTML or JSON; it all rests on a few markers.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

// "%" and two hexadecimal characters give the character with that code (the low byte); "+" gives
// a blank; a "%" with fewer than two characters after it gives the character 0 and ends the walk.
std::string URLDecode(std::string_view Text);
// Hexadecimal digits (one trailing "H" dropped, any case) into a 64-bit number; any other
// character makes it 0.
int64_t HexToInt64(std::string_view Text);

// Field N (from 1) of Text cut at Delimiter; past the first field the text goes on after the
// delimiter's first character. No delimiter: the whole text; N < 1: empty.
std::string GetDelimitedField(std::string_view Text, int N, std::string_view Delimiter);
// The text after the last occurrence of Delimiter, or the whole text.
std::string TextAfterLast(std::string_view Text, std::string_view Delimiter);

// The page from after its first "<title>" on (without "<title>", the page less its first six
// characters).
std::string PageRest(std::string_view Page);
// The trimmed text of Rest before "</title>" (empty without it), cut before "- YouTube", trimmed.
std::string PageTitle(std::string_view Rest);
// The title of the site's sign-in page.
bool IsSignInTitle(std::string_view Title);
// Every title: " * / : < > ? \ | and characters below 32 become blanks; trimmed.
std::string CleanTitle(std::string_view Title);
// Automatic file names as well: ! " # $ % & * / : < > ? \ | @ and characters below 32 become
// blanks; trimmed.
std::string CleanFileTitle(std::string_view Title);

// The most bytes a file name may have, and what a name made from a title leaves of them for the
// part file's ".ytb" that the download writes beside it.
inline constexpr size_t MaxFileNameBytes = 255;
inline constexpr size_t PartFileExtBytes = 4;
// Title shortened on a UTF-8 character boundary (and trimmed) so that Title + Suffix + Ext, and
// the part file's name after it, fit in a file name; a title that fits stays as it is.
std::string FitFileTitle(std::string_view Title, std::string_view Suffix, std::string_view Ext);

// The wanted stream number of a type ("17", "18", "22", "35", else "34").
std::string WantedItag(std::string_view TypeName);
// The media address of the type's stream on the page (Rest as PageRest gives it): the stream
// map, the fallbacks "18" (for "MP4(HQ)"), "34", then "5", and the url and sig of the matching
// entry. Empty when no entry matches.
std::string ChooseMediaAddress(std::string_view Rest, std::string_view TypeName);

// The video id of a watch-page address: what follows its first "v=" (any case), up to an "&" at
// the second character or later.
std::string VideoIdOf(std::string_view PageAddress);
// "&fmt=17" for "3GP", "&fmt=18" for "MP4", "&fmt=22" for "MP4(HQ)", "&fmt=35" for "FLV(HQ)",
// else empty.
std::string FmtSuffix(std::string_view TypeName);

} // namespace tarnwick
