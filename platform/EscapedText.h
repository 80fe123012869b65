// Text from outside (a peer's name, a file name, a folder copied in from elsewhere) as a log line
// or standard error shows it: nothing it holds starts a line of its own, hides text, turns it
// round or drives a terminal, and every escape reads one way. Line ends and tabs read \n, \r and
// \t, a backslash \\; other control bytes, DEL and bytes that are not UTF-8 read \xNN; the
// characters that end a line, turn the text's direction or show as nothing (U+0080 to U+009F,
// U+2028 and U+2029, the direction marks, embeddings, overrides and isolates, zero-width
// characters, fillers, variation selectors, tags) read \uNNNN, or \UNNNNNNNN past U+FFFF.
// Printable text, UTF-8 included, stays as it is.
//
// A path the game opens or writes reads as the system names it: the game's own "\" between its
// folders reads "/", as the folders of the host part (the working folder, a user's folder) do. A
// host path is shown with Escaped, a path in the game's form (or joined from both) with EscapedPath;
// a name as it was read or typed (one that is refused, say) keeps its backslashes, doubled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Hands the escaped text to `write` in pieces, in order; nothing is allocated.
void WriteEscaped(std::string_view text, void (*write)(void* context, const char* piece, size_t length), void* context);

// The same for a path: each "\" reads "/".
void WriteEscapedPath(std::string_view path, void (*write)(void* context, const char* piece, size_t length),
                      void* context);

// The escaped text, or path, as one string.
std::string Escaped(std::string_view text);
std::string EscapedPath(std::string_view path);

} // namespace platform
