// Secure mode (-R), for print servers that convert documents from anyone:
// file names a document supplies (in specials, figure comments and font
// definitions) may only name files below the directories searched, and font
// names may only be plain words.
#pragma once
#include <cstddef>

// A name that stays below the directory it is looked for in: not rooted
// ("/x", "\x"), not starting from the home directory ("~"), and with no ".."
// component. ";" and ":" are also taken to end a component and start a
// new name, as in a path list: that refuses a little more than needed, but
// a name is judged the same wherever it is used.
bool secure_name_ok(const char* name);

// A relative element of a search path that leads out of the directory it is
// taken from: its ".." components climb above where it starts ("..",
// "../x", "sub/../.."). Rooted elements and "~" (the home directory) do not:
// they name their own place. `length` bytes of `element` are looked at.
bool path_element_climbs(const char* element, size_t length);

// A font name made only of letters, digits and "._+-", and neither "." nor "..".
bool secure_font_name_ok(const char* name);

// With -R, a document file name that secure_name_ok refuses is reported as
// refused; returns whether the name may be used. Without -R every name may.
bool secure_file_allowed(const char* name);
