#pragma once
// Where psicloud-explorer remembers its last state, view and window, and
// whether that file may be read. QSettings opens the file it is given and
// reads it to the end before anything else happens: a named pipe there would
// hold the window before it shows, a device or a file of gigabytes would be
// read on and on. So the file is looked at first, without opening it, and
// only a regular file of a size that settings can have is read or written.

#include <QString>
#include <cstdint>

namespace explorer {

// The longest state the State line takes, in characters. A state has at most
// 16 terms and needs well under a kilobyte; longer ones are white space or
// digits beyond a double's, and they are drawn whole up to here: twice a
// state padded to a megabyte, still laid out in the line in about a second.
inline constexpr int max_state_chars = 2 * 1024 * 1024;

// The largest settings file read. A real one is a few kilobytes; the largest
// the explorer writes holds a state of max_state_chars at two bytes a
// character at most (a tab is written "\t", a superscript digit as two bytes
// of UTF-8), about 4 MB. A larger file was not written by the explorer.
inline constexpr std::int64_t max_settings_bytes = 16 * 1024 * 1024;

// $XDG_CONFIG_HOME/psicloud/psicloud-explorer.conf (~/.config/... when it is
// not set): the file QSettings("psicloud", "psicloud-explorer") names, so
// that the settings of earlier versions are found. Empty when there is no
// home to keep it in.
QString settings_path();

// Why the settings file at `path` may be neither read nor written, as the end
// of a sentence ("is a named pipe, not a regular file"); empty when it may:
// a regular file of at most max_settings_bytes, or no file yet. Looks at the
// file without opening it, so that nothing waits on it.
QString settings_refusal(const QString& path);

} // namespace explorer
