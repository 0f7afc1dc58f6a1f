// Host text (UTF-8) and TRON code: command-line words going into a
// program's start-up message, and file names and traced strings coming out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace btrun {

// One command-line word as TRON code: printable ASCII becomes its
// full-width form (the table the runtime's _asctotc holds), any other
// character its JIS X 0208 code.  Refuses, with a short reason in *why
// (when why is not null) naming the character, an empty word, invalid
// UTF-8, a space, a control character and a character with no JIS X 0208
// form, since the program could not see any of these as one word.
[[nodiscard]] std::optional<std::u16string> host_word_to_tc(std::string_view utf8,
                                                            std::string* why);

// A TRON-code file name as host UTF-8: 0x0001-0x007F as ASCII, the
// full-width forms of ASCII folded back to ASCII (0x2121 to the space,
// 0x216F to the backslash), other JIS X 0208 codes as their Unicode
// characters.  Null when a character has no host form.
[[nodiscard]] std::optional<std::string> tc_to_host(std::u16string_view tc);

// As tc_to_host, for a trace that prints it between double quotes: a
// character with no host form shows as \x{XXXX}, control characters as
// C escapes, and the double quote and backslash are escaped.
[[nodiscard]] std::string tc_for_display(std::u16string_view tc);

// Host UTF-8 text as a trace prints it between double quotes, escaped as
// tc_for_display escapes it.
[[nodiscard]] std::string utf8_for_display(std::string_view utf8);

}  // namespace btrun
